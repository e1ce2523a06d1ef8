/*
 * Walks the text one code point at a time and copies it or writes an escape in its place. The
 * caller's mode changes only how line feeds and the two slashes are written.
 */
#include "text/Terminal.h"

#include <algorithm>
#include <cstdio>

#include "text/Text.h"

namespace korvana {

namespace {
// A negative value would count as a control too, so escapeControls handles decoding failures
// before it asks.
bool isControl(long cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0x061C;
}
}  // namespace

std::string escapeControls(std::string_view text, Escape how) {
    std::string out;
    out.reserve(text.size());
    char buf[32];
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const long cp = decodeUtf8(text, i);
        if (cp < 0) {
            // Each byte of what is not UTF-8, so no byte is lost.
            for (std::size_t k = at; k < std::max(i, at + 1); ++k) {
                // The cast to unsigned char prevents sign extension: byte E9 gives \xE9, not
                // \xFFFFFFE9. A cut-off E2 82 before an A gives \xE2\x82, and the A is then read
                // normally.
                std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(static_cast<unsigned char>(text[k])));
                out += buf;
            }
            i = std::max(i, at + 1);
        } else if (cp == '\n' && how == Escape::Message) {
            out += '\n';
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\r') {
            out += "\\r";
        } else if ((cp == '\\' || cp == '/') && how == Escape::PathName) {
            out += '\\';
            out += char(cp);
        } else if (isControl(cp)) {
            // As bytes only what is a byte; a code point above it as one.
            std::snprintf(buf, sizeof buf, cp < 0x80 ? "\\x%02lX" : "\\u%04lX", cp);
            out += buf;
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

}  // namespace korvana
