// A new file appears under its name only once it is whole and on disk:
// written under a hidden temporary name in the same folder, synced, given its
// name in one step that never replaces what another program put there
// meanwhile, and the folder synced so the name survives a power cut. The
// steps answer with the system's error number; messages are the callers'.
#pragma once

#include <string>
#include <string_view>

namespace korvana::files {

// ---- Temporary names --------------------------------------------------------

// The hidden name a run uses for its work on `name`:
// ".<name>.<pid>-<n>.parcial", with `name` cut on a character boundary so
// the whole stays within 247 bytes (room for SQLite's "-journal").
std::string temporaryName(std::string_view name);
// A name is at most 255 bytes; a temporary SQLite file also needs room for
// its "-journal" beside it.
inline constexpr std::size_t kMaxTemporaryBytes = 255 - 8;
// The process number in `entry` when it is a temporaryName() of `name` (or
// of its start, where it was cut to fit), or the name of SQLite's journal
// beside one; 0 otherwise.
long temporaryOwner(std::string_view entry, std::string_view name);
// temporaryName() of the target's file name, in the target's folder, one
// that nothing is at.
std::string temporaryBeside(const std::string& target);

// What marks a copy in the making: ".<name>.parcial-<pid>-XXXXXX".
inline constexpr std::string_view kPartialMark = ".parcial-";
// Creates a new, empty, uniquely named file of that form in `folder` for a
// copy of `forName`, and locks it (flock) on the descriptor it returns, so a
// later run can tell a dead run's leftover from the work of one still going.
// -1 with errno on failure; `path` gets the file's path.
int createPartial(const std::string& folder, std::string_view forName, std::string& path);

// Writes all of `bytes` to the open file, going on after short writes and
// interruptions: 0 or the error number.
int writeAll(int fd, std::string_view bytes);

// Whether anything (a file, a folder, a dangling link) is at path.
bool existsAtAll(const std::string& path);

// ---- Syncs ------------------------------------------------------------------

// fsync of the file at `path`: 0 or the error number.
int syncFile(const std::string& path);
// fsync of a folder, so its entries' changes reach the disk: 0 or the error
// number. Some file systems cannot sync a folder; callers may go on.
int syncFolder(const std::string& folder);
// syncFolder() of the folder holding `path` ("." for a bare name).
int syncFolderOf(const std::string& path);

// ---- Names that never replace -----------------------------------------------

// Renames `from` to `to` unless something is at `to` (then EEXIST): with
// RENAME_NOREPLACE, else a hard link, else, where the file system has neither
// (exFAT, vfat), by creating `to` exclusively and renaming over it (a kill in
// between leaves `to` empty). Returns 0 or the system's error number.
int renameNoReplace(const std::string& from, const std::string& to);
// Gives the existing file `from` the further name `to`, refused (EEXIST)
// when `to` exists: a hard link, so `from` keeps its name; where the file
// system has no links, `from` is moved to `to` and `moved` is set. Returns 0
// or the system's error number.
int keepUnderName(const std::string& from, const std::string& to, bool& moved);
// Moves the entry `name` (a folder too) from one open folder to another,
// never over an existing one. False with errno on failure.
bool moveWithoutReplacing(int fromFd, int toFd, const std::string& name);
// For tests: the renames and links above behave as on exFAT (renameat2's
// flags EINVAL, links EPERM).
void simulateFileSystemWithoutLinks(bool on);

}  // namespace korvana::files
