/*
 * Stateless helpers that change line breaks, case and edges of text byte by byte, and that read
 * UTF-8 one code point at a time. A code point from nextCodePoint can go straight to
 * cp1252SortKey, which ranks it by its Windows-1252 byte.
 */
#include "app/Text.h"

namespace korvana {

std::string toCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a pair already written, so CR LF stays one break, while LF CR
            // becomes two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The unsigned casts matter: where char is signed, a byte such as 0xC3 would be negative and get
// trimmed.
std::string trimControl(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return std::string(text.substr(b, e - b));
}

bool containsTerm(std::string_view text, std::string_view term) {
    // find would report an empty term at position 0, so it is ruled out first.
    return !term.empty() && text.find(term) != std::string_view::npos;
}

int cp1252SortKey(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    switch (cp) {
        case 0x20AC: return 0x80;
        case 0x201A: return 0x82;
        case 0x0192: return 0x83;
        case 0x201E: return 0x84;
        case 0x2026: return 0x85;
        case 0x2020: return 0x86;
        case 0x2021: return 0x87;
        case 0x02C6: return 0x88;
        case 0x2030: return 0x89;
        case 0x0160: return 0x8A;
        case 0x2039: return 0x8B;
        case 0x0152: return 0x8C;
        case 0x017D: return 0x8E;
        case 0x2018: return 0x91;
        case 0x2019: return 0x92;
        case 0x201C: return 0x93;
        case 0x201D: return 0x94;
        case 0x2022: return 0x95;
        case 0x2013: return 0x96;
        case 0x2014: return 0x97;
        case 0x02DC: return 0x98;
        case 0x2122: return 0x99;
        case 0x0161: return 0x9A;
        case 0x203A: return 0x9B;
        case 0x0153: return 0x9C;
        case 0x017E: return 0x9E;
        case 0x0178: return 0x9F;
        // Starts above the 0 to 255 byte keys, so nothing here ties with them: U+0100 gives 512.
        default: return 256 + static_cast<int>(cp);
    }
}

// pos must be below s.size(). A bad sequence consumes one byte and returns 0x110000 plus that
// byte, so a caller's loop still advances.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    auto invalid = [&]() {
        ++pos;
        return static_cast<char32_t>(0x110000 + b0);
    };
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || pos + len > s.size()) return invalid();
    // Keeps the lead byte's payload bits. For C3 A9 the mask is 0x1F, leaving 3, and the next byte
    // makes it 0xE9.
    char32_t cp = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return invalid();
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

}  // namespace korvana
