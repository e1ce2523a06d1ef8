// A disk that can lose power. Every file operation on one folder is seen
// twice over: SQLite's through an SQLite VFS of ours ("powercut", the
// default in this test program, passing everything to the real one), and
// the program's own renames, links, unlinks and fsyncs through wrappers of
// those system calls. The disk keeps what was synced apart from what was
// only written; at a chosen moment it "cuts the power" and works out what
// the folder would hold afterwards:
// - a file's content is what its last sync wrote, plus a random part of
//   the writes made since (whole 512-byte sectors, some torn in the middle);
// - the folder's entries are those of its last fsync: a rename, a link, an
//   unlink or a new file whose folder was never synced did not happen.
// The program then goes on to the end of its command; what it did after the
// cut is thrown away when the folder is replaced by that picture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvana::testing::powercut {

enum class EventKind { Write, Truncate, Sync, FolderSync, Entry };

// Installs the VFS as the default (once). Syncs of files whose path starts
// with `scratch` are not passed on: the test's model is their disk.
void install(const std::string& scratch);

// Starts watching `folder` (absolute): its files as they are now count as
// synced. The power is cut just before event number `cutAt` (0-based) with
// drops drawn from `seed`; -1: never.
void arm(const std::string& folder, long cutAt, std::uint64_t seed);
// Cuts the power now, unless it was cut already.
void cutNow();
// The events seen since arm.
const std::vector<EventKind>& events();
// Stops watching. When the power was cut, the folder is made to hold what
// the disk would hold after the cut, and true is returned.
bool disarmAndApplyCut();

}  // namespace korvana::testing::powercut
