// Text from a library, a file name or SQLite, made safe to print: a name
// holding escape sequences must not clear the screen, set the terminal's
// title or turn the line around. Every text korvana-db prints goes through
// this one function (the code `show` writes is byte for byte by design).
#pragma once

#include <string>
#include <string_view>

namespace korvana {

enum class Escape {
    Line,      // one line: '\n' is written \n
    Message,   // a whole message: '\n' passes through
    PathName,  // a name in a printed tree path: '\' and '/' also escaped
};

// Control characters (C0 and DEL as \xNN, with \n, \t, \r; C1 as \uNNNN),
// the bidirectional overrides, isolates and marks (\uNNNN) and bytes that
// are not UTF-8 (\xNN). Outside PathName a backslash stays as it is. What
// it writes is printable and reads back through the path syntax.
std::string escapeControls(std::string_view text, Escape how = Escape::Line);

// "text" as messages quote file names and values, control characters
// escaped: names come from files the user did not write, and a quoted name
// stays on its line.
// The quotes as characters: GCC 12 at -O3 takes a text put in front of a
// temporary string for an overlapping copy (-Wrestrict, GCC bug 105329).
inline std::string inQuotes(std::string_view text) { return '"' + escapeControls(text) + '"'; }

// A message of ours with SQLite's or the system's words after it, as one
// line: trailing line ends dropped, the others made spaces.
inline std::string asOneLine(std::string message) {
    while (!message.empty() && message.back() == '\n') message.pop_back();
    for (char& c : message)
        if (c == '\n') c = ' ';
    return message;
}

}  // namespace korvana
