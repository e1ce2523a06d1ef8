// The one error of converting, exporting and importing: a message for the
// user, in Portuguese, with the library's or the system's own words beside it.
#pragma once

#include <stdexcept>
#include <string>

#include "text/Terminal.h"

namespace korvana::interchange {

class InterchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "«text»" as the messages quote file names and values, control characters
// escaped: names come from files the user did not write.
// The quotes as characters: GCC 12 at -O3 takes a text put in front of a
// temporary string for an overlapping copy (-Wrestrict, GCC bug 105329).
inline std::string inQuotes(const std::string& text) { return '"' + escapeControls(text) + '"'; }

}  // namespace korvana::interchange
