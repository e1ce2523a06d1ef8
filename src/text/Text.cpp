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

std::string concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view p : pieces) size += p.size();
    std::string s;
    s.reserve(size);
    for (std::string_view p : pieces) s.append(p);
    return s;
}

std::string finishErrorMessage(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

namespace {

// Code points of the bytes 80..9F. The five bytes Windows-1252 leaves unused
// map to the C1 controls of the same number, so every byte survives a round trip.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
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
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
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

bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Eight ASCII bytes at a time: the common case.
        if (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (decodeUtf8(s, i) < 0) return false;
    }
    return true;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) appendUtf8(out, cp1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string storedTextToUtf8(std::string_view stored) {
    return isUtf8(stored) ? std::string(stored) : cp1252ToUtf8(stored);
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
// both its cases. The search looks for the term's two least common bytes,
// so few places need the whole term compared.
constexpr std::array<unsigned char, 256> kByteCommonness = [] {
    std::array<unsigned char, 256> rank{};
    // Most common first.
    constexpr std::string_view order = " etr\nin\tasolcd()u.;p=m_f,h\"gb\ry{}/v*-:0x1>k<w[]'2&+#!|3j4q5z$@%\\?687~9^`";
    for (std::size_t i = 0; i < order.size(); ++i)
        rank[static_cast<unsigned char>(order[i])] = static_cast<unsigned char>(255 - i);
    // Bytes of characters outside ASCII, in comments and strings.
    for (int b = 0x80; b < 0x100; ++b) rank[std::size_t(b)] = 100;
    return rank;
}();
}  // namespace

FoldedTermFinder::FoldedTermFinder(std::string_view foldedTerm) : term_(foldedTerm) {
    for (char c : term_)
        if (static_cast<unsigned char>(c) >= 0x80) asciiTerm_ = false;
    auto commonness = [&](std::size_t i) { return kByteCommonness[static_cast<unsigned char>(term_[i])]; };
    for (std::size_t i = 1; i < term_.size(); ++i)
        if (commonness(i) < commonness(key_[0])) key_[0] = i;
    key_[1] = key_[0];
    for (std::size_t i = 0; i < term_.size(); ++i)
        if (i != key_[0] && (key_[1] == key_[0] || commonness(i) < commonness(key_[1]))) key_[1] = i;
    for (int k = 0; k < 2; ++k) {
        keyByte_[k] = term_.empty() ? 0 : static_cast<unsigned char>(term_[key_[k]]);
        keyCaseBit_[k] = static_cast<unsigned char>(keyByte_[k] - 'a') < 26 ? 0x20 : 0;
    }
}

namespace {

// One search of a finder's term in one text. Places are where the term may
// start: 0 .. size of the text - size of the term.
struct TermScan {
    const unsigned char* term;
    std::size_t size;
    const unsigned char* text;
    std::size_t places;
    const std::size_t* key;
    const unsigned char* byte;
    const unsigned char* caseBit;

    bool at(std::size_t place) const {
        const unsigned char* start = text + place;
        for (std::size_t k = 0; k < size; ++k)
            if (foldByte(start[k]) != term[k]) return false;
        return true;
    }
    // Each set bit of `bits` is a place, counted from `first`, where both
    // key bytes stand.
    bool atAny(std::size_t first, std::uint64_t bits) const {
        for (; bits; bits &= bits - 1)
            if (at(first + std::size_t(__builtin_ctzll(bits)))) return true;
        return false;
    }
    // `bits` without its first `done` places, searched already.
    static std::uint64_t unsearched(std::uint64_t bits, std::size_t done) {
        return done >= 64 ? 0 : bits & (~std::uint64_t(0) << done);
    }
};

#if defined(__x86_64__)
// The search with 32-byte vectors, 128 places a round, on processors that
// have them; at least 32 places.
__attribute__((target("avx2"))) bool scanWide(const TermScan& s) {
    const unsigned char* const k0 = s.text + s.key[0];
    const unsigned char* const k1 = s.text + s.key[1];
    const __m256i bit0 = _mm256_set1_epi8(static_cast<char>(s.caseBit[0]));
    const __m256i byte0 = _mm256_set1_epi8(static_cast<char>(s.byte[0]));
    const __m256i bit1 = _mm256_set1_epi8(static_cast<char>(s.caseBit[1]));
    const __m256i byte1 = _mm256_set1_epi8(static_cast<char>(s.byte[1]));
    // The places i .. i + 31 where both key bytes stand.
    auto eq = [&](std::size_t i) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k0 + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k1 + i));
        return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, bit0), byte0),
                                _mm256_cmpeq_epi8(_mm256_or_si256(b, bit1), byte1));
    };
    auto bits = [](__m256i lo, __m256i hi) __attribute__((target("avx2"))) {
        return std::uint64_t(std::uint32_t(_mm256_movemask_epi8(lo))) |
               std::uint64_t(std::uint32_t(_mm256_movemask_epi8(hi))) << 32;
    };
    auto round = [&](std::size_t i, std::size_t done) __attribute__((target("avx2"))) {
        const __m256i a = eq(i), b = eq(i + 32), c = eq(i + 64), d = eq(i + 96);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any)) return false;
        return s.atAny(i, TermScan::unsearched(bits(a, b), done)) ||
               s.atAny(i + 64, TermScan::unsearched(bits(c, d), done < 64 ? 0 : done - 64));
    };
    std::size_t i = 0;
    for (; i + 128 <= s.places; i += 128)
        if (round(i, 0)) return true;
    if (i == s.places) return false;
    // The rest in one round of the last 128 places, or 32 at a time.
    if (s.places >= 128) return round(s.places - 128, i - (s.places - 128));
    for (; i + 32 <= s.places; i += 32)
        if (s.atAny(i, std::uint32_t(_mm256_movemask_epi8(eq(i))))) return true;
    if (i == s.places) return false;
    const std::size_t last = s.places - 32;
    return s.atAny(last, TermScan::unsearched(std::uint32_t(_mm256_movemask_epi8(eq(last))), i - last));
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
    const TermScan s{reinterpret_cast<const unsigned char*>(term_.data()),
                     m,
                     reinterpret_cast<const unsigned char*>(text.data()),
                     n - m + 1,
                     key_,
                     keyByte_,
                     keyCaseBit_};
#if defined(__SSE2__)
    if (s.places >= 16) {
#if defined(__x86_64__)
        if (useWideVectors && s.places >= 32) return scanWide(s);
#endif
        const unsigned char* const k0 = s.text + key_[0];
        const unsigned char* const k1 = s.text + key_[1];
        const __m128i bit0 = _mm_set1_epi8(static_cast<char>(keyCaseBit_[0]));
        const __m128i byte0 = _mm_set1_epi8(static_cast<char>(keyByte_[0]));
        const __m128i bit1 = _mm_set1_epi8(static_cast<char>(keyCaseBit_[1]));
        const __m128i byte1 = _mm_set1_epi8(static_cast<char>(keyByte_[1]));
        // The places i .. i + 15 where both key bytes stand.
        auto eq = [&](std::size_t i) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k0 + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k1 + i));
            return _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, bit0), byte0),
                                 _mm_cmpeq_epi8(_mm_or_si128(b, bit1), byte1));
        };
        auto mask = [](__m128i e) { return std::uint64_t(unsigned(_mm_movemask_epi8(e))); };
        auto round = [&](std::size_t i, std::size_t done) {
            const __m128i a = eq(i), b = eq(i + 16), c = eq(i + 32), d = eq(i + 48);
            if (mask(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) return false;
            return s.atAny(i, TermScan::unsearched(mask(a) | mask(b) << 16 | mask(c) << 32 | mask(d) << 48, done));
        };
        std::size_t i = 0;
        for (; i + 64 <= s.places; i += 64)
            if (round(i, 0)) return true;
        if (i == s.places) return false;
        // The rest in one round of the last 64 places, or 16 at a time.
        if (s.places >= 64) return round(s.places - 64, i - (s.places - 64));
        for (; i + 16 <= s.places; i += 16)
            if (s.atAny(i, mask(eq(i)))) return true;
        if (i == s.places) return false;
        const std::size_t last = s.places - 16;
        return s.atAny(last, TermScan::unsearched(mask(eq(last)), i - last));
    }
#endif
    for (std::size_t i = 0; i < s.places; ++i)
        if ((s.text[i + key_[0]] | keyCaseBit_[0]) == keyByte_[0] &&
            (s.text[i + key_[1]] | keyCaseBit_[1]) == keyByte_[1] && s.at(i))
            return true;
    return false;
}

bool FoldedTermFinder::inStored(std::string_view text) const {
    if (asciiTerm_ || isUtf8(text)) return in(text);
    return in(cp1252ToUtf8(text));
}

// Whether `text` with A-Z folded contains `term` (already folded), searched
// where the text lies, with no folded copy.
bool containsFoldedTerm(std::string_view text, std::string_view term) { return FoldedTermFinder(term).in(text); }

}  // namespace korvana
