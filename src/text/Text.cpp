#include "text/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvana {

namespace {

// Code points of the bytes 80..9F. The five bytes Windows-1252 leaves unused
// map to the C1 controls of the same number, so every byte survives a round trip.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string toCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    const char* p = text.data();
    const char* const end = p + text.size();
    // The next CR and LF at or after p, found with memchr and kept until
    // passed, so each byte is scanned once whatever the breaks are.
    auto next = [end](const char* from, char c) {
        const void* at = std::memchr(from, c, std::size_t(end - from));
        return at ? static_cast<const char*>(at) : end;
    };
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    while (p < end) {
        const char* q = std::min(cr, lf);
        out.append(p, std::size_t(q - p));
        if (q == end) break;
        out += "\r\n";
        p = q + ((q == cr && q + 1 < end && q[1] == '\n') ? 2 : 1);
        if (cr < p) cr = next(p, '\r');
        if (lf < p) lf = next(p, '\n');
    }
    return out;
}

std::string toCrLf(std::string&& text) {
    if (isCrLf(text)) return std::move(text);
    return toCrLf(std::string_view(text));
}

bool isCrLf(std::string_view text) {
    // Every CR is followed by LF and every LF preceded by CR.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const void* at = std::memchr(p, '\n', std::size_t(end - p));
        const char* lf = at ? static_cast<const char*>(at) : end;
        if (lf < end && (lf == p || lf[-1] != '\r')) return false;
        const std::size_t run = std::size_t(lf - p) - (lf < end ? 1 : 0);  // up to the CR of CR LF
        if (std::memchr(p, '\r', run)) return false;
        p = lf + 1;
    }
    return true;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trimControl(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return std::string(text.substr(b, e - b));
}

bool containsTerm(std::string_view text, std::string_view term) {
    return !term.empty() && text.find(term) != std::string_view::npos;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp >= 0x10000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int cp1252ByteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighTable[i] == cp) return 0x80 + i;
    return -1;
}

long decodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;         // overlong
        if (b0 == 0xED) hi = 0x9F;         // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;         // overlong
        if (b0 == 0xF4) hi = 0x8F;         // above U+10FFFF
    } else {
        ++i;
        return -1;
    }
    ++i;
    for (int k = 1; k < len; ++k) {
        if (i >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return -1;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return static_cast<long>(cp);
}

char32_t cp1252CodePoint(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHighTable[byte - 0x80] : byte; }

int cp1252SortKey(char32_t cp) {
    int b = cp1252ByteOf(cp);
    return b >= 0 ? b : 256 + static_cast<int>(cp);
}

char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    const std::size_t at = pos;
    long cp = decodeUtf8(s, pos);
    if (cp >= 0) return static_cast<char32_t>(cp);
    pos = at + 1;  // an invalid byte stands for itself, after every character
    return static_cast<char32_t>(0x110000 + static_cast<unsigned char>(s[at]));
}

namespace {
inline unsigned char foldByte(unsigned char c) {
    return static_cast<unsigned char>(static_cast<unsigned char>(c - 'A') < 26 ? c + ('a' - 'A') : c);
}

}  // namespace

namespace {
// How common each byte is in source code, 0 for the rarest; a letter counts
// both its cases. The search looks for the term's least common byte, so few
// places need the whole term compared.
constexpr std::array<unsigned char, 256> kByteCommonness = [] {
    std::array<unsigned char, 256> rank{};
    // Most common first.
    constexpr std::string_view order =
        " etr\nin\tasolcd()u.;p=m_f,h\"gb\ry{}/v*-:0x1>k<w[]'2&+#!|3j4q5z$@%\\?687~9^`";
    for (std::size_t i = 0; i < order.size(); ++i)
        rank[static_cast<unsigned char>(order[i])] = static_cast<unsigned char>(255 - i);
    // Bytes of characters outside ASCII, in comments and strings.
    for (int b = 0x80; b < 0x100; ++b) rank[std::size_t(b)] = 100;
    return rank;
}();
}  // namespace

FoldedTermFinder::FoldedTermFinder(std::string_view foldedTerm) : term_(foldedTerm) {
    for (std::size_t i = 1; i < term_.size(); ++i)
        if (kByteCommonness[static_cast<unsigned char>(term_[i])] <
            kByteCommonness[static_cast<unsigned char>(term_[key_])])
            key_ = i;
    if (!term_.empty()) keyByte_ = static_cast<unsigned char>(term_[key_]);
    keyCaseBit_ = static_cast<unsigned char>(keyByte_ - 'a') < 26 ? 0x20 : 0;
}

namespace {

// One search of a finder's term.
struct TermScan {
    const unsigned char* term;
    std::size_t size;
    std::size_t key;

    bool at(const unsigned char* start) const {
        for (std::size_t k = 0; k < size; ++k)
            if (foldByte(start[k]) != term[k]) return false;
        return true;
    }
    // Each set bit of `bits` is a place of the key byte from `base` on.
    bool atAny(const unsigned char* base, std::uint64_t bits) const {
        for (; bits; bits &= bits - 1)
            if (at(base + __builtin_ctzll(bits) - key)) return true;
        return false;
    }
};

#if defined(__x86_64__)
// The same search with 32-byte vectors, 128 places a round, on processors
// that have them; at least 32 places.
__attribute__((target("avx2"))) bool scanWide(const TermScan& scan, const unsigned char* from,
                                              const unsigned char* end, unsigned char byte, unsigned char caseBit) {
    const __m256i bit = _mm256_set1_epi8(static_cast<char>(caseBit));
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
    auto eq = [&](const unsigned char* at) __attribute__((target("avx2"))) {
        return _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), bit),
                                 wanted);
    };
    auto bits = [](__m256i lo, __m256i hi) __attribute__((target("avx2"))) {
        return std::uint64_t(std::uint32_t(_mm256_movemask_epi8(lo))) |
               std::uint64_t(std::uint32_t(_mm256_movemask_epi8(hi))) << 32;
    };
    const unsigned char* p = from;
    for (const unsigned char* const stop = end - 128; p <= stop; p += 128) {
        const __m256i a = eq(p), b = eq(p + 32), c = eq(p + 64), d = eq(p + 96);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any)) continue;
        if (scan.atAny(p, bits(a, b)) || scan.atAny(p + 64, bits(c, d))) return true;
    }
    for (; end - p >= 32; p += 32)
        if (scan.atAny(p, std::uint32_t(_mm256_movemask_epi8(eq(p))))) return true;
    if (p == end) return false;
    // The last 32 places; those already searched are masked off.
    const unsigned char* const last = end - 32;
    const std::uint32_t done = std::uint32_t(p - last);
    return scan.atAny(last, std::uint32_t(_mm256_movemask_epi8(eq(last))) & ~((1u << done) - 1));
}

bool useWideVectors = __builtin_cpu_supports("avx2");
#endif

}  // namespace

bool allowWideVectors(bool allow) {
#if defined(__x86_64__)
    useWideVectors = allow && __builtin_cpu_supports("avx2");
    return useWideVectors;
#else
    (void)allow;
    return false;
#endif
}

bool FoldedTermFinder::in(std::string_view text) const {
    const std::size_t m = term_.size();
    const std::size_t n = text.size();
    if (m == 0 || n < m) return false;
    const TermScan scan{reinterpret_cast<const unsigned char*>(term_.data()), m, key_};
    // Where the key byte stands when the term starts at 0 .. n - m.
    const unsigned char* from = reinterpret_cast<const unsigned char*>(text.data()) + key_;
    const unsigned char* const end = from + (n - m + 1);
#if defined(__SSE2__)
    if (end - from >= 16) {
#if defined(__x86_64__)
        if (useWideVectors && end - from >= 32) return scanWide(scan, from, end, keyByte_, keyCaseBit_);
#endif
        const __m128i bit = _mm_set1_epi8(static_cast<char>(keyCaseBit_));
        const __m128i byte = _mm_set1_epi8(static_cast<char>(keyByte_));
        auto eq = [&](const unsigned char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_cmpeq_epi8(_mm_or_si128(v, bit), byte);
        };
        auto mask = [](__m128i e) { return static_cast<unsigned>(_mm_movemask_epi8(e)); };
        for (; end - from >= 64; from += 64) {
            const __m128i a = eq(from), b = eq(from + 16), c = eq(from + 32), d = eq(from + 48);
            if (mask(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
            const std::uint64_t bits = std::uint64_t(mask(a)) | std::uint64_t(mask(b)) << 16 |
                                       std::uint64_t(mask(c)) << 32 | std::uint64_t(mask(d)) << 48;
            if (scan.atAny(from, bits)) return true;
        }
        for (; end - from >= 16; from += 16)
            if (const unsigned bits = mask(eq(from)); bits && scan.atAny(from, bits)) return true;
        if (from == end) return false;
        // The last 16 places; those already searched are masked off.
        const unsigned char* const last = end - 16;
        const unsigned done = static_cast<unsigned>(from - last);
        return scan.atAny(last, mask(eq(last)) & ~((1u << done) - 1));
    }
#endif
    for (; from < end; ++from)
        if ((*from | keyCaseBit_) == keyByte_ && scan.at(from - key_)) return true;
    return false;
}

// Whether `text` with A-Z folded contains `term` (already folded), searched
// where the text lies, with no folded copy.
bool containsFoldedTerm(std::string_view text, std::string_view term) {
    return FoldedTermFinder(term).in(text);
}

}  // namespace korvana
