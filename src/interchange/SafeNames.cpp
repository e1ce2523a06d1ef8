#include "interchange/SafeNames.h"

#include <algorithm>
#include <cstring>

#include "text/Text.h"

namespace korvana::interchange {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
const char* const kEmptyName = "sem nome";

bool isReservedStem(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper;
    for (char c : stem) upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    // Windows also reserves a device name followed by spaces.
    while (!upper.empty() && upper.back() == ' ') upper.pop_back();
    for (const char* r : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == r) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

// Cuts to at most maxBytes without splitting a UTF-8 character.
std::string cutToBytes(const std::string& s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

void fixEnds(std::string& s) {
    if (!s.empty() && s.front() == '.') s.front() = '_';
    for (std::size_t i = s.size(); i > 0 && (s[i - 1] == '.' || s[i - 1] == ' '); --i) s[i - 1] = '_';
}

}  // namespace

std::string safeFileName(std::string_view name, std::string_view suffix, int n) {
    std::string base;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const long cp = decodeUtf8(name, i);
        if (cp < 0 || cp < 0x20 || cp == 0x7F || (cp < 0x80 && std::strchr("/\\:*?\"<>|", int(cp))))
            base += '_';
        else
            base.append(name.substr(at, i - at));
    }
    if (base.empty()) base = kEmptyName;
    fixEnds(base);
    // One character, not the text "_": GCC 12 at -O3 takes a text put in front
    // of a string for an overlapping copy (-Wrestrict, GCC bug 105329).
    if (isReservedStem(base)) base.insert(base.begin(), '_');
    const std::string tail = (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + std::string(suffix);
    base = cutToBytes(base, kMaxNameBytes - tail.size());
    fixEnds(base);
    return base + tail;
}

std::string foldForFileSystem(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const long cp = decodeUtf8(name, i);
        if (cp >= 'A' && cp <= 'Z')
            out += char(cp - 'A' + 'a');
        else if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
            appendUtf8(out, char32_t(cp + 0x20));
        else
            out.append(name.substr(at, i - at));
    }
    return out;
}

std::string SiblingNames::claim(std::string_view name, std::string_view suffix) {
    // Many siblings of one name cost one try each, not one per earlier sibling.
    int& n = nextTry_[foldForFileSystem(safeFileName(name, suffix))];
    for (n = std::max(n, 1);; ++n) {
        std::string candidate = safeFileName(name, suffix, n);
        if (used_.insert(foldForFileSystem(candidate)).second) return candidate;
    }
}

}  // namespace korvana::interchange
