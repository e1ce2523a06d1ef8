#include <cstring>
#include <string_view>

#include "store/SnippetTable.h"

namespace korvana {

namespace {

inline unsigned char foldByte(unsigned char c) {
    return static_cast<unsigned char>(static_cast<unsigned char>(c - 'A') < 26 ? c + ('a' - 'A') : c);
}

// Whether `text` with A-Z folded contains `term` (already folded), searched
// where the text lies: candidates are the places of the term's first byte in
// either case (memchr), and only there is the rest compared folded. No
// folded copy of the text is made.
bool containsFolded(std::string_view text, std::string_view term) {
    const std::size_t m = term.size();
    if (text.size() < m) return false;
    const auto* t = reinterpret_cast<const unsigned char*>(term.data());
    const unsigned char lower = t[0];
    const unsigned char upper =
        static_cast<unsigned char>(lower - 'a') < 26 ? static_cast<unsigned char>(lower - ('a' - 'A')) : lower;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The last place where the term still fits.
    const unsigned char* const last = p + (text.size() - m);
    auto rest = [&](const unsigned char* at) {
        for (std::size_t k = 1; k < m; ++k)
            if (foldByte(at[k]) != t[k]) return false;
        return true;
    };
    auto find = [&](const unsigned char* from, unsigned char c) {
        return from > last ? nullptr
                           : static_cast<const unsigned char*>(std::memchr(from, c, std::size_t(last - from) + 1));
    };
    if (upper == lower) {
        for (const unsigned char* at = find(p, lower); at; at = find(at + 1, lower))
            if (rest(at)) return true;
        return false;
    }
    // Two streams of candidates, taken in order.
    const unsigned char* lo = find(p, lower);
    const unsigned char* up = find(p, upper);
    while (lo || up) {
        const unsigned char* at;
        if (!up || (lo && lo < up)) {
            at = lo;
            lo = find(lo + 1, lower);
        } else {
            at = up;
            up = find(up + 1, upper);
        }
        if (rest(at)) return true;
    }
    return false;
}

}  // namespace

std::vector<char> SnippetTable::codeContains(const std::string& foldedTerm) const {
    const int n = recordCount();
    std::vector<char> hits(n, 0);
    if (foldedTerm.empty()) return hits;
    // One scan of the table; each code is searched in SQLite's own buffer.
    forEachCodigo([&](int recordNumber, std::string_view code) {
        if (recordNumber >= 1 && recordNumber <= n && containsFolded(code, foldedTerm))
            hits[std::size_t(recordNumber) - 1] = 1;
    });
    return hits;
}

}  // namespace korvana
