// A disk that can lose power. Every file operation under the watched folders
// is seen: SQLite's through an SQLite VFS of ours ("powercut", the default in
// this test program, passing everything to the real one), the program's own
// through wrappers of the system calls (open and openat with O_CREAT, fopen,
// mkstemp, mkdir, rename, renameat, renameat2, link, linkat, unlink,
// unlinkat, rmdir, remove, fsync, fdatasync). Files and folders are known by
// their inodes, so a hard link or a rename keeps its content. The disk keeps
// what was synced apart from what was only done since; at a chosen moment it
// "cuts the power" and works out what the folders would hold afterwards:
// - a file's content is what its last sync wrote, plus a random part of the
//   writes made through SQLite since (whole 512-byte sectors, some torn in
//   the middle, the rest of a torn sector either the old bytes or garbage);
//   the program's own unsynced writes are lost;
// - a folder's entries are those of its last fsync, plus, by the pattern,
//   none of the changes made since, a random prefix of them in order (a
//   journalling file system), or a random subset that is not a prefix, in a
//   random order;
// - a folder whose own entry did not survive takes everything in it along.
// The program then goes on to the end of its command; what it did after the
// cut is thrown away when the folders are replaced by that picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvana::testing::powercut {

enum class EventKind { Write, Truncate, Sync, FolderSync, Entry };

// What became of the folder changes not yet synced, by the cut's seed % 3.
enum class EntryPattern { None, Prefix, Subset };
EntryPattern patternOf(std::uint64_t seed);

// Installs the VFS as the default (once). Syncs of files whose path starts
// with `scratch` are not passed on: the test's model is their disk.
void install(const std::string& scratch);

// Starts watching the folders (absolute) and everything below them: what
// they hold now counts as synced. The power is cut just before event number
// `cutAt` (0-based) with drops drawn from `seed`; -1: never. The file sync
// number `failSync` (0-based, among Sync events) fails with EIO and syncs
// nothing; -1: none fails.
void arm(const std::vector<std::string>& folders, long cutAt, std::uint64_t seed, long failSync = -1);
// Cuts the power now, unless it was cut already.
void cutNow();
// The events seen since arm.
const std::vector<EventKind>& events();
// Folder entries that appeared or vanished without a call the model saw:
// a nonzero count means the model missed a system call.
int missedEntries();
// Whether the failing sync was reached.
bool syncFailed();
// Stops watching. When the power was cut, the folders are made to hold what
// the disk would hold after the cut, and true is returned.
bool disarmAndApplyCut();

}  // namespace korvana::testing::powercut
