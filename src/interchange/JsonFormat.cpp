#include "interchange/JsonFormat.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "text/Text.h"

namespace korvana::interchange::json {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64Encode(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = unsigned(std::uint8_t(in[i])) << 16 | unsigned(std::uint8_t(in[i + 1])) << 8 |
                           std::uint8_t(in[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < in.size()) {
        unsigned v = unsigned(std::uint8_t(in[i])) << 16;
        if (i + 1 < in.size()) v |= unsigned(std::uint8_t(in[i + 1])) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view in) {
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        int s[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = in[i + k];
            if (c == '=' && last && k >= 2) {
                ++pad;
                s[k] = 0;
                continue;
            }
            if (pad > 0) return std::nullopt;
            s[k] = sextet(c);
            if (s[k] < 0) return std::nullopt;
        }
        const unsigned v = unsigned(s[0]) << 18 | unsigned(s[1]) << 12 | unsigned(s[2]) << 6 | unsigned(s[3]);
        out += char(v >> 16);
        if (pad < 2) out += char((v >> 8) & 0xff);
        if (pad < 1) out += char(v & 0xff);
    }
    // Only the one canonical spelling of each byte string is accepted.
    if (base64Encode(out) != in) return std::nullopt;
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        if (decodeUtf8(text, i) < 0) return false;
    }
    return true;
}

namespace {
// Bytes 0x20 to 0x7f but the quote and the backslash stand for themselves.
bool needsLook(unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; }

// The high bit of each of the eight bytes of `w` (in memory order, least
// significant first) that needs a look: a control byte, a non-ASCII byte, a
// quote or a backslash. A borrow may mark a byte above a marked one, never
// below, so the lowest mark is always exact.
std::uint64_t needsLookMarks(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto zeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return (w & highs) | ((w - 0x20 * ones) & ~w & highs) | zeroByte(w ^ ('"' * ones)) |
           zeroByte(w ^ ('\\' * ones));
}
}  // namespace

bool appendQuotedText(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.reserve(start + text.size() + 2);
    out += '"';
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* run = begin;  // bytes since the last escape, copied in one go
    const char* p = begin;
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if constexpr (std::endian::native == std::endian::little) {
                const std::uint64_t marks = needsLookMarks(w);
                if (marks == 0) {
                    p += 8;
                    continue;
                }
                p += std::countr_zero(marks) / 8;
            } else if (needsLookMarks(w) == 0) {
                p += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(*p);
        if (!needsLook(c)) {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            std::size_t i = std::size_t(p - begin);
            if (decodeUtf8(text, i) < 0) {
                out.resize(start);
                return false;
            }
            p = begin + i;
            continue;
        }
        out.append(run, std::size_t(p - run));
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                const char hex[] = "0123456789abcdef";
                const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(u, sizeof u);
            }
        }
        run = ++p;
    }
    out.append(run, std::size_t(end - run));
    out += '"';
    return true;
}

IdentifierText classifyIdentifierText(std::string_view text, std::int64_t& integer) {
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, integer);
    if (!text.empty() && ec == std::errc() && stop == end) return IdentifierText::Integer;
    // SQLite's numeric text: blanks around, a sign, digits with a point, an exponent.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, n = text.size();
    while (i < n && blank(text[i])) ++i;
    while (n > i && blank(text[n - 1])) --n;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && digit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.')
        for (++i; i < n && digit(text[i]); ++i) ++digits;
    if (digits > 0 && i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t at = i + 1;
        if (at < n && (text[at] == '+' || text[at] == '-')) ++at;
        std::size_t exponent = 0;
        while (at < n && digit(text[at])) ++at, ++exponent;
        if (exponent > 0) i = at;
    }
    return digits > 0 && i == n ? IdentifierText::Refused : IdentifierText::Text;
}

}  // namespace korvana::interchange::json
