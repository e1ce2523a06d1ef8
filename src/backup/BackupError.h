// The one error of the backup commands and the automatic backup: a message
// for the user, in Portuguese, with SQLite's or the system's words after it.
#pragma once

#include <stdexcept>
#include <string>

#include "text/Terminal.h"  // inQuotes

namespace korvana::backup {

class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the store's library readers throw for these commands.
[[noreturn]] inline void raiseBackupError(const std::string& message) { throw BackupError(message); }

}  // namespace korvana::backup
