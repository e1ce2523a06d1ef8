// Output that appears under its name only once it is complete: everything is
// written under a temporary name in the same folder, then given its name in
// one step that never replaces what another program put there meanwhile.
#pragma once

#include <string>

namespace korvana::interchange {

// A name in the target's folder that no other run uses:
// ".<name>.<pid>-<n>.parcial". An interrupted run leaves at most this behind.
std::string temporaryBeside(const std::string& target);

// Whether anything (a file, a folder, a dangling link) is at path.
bool existsAtAll(const std::string& path);

// Gives the complete file `from` the name `to`; refuses (InterchangeError)
// when `to` exists. Then syncs the folder so the name survives a crash.
void publishFile(const std::string& from, const std::string& to);

// A second name (hard link) for an existing file, or a flushed copy where
// the file system has no links. Refuses when `to` exists.
void keepCopy(const std::string& from, const std::string& to);

// Writes the folder entry changes of path's folder to disk.
void syncFolderOf(const std::string& path);

}  // namespace korvana::interchange
