// The one error of the commands that read a library from a shell: a message
// for the user, in Portuguese, with SQLite's or the system's words after it.
#pragma once

#include <stdexcept>
#include <string>

#include "text/Terminal.h"  // inQuotes

namespace korvana::reading {

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the store's library readers throw for these commands.
[[noreturn]] inline void raiseReadError(const std::string& message) { throw ReadError(message); }

}  // namespace korvana::reading
