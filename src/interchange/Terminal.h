// Text from a library or a file name, made safe to print: a name holding
// escape sequences must not clear the screen or set the terminal's title.
#pragma once

#include <string>
#include <string_view>

namespace korvana::interchange {

// Control characters (C0, DEL, C1), the bidirectional overrides and bytes
// that are not UTF-8 written as \n, \t, \xNN or \u{NNNN}; a backslash stays
// as it is. With keepLineBreaks, '\n' passes through (for whole messages).
std::string escapeControls(std::string_view text, bool keepLineBreaks = false);

}  // namespace korvana::interchange
