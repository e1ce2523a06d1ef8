// The sibling order: snippets first, names folded A-Z and compared as
// Windows-1252 bytes; the sort keys that make it fast, and the sorting of
// the lists a batch left unsorted (on several threads when they are many).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

#include "text/Text.h"
#include "tree/Parts.h"
#include "tree/Tree.h"

namespace korvana {

int compareFoldedNames(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    bool checked = false;  // whether both names were found to be UTF-8
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[j]);
        int ka, kb;
        if (ca < 0x80 && cb < 0x80) {
            // Plain ASCII on both sides: the common case, no decoding.
            ka = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
            kb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
            ++i;
            ++j;
        } else {
            // A name another program stored in Windows-1252 sorts as it is
            // shown; the bytes before this one were ASCII on both sides.
            if (!checked) {
                checked = true;
                if (!isUtf8(std::string_view(a).substr(i)) || !isUtf8(std::string_view(b).substr(j)))
                    return compareFoldedNames(storedTextToUtf8(a), storedTextToUtf8(b));
            }
            ka = cp1252SortKey(nextCodePoint(a, i));
            kb = cp1252SortKey(nextCodePoint(b, j));
            if (ka < 0x80 && ka >= 'A' && ka <= 'Z') ka += 32;
            if (kb < 0x80 && kb >= 'A' && kb <= 'Z') kb += 32;
        }
        if (ka != kb) return ka - kb;
    }
    // One is a beginning of the other: the shorter goes first.
    std::size_t restA = 0, restB = 0;
    while (i < a.size()) {
        nextCodePoint(a, i);
        ++restA;
    }
    while (j < b.size()) {
        nextCodePoint(b, j);
        ++restB;
    }
    return static_cast<int>(restA) - static_cast<int>(restB);
}

int ListaCompareNodes(const Node& a, const Node& b) {
    if (a.data.EhCategoria && !b.data.EhCategoria) return 1;
    if (!a.data.EhCategoria && b.data.EhCategoria) return -1;
    return compareFoldedNames(a.text, b.text);
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// Eight ASCII bytes with A-Z folded: A-Z are the bytes at or above 'A' and
// not above 'Z'; each gets its 0x20 bit (nothing carries, as every byte is
// below 0x80).
std::uint64_t foldAsciiWord(std::uint64_t word) {
    const std::uint64_t atLeastA = (word + (0x80 - 'A') * kOnes) & kHighs;
    const std::uint64_t aboveZ = (word + (0x80 - 'Z' - 1) * kOnes) & kHighs;
    return word | ((atLeastA & ~aboveZ) >> 2);
}

// Writes the name's sort key at w and returns its end. Room: 4 bytes for
// each byte of the name (a character's code takes at most 4 bytes, an
// invalid byte's from 1).
unsigned char* writeFoldedSortKey(std::string_view name, unsigned char* w) {
    const std::size_t size = name.size();
    // From this byte of the name on, each byte has given one byte of key.
    std::size_t oneToOneFrom = 0;
    // Whether the name was found to be UTF-8 (at its first byte above ASCII).
    bool checked = false;
    for (std::size_t i = 0; i < size;) {
        std::uint64_t word;
        if (i + 8 <= size) {
            std::memcpy(&word, name.data() + i, 8);
            if ((word & kHighs) == 0) {
                word = foldAsciiWord(word);
                std::memcpy(w, &word, 8);
                w += 8;
                i += 8;
                continue;
            }
        } else if (size >= 8 && size - 8 >= oneToOneFrom) {
            // The last bytes: the name's last eight, folded again over the
            // key bytes they gave (the same values) when all are ASCII.
            std::memcpy(&word, name.data() + size - 8, 8);
            if ((word & kHighs) == 0) {
                word = foldAsciiWord(word);
                std::memcpy(w - (i - (size - 8)), &word, 8);
                return w + (size - i);
            }
        }
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            // Plain ASCII, the common case.
            *w++ = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32u : c);
            ++i;
            continue;
        }
        // The first other byte: a name that is not UTF-8 is keyed as it is
        // shown, in Windows-1252 (each byte gives at most 2 bytes of key).
        if (!checked) {
            checked = true;
            if (!isUtf8(name.substr(i))) return writeFoldedSortKey(cp1252ToUtf8(name.substr(i)), w);
        }
        if ((c == 0xC2 || c == 0xC3) && i + 1 < size) {
            // U+00A0 to U+00FF (the accented letters): Windows-1252 holds
            // them at their own value, whose code below is their own UTF-8.
            const unsigned char d = static_cast<unsigned char>(name[i + 1]);
            if (d >= (c == 0xC2 ? 0xA0 : 0x80) && d <= 0xBF) {
                w[0] = c;
                w[1] = d;
                w += 2;
                i += 2;
                continue;
            }
        }
        int key = cp1252SortKey(nextCodePoint(name, i));
        oneToOneFrom = i;
        if (key < 0x80 && key >= 'A' && key <= 'Z') key += 32;
        const auto k = static_cast<unsigned>(key);
        // UTF-8's shape, stretched to 21 bits: longer codes for larger
        // values, lead bytes rising with them, so byte order is value order
        // and no code is the start of another.
        if (k < 0x80) {
            *w++ = static_cast<unsigned char>(k);
        } else if (k < 0x800) {
            *w++ = static_cast<unsigned char>(0xC0 | (k >> 6));
            *w++ = static_cast<unsigned char>(0x80 | (k & 0x3F));
        } else if (k < 0x10000) {
            *w++ = static_cast<unsigned char>(0xE0 | (k >> 12));
            *w++ = static_cast<unsigned char>(0x80 | ((k >> 6) & 0x3F));
            *w++ = static_cast<unsigned char>(0x80 | (k & 0x3F));
        } else {
            *w++ = static_cast<unsigned char>(0xF0 | (k >> 18));
            *w++ = static_cast<unsigned char>(0x80 | ((k >> 12) & 0x3F));
            *w++ = static_cast<unsigned char>(0x80 | ((k >> 6) & 0x3F));
            *w++ = static_cast<unsigned char>(0x80 | (k & 0x3F));
        }
    }
    return w;
}

}  // namespace

void appendFoldedSortKey(const std::string& name, std::string& out) {
    const std::size_t at = out.size();
    out.resize(at + 4 * name.size());
    unsigned char* begin = reinterpret_cast<unsigned char*>(out.data() + at);
    out.resize(at + std::size_t(writeFoldedSortKey(name, begin) - begin));
}

namespace {

// A sibling list's entry while it is sorted: the first 16 bytes of the
// name's sort key as two big-endian numbers (zero-padded), so nearly every
// comparison is integer compares (names often share their first 8 bytes:
// "Converter ..."). When those are equal the names themselves are compared
// by the compare event's rule, whose order the keys' byte order is.
struct SortEntry {
    std::uint64_t prefix, prefix2;
    std::uint32_t index;  // place in the list before the sort
    bool category;
    bool ascii16;  // the name's first 16 bytes are plain ASCII
};

// Compares two names whose first 16 bytes are plain ASCII and fold equal,
// as compareFoldedNames does: their ASCII bytes from there on folded and
// compared (8 at once), the rule itself from the first other byte.
int compareAfterAsciiPrefix(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t j = 16;
    for (; j + 8 <= common; j += 8) {
        std::uint64_t wa, wb;
        std::memcpy(&wa, a.data() + j, 8);
        std::memcpy(&wb, b.data() + j, 8);
        if ((wa | wb) & kHighs) break;
        wa = foldAsciiWord(wa);
        wb = foldAsciiWord(wb);
        if (wa != wb) {
            if constexpr (std::endian::native == std::endian::little) {
                wa = __builtin_bswap64(wa);
                wb = __builtin_bswap64(wb);
            }
            return wa < wb ? -1 : 1;
        }
    }
    for (; j < common; ++j) {
        const unsigned char ca = static_cast<unsigned char>(a[j]), cb = static_cast<unsigned char>(b[j]);
        if ((ca | cb) >= 0x80) return compareFoldedNames(a, b);
        const int ka = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const int kb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (ka != kb) return ka - kb;
    }
    // One is a beginning of the other: the shorter goes first.
    return (a.size() > common) - (b.size() > common);
}

// Sorts a sibling list stably in the compare event's order and numbers its
// rows. Each name's key prefix is made once instead of folding both names in
// every comparison. Equal names keep their order by their place before the
// sort, so an unstable sort gives the stable order.
void sortSiblings(std::vector<NodePtr>& kids) {
    const std::size_t n = kids.size();
    if (n < 2) {
        if (n == 1) kids[0]->row = 0;
        return;
    }
    // A whole key when the name's first 16 bytes are not plain ASCII, with
    // 16 bytes of zeros after it: the prefix of a short key reads them.
    std::vector<unsigned char> scratch;
    // Every entry is written below: no zero-fill first.
    const std::unique_ptr<SortEntry[]> entries(new SortEntry[n]);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = kids[i]->text;
        std::uint64_t prefix = kHighs, prefix2 = 0;
        if (name.size() >= 16) {
            std::memcpy(&prefix, name.data(), 8);
            std::memcpy(&prefix2, name.data() + 8, 8);
        }
        const bool ascii16 = ((prefix | prefix2) & kHighs) == 0;
        if (ascii16) {
            // Plain ASCII: the key's bytes are the name's, folded.
            prefix = foldAsciiWord(prefix);
            prefix2 = foldAsciiWord(prefix2);
        } else {
            if (scratch.size() < 4 * name.size() + 16) scratch.resize(4 * name.size() + 16);
            unsigned char* const end = writeFoldedSortKey(name, scratch.data());
            std::memset(end, 0, 16);
            std::memcpy(&prefix, scratch.data(), 8);
            std::memcpy(&prefix2, scratch.data() + 8, 8);
        }
        if constexpr (std::endian::native == std::endian::little) {
            prefix = __builtin_bswap64(prefix);
            prefix2 = __builtin_bswap64(prefix2);
        }
        entries[i] = SortEntry{prefix, prefix2, std::uint32_t(i), kids[i]->data.EhCategoria, ascii16};
    }
    const NodePtr* nodes = kids.data();
    std::sort(entries.get(), entries.get() + n, [nodes](const SortEntry& a, const SortEntry& b) {
        if (a.category != b.category) return b.category;  // snippets first
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (a.prefix2 != b.prefix2) return a.prefix2 < b.prefix2;
        const std::string &na = nodes[a.index]->text, &nb = nodes[b.index]->text;
        const int c = a.ascii16 && b.ascii16 ? compareAfterAsciiPrefix(na, nb) : compareFoldedNames(na, nb);
        if (c != 0) return c < 0;
        return a.index < b.index;
    });
    std::vector<NodePtr> sorted;
    sorted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        sorted.push_back(std::move(kids[entries[i].index]));
        sorted.back()->row = static_cast<int>(i);
    }
    kids.swap(sorted);
}

}  // namespace

void Tree::settleDeferred() const {
    for (Node* p : deferred_) {
        // Lists are marked only while a batch runs, and the observer is told
        // of the whole batch by its reset.
        sortSiblings(p->children);
        p->childrenInOrder = true;
        p->sortPending = false;
    }
    deferred_.clear();
}

void Tree::settleDeferredShared() {
    // A rebuild leaves every list of the library to sort, most of a start's
    // own work beside SQLite's reading. The lists are independent (a sort
    // moves a list's own entries and numbers its own nodes' rows), so a
    // large batch's lists are shared out among threads, largest first.
    std::size_t nodes = 0;
    for (const Node* p : deferred_) nodes += p->children.size();
    const std::size_t parts = tree_parts::partsUpTo(std::min(deferred_.size(), nodes / 16384));
    if (parts <= 1) {
        settleDeferred();
        return;
    }
    std::sort(deferred_.begin(), deferred_.end(),
              [](const Node* a, const Node* b) { return a->children.size() > b->children.size(); });
    std::atomic<std::size_t> next{0};
    try {
        tree_parts::runInParts(parts, [&](std::size_t) {
            for (std::size_t k = next++; k < deferred_.size(); k = next++) {
                Node* p = deferred_[k];
                sortSiblings(p->children);
                p->childrenInOrder = true;
                p->sortPending = false;
            }
        });
    } catch (...) {
        // A sort that could not allocate: the lists not sorted yet stay
        // marked for the next settle.
        std::erase_if(deferred_, [](const Node* p) { return !p->sortPending; });
        throw;
    }
    deferred_.clear();
}

void Tree::reorderAll(Node* p) {
    Node* parentKey = p == &root_ ? nullptr : p;
    if (observer_ && !bulk_) observer_->beginReorder(parentKey);
    sortSiblings(p->children);
    p->childrenInOrder = true;
    if (observer_ && !bulk_) observer_->endReorder(parentKey);
}

}  // namespace korvana
