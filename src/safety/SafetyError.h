// The one error of the safety commands and the automatic backup: a message
// for the user, in Portuguese, with SQLite's or the system's words after it.
#pragma once

#include <stdexcept>
#include <string>

#include "text/Terminal.h"  // inQuotes

namespace korvana::safety {

class SafetyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the store's library readers throw for these commands.
[[noreturn]] inline void raiseSafetyError(const std::string& message) { throw SafetyError(message); }

}  // namespace korvana::safety
