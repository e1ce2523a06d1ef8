// Output that appears under its name only once it is complete: everything is
// written under a temporary name in the same folder, then given its name in
// one step that never replaces what another program put there meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "files/NewFile.h"

namespace korvana::interchange {

// The temporary names, the test for a name taken and the folder's sync are
// the file module's.
using files::existsAtAll;
using files::syncFolderOf;
using files::temporaryBeside;
using files::temporaryName;

// Holds a lock on a run's temporary file or folder while the run lives, so
// a later run can tell its leftovers from the work of a run still going.
class TemporaryLock {
public:
    TemporaryLock() = default;
    explicit TemporaryLock(const std::string& path);
    ~TemporaryLock();
    TemporaryLock(const TemporaryLock&) = delete;
    TemporaryLock& operator=(const TemporaryLock&) = delete;

private:
    int fd_ = -1;
};

// Removes, from `folder`, what runs that died (killed, power cut) left
// under temporaryName(name): only entries whose process is gone and whose
// lock nobody holds. Errors are ignored; a leftover only costs space.
void removeDeadTemporaries(const std::string& folder, std::string_view name);
void removeDeadTemporariesAt(int folderFd, std::string_view name);

// Removes a file or a whole folder, relative to an open folder, so no path
// length binds. Returns false when something stayed.
bool removeTreeAt(int folderFd, const std::string& name);

// Gives the complete file `from` the name `to`; refuses (InterchangeError)
// when `to` exists. Then syncs the folder so the name survives a crash.
void publishFile(const std::string& from, const std::string& to);

// A second name (hard link) for an existing file, or a flushed copy where
// the file system has no links. Refuses when `to` exists.
void keepCopy(const std::string& from, const std::string& to);

// The message of a store error with a temporary file's name replaced by the
// name the user gave, so no message names a file the user never sees.
std::string aboutTarget(std::string message, const std::string& temporary, const std::string& target);

}  // namespace korvana::interchange
