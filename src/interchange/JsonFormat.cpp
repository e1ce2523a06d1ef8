#include "interchange/JsonFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/Text.h"

namespace korvana::interchange::json {

std::string syntaxError(std::string parserMessage) {
    struct {
        const char* english;
        const char* ours;
    } const reasons[] = {
        {"unexpected end of input", "o arquivo termina no meio de um valor"},
        {"expected end of input", "há algo depois do fim do valor principal"},
        {"invalid literal", "uma palavra que o JSON não conhece"},
        {"ill-formed UTF-8", "um texto que não é UTF-8 válido"},
        {"invalid string", "um texto malformado (caractere de controle ou escape inválido)"},
        {"invalid number", "um número malformado"},
    };
    std::string why = "a sintaxe não é a do JSON";
    for (const auto& r : reasons)
        if (parserMessage.find(r.english) != std::string::npos) {
            why = r.ours;
            break;
        }
    // "[json.exception.parse_error.101] parse error at ...": the tag tells a user nothing.
    if (const auto at = parserMessage.find("] "); at != std::string::npos) parserMessage.erase(0, at + 2);
    return "JSON malformado: " + why + " (nlohmann-json: " + parserMessage + ")";
}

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
        const unsigned v =
            unsigned(std::uint8_t(in[i])) << 16 | unsigned(std::uint8_t(in[i + 1])) << 8 | std::uint8_t(in[i + 2]);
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
    return (w & highs) | ((w - 0x20 * ones) & ~w & highs) | zeroByte(w ^ ('"' * ones)) | zeroByte(w ^ ('\\' * ones));
}
}  // namespace

#ifdef __SSE2__
namespace {
// One bit for each of the sixteen bytes that needs a look. A signed compare
// below 0x20 also catches every byte from 0x80 on.
int blockMarks(__m128i x) {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), _mm_cmplt_epi8(x, space)));
}
}  // namespace
#endif

std::size_t plainBytes(const char* const from, const char* const end) {
    const char* p = from;
#ifdef __SSE2__
    for (; end - p >= 16; p += 16)
        if (const int m = blockMarks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
            return std::size_t(p - from) + std::size_t(std::countr_zero(unsigned(m)));
#endif
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (const std::uint64_t marks = needsLookMarks(w)) {
            if constexpr (std::endian::native == std::endian::little)
                return std::size_t(p - from) + std::countr_zero(marks) / 8;
            break;
        }
    }
    while (p < end && !needsLook(static_cast<unsigned char>(*p))) ++p;
    return std::size_t(p - from);
}

bool appendQuotedText(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    const char* p = text.data();
    const char* const end = p + text.size();
    // Written through a pointer into room made ahead, in steps, so an escape
    // costs a few stores and no call; the room left over is cut at the end.
    std::size_t used = start;
    auto room = [&](char* w, std::size_t bytes) {
        used = std::size_t(w - out.data());
        if (out.size() - used < bytes)
            out.resize(used + std::max<std::size_t>(bytes, 2 * std::size_t(end - p) / 8 + 64));
        return out.data() + used;
    };
    char* w = room(out.data() + start, 1 + text.size() + 1);
    *w++ = '"';
    while (p < end) {
#ifdef __SSE2__
        if (end - p >= 16) {
            // Sixteen bytes are stored before they are looked at; those from
            // the first that needs a look on are written again after it.
            w = room(w, 16 + 6);
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), x);
            const int m = blockMarks(x);
            if (m == 0) {
                p += 16;
                w += 16;
                continue;
            }
            const int plain = std::countr_zero(unsigned(m));
            p += plain;
            w += plain;  // at least 7 bytes of room remain
        } else
#endif
        {
            const std::size_t plain = plainBytes(p, end);
            w = room(w, plain + 6);
            std::memcpy(w, p, plain);
            w += plain;
            p += plain;
            if (p == end) break;
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            std::size_t i = std::size_t(p - text.data());
            if (decodeUtf8(text, i) < 0) {
                out.resize(start);
                return false;
            }
            const char* next = text.data() + i;  // at most four bytes
            while (p < next) *w++ = *p++;
            continue;
        }
        if (c == '\r' && end - p >= 2 && p[1] == '\n') {  // a Windows line end, the commonest escape
            std::memcpy(w, "\\r\\n", 4);
            w += 4;
            p += 2;
            continue;
        }
        *w++ = '\\';
        switch (c) {
            case '"': *w++ = '"'; break;
            case '\\': *w++ = '\\'; break;
            case '\b': *w++ = 'b'; break;
            case '\t': *w++ = 't'; break;
            case '\n': *w++ = 'n'; break;
            case '\f': *w++ = 'f'; break;
            case '\r': *w++ = 'r'; break;
            default: {
                const char hex[] = "0123456789abcdef";
                *w++ = 'u';
                *w++ = '0';
                *w++ = '0';
                *w++ = hex[c >> 4];
                *w++ = hex[c & 15];
            }
        }
        ++p;
    }
    out.resize(std::size_t(w - out.data()));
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
