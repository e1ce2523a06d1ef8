#include "search/Picker.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <thread>

#include "text/Text.h"

namespace korvana {

namespace {

bool isMark(UChar32 c) {
    const std::int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// One character folded: its base letter (the first of its canonical
// decomposition when the rest are marks), case-folded; nothing for a mark.
void foldCodePoint(char32_t c, std::string& out) {
    if (isMark(UChar32(c))) return;
    UChar32 base = UChar32(c);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposition;
    if (U_SUCCESS(status) && nfd->getDecomposition(base, decomposition) && decomposition.length() > 0) {
        const UChar32 first = decomposition.char32At(0);
        bool restAreMarks = true;
        for (int32_t i = U16_LENGTH(first); i < decomposition.length(); i = decomposition.moveIndex32(i, 1))
            restAreMarks = restAreMarks && isMark(decomposition.char32At(i));
        if (restAreMarks) base = first;
    }
    appendUtf8(out, char32_t(u_foldCase(base, U_FOLD_CASE_DEFAULT)));
}

// The folds of the first 0x250 code points (Latin, with its accented
// letters), made once: a name's characters are nearly all there.
struct LatinFolds {
    struct Fold {
        char bytes[4] = {};
        std::uint8_t size = 0;
    };
    std::array<Fold, 0x250> fold;
    LatinFolds() {
        for (char32_t c = 0; c < fold.size(); ++c) {
            std::string f;
            foldCodePoint(c, f);
            fold[c].size = std::uint8_t(std::min<std::size_t>(f.size(), 4));
            std::copy_n(f.data(), fold[c].size, fold[c].bytes);
        }
    }
};
const LatinFolds& latinFolds() {
    static const LatinFolds folds;
    return folds;
}

bool isAsciiAlnum(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z');
}

// A word starts at the key's first byte and after any byte that is neither
// a letter nor a digit (spaces, "/", "-", "_", "."...).
bool wordStartAt(const unsigned char* key, int i) { return i == 0 || (key[i - 1] < 0x80 && !isAsciiAlnum(key[i - 1])); }

int letterBit(unsigned char b) {
    if (b >= 'a' && b <= 'z') return b - 'a';
    if (b >= '0' && b <= '9') return 26 + (b - '0');
    return 36 + b % 28;
}

std::uint64_t lettersOf(std::string_view folded) {
    std::uint64_t mask = 0;
    for (unsigned char b : folded) mask |= std::uint64_t(1) << letterBit(b);
    return mask;
}

// The end of the longest prefix of `text` no longer than `limit` that does
// not cut a UTF-8 character.
std::size_t cutAt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t at = limit;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

constexpr int kInsideWord = 1 << 12;  // above any number of gaps
constexpr int kNoMatch = 1 << 30;
constexpr std::size_t kPartCap = 2000;  // of a folded path, and of a folded name
constexpr std::size_t kKeyCap = 2 * kPartCap + 1;
constexpr std::size_t kBlockBytes = std::size_t(1) << 22;

// The cheapest way to match the word's bytes, in order, within key[lo, n):
// kInsideWord when its first letter is inside a word, plus one for each
// break between matched characters; kNoMatch when it does not occur. The
// bytes of one UTF-8 character are matched together.
int matchCost(const unsigned char* key, int lo, int n, std::string_view word, int* prev, int* cur) {
    const auto* p = reinterpret_cast<const unsigned char*>(word.data());
    const int m = int(word.size());
    if (m == 1) {  // one letter: no gaps, only where it starts
        int cost = kNoMatch;
        for (int i = lo; i < n; ++i)
            if (key[i] == p[0]) {
                if (wordStartAt(key, i)) return 0;
                cost = kInsideWord;
            }
        return cost;
    }
    // The word whole from a word's start is the best there is.
    const std::string_view text(reinterpret_cast<const char*>(key), std::size_t(n));
    for (std::size_t at = text.find(word, std::size_t(lo)); at != std::string_view::npos; at = text.find(word, at + 1))
        if (wordStartAt(key, int(at))) return 0;
    // In order at all? (Most entries stop here.) The earliest start bounds the table.
    int start = -1;
    for (int i = lo, j = 0; j < m; ++i, ++j) {
        while (i < n && key[i] != p[j]) ++i;
        if (i >= n) return kNoMatch;
        if (j == 0) start = i;
    }
    for (int i = start; i < n; ++i) prev[i] = key[i] == p[0] ? (wordStartAt(key, i) ? 0 : kInsideWord) : kNoMatch;
    for (int j = 1; j < m; ++j) {
        const bool continuation = (p[j] & 0xC0) == 0x80;
        int best = kNoMatch;  // the cheapest of prev[start .. i-2]
        cur[start] = kNoMatch;
        for (int i = start + 1; i < n; ++i) {
            if (i - 2 >= start) best = std::min(best, prev[i - 2]);
            int c = kNoMatch;
            if (key[i] == p[j]) {
                c = prev[i - 1];
                if (!continuation && best != kNoMatch) c = std::min(c, best + 1);
            }
            cur[i] = c;
        }
        std::swap(prev, cur);
    }
    int result = kNoMatch;
    for (int i = start; i < n; ++i) result = std::min(result, prev[i]);
    return result;
}

}  // namespace

namespace {

// Folds UTF-8 text; false, with `out` as it came, at the first byte that is
// not UTF-8.
bool appendFoldedUtf8(std::string_view s, std::string& out) {
    const LatinFolds& latin = latinFolds();
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        const long c = decodeUtf8(s, i);
        if (c < 0) {
            out.resize(before);
            return false;
        }
        if (c < long(latin.fold.size())) {
            const LatinFolds::Fold& f = latin.fold[std::size_t(c)];
            out.append(f.bytes, f.size);
        } else {
            foldCodePoint(char32_t(c), out);
        }
    }
    return true;
}

}  // namespace

void appendPickFolded(std::string_view text, std::string& out) {
    if (!appendFoldedUtf8(text, out)) appendFoldedUtf8(cp1252ToUtf8(text), out);
}

std::string pickFolded(std::string_view text) {
    std::string out;
    appendPickFolded(text, out);
    return out;
}

// The typed text folded and cut into its words.
struct PickIndex::Words {
    std::string folded;
    std::vector<std::string_view> words;
    std::uint64_t letters = 0;
    explicit Words(std::string_view typed) {
        appendPickFolded(typed, folded);
        std::string_view rest = folded;
        while (!rest.empty()) {
            const std::size_t skip = rest.find_first_not_of(' ');
            if (skip == std::string_view::npos) break;
            rest.remove_prefix(skip);
            const std::size_t end = std::min(rest.find(' '), rest.size());
            words.push_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        letters = lettersOf(folded);
        letters &= ~(std::uint64_t(1) << letterBit(' '));
    }
};

void PickIndex::reserve(std::size_t entries) { entries_.reserve(entries); }

namespace {

// Appends to the last of the blocks, or a new one when it is full: a block
// never grows, so nothing written is copied, and offsets stay 32-bit.
std::uint32_t appendToBlocks(std::vector<std::string>& blocks, std::string_view bytes, std::uint32_t& offset) {
    if (blocks.empty() || blocks.back().size() + bytes.size() > blocks.back().capacity()) {
        blocks.emplace_back();
        blocks.back().reserve(std::max(bytes.size(), kBlockBytes));
    }
    offset = std::uint32_t(blocks.back().size());
    blocks.back().append(bytes);
    return std::uint32_t(blocks.size() - 1);
}

}  // namespace

void PickIndex::add(std::string_view categoryPath, std::string_view name) {
    name = name.substr(0, cutAt(name, kMaxName));
    std::string kept;
    if (categoryPath.size() > kMaxPath) {
        // The levels nearest the name, from a character's start.
        std::size_t from = categoryPath.size() - kMaxPath;
        while (from < categoryPath.size() && (static_cast<unsigned char>(categoryPath[from]) & 0xC0) == 0x80) ++from;
        kept = "…/" + std::string(categoryPath.substr(from));
        categoryPath = kept;
    }
    // A category's snippets come one after another: their path is kept once.
    if (paths_.empty() || pathText(paths_.back()) != categoryPath) {
        Path p;
        p.textBlock = appendToBlocks(text_, categoryPath, p.display);
        p.length = std::uint16_t(categoryPath.size());
        paths_.push_back(p);
    }
    Entry e;
    e.path = std::uint32_t(paths_.size() - 1);
    e.textBlock = appendToBlocks(text_, name, e.display);
    e.nameLength = std::uint16_t(name.size());
    entries_.push_back(e);
    haveLast_ = false;  // the last matches lack it
}

std::string_view PickIndex::pathText(const Path& p) const {
    return std::string_view(text_[p.textBlock]).substr(p.display, p.length);
}

// Folds the keys of the paths and entries added since the last time, the
// entries on several threads for many: each folds its own run into blocks
// of its own, which then join the index's in order.
void PickIndex::finish() {
    std::string key;
    for (std::size_t i = foldedPaths_; i < paths_.size(); ++i) {
        Path& p = paths_[i];
        key.clear();
        appendPickFolded(pathText(p), key);
        if (key.size() > kPartCap) key.resize(kPartCap);
        p.keyBlock = appendToBlocks(keys_, key, p.key);
        p.keyLength = std::uint16_t(key.size());
        p.letters = lettersOf(key) | std::uint64_t(1) << letterBit('/');
    }
    foldedPaths_ = paths_.size();
    const std::size_t from = folded_, count = entries_.size() - from;
    if (count == 0) return;
    constexpr std::size_t kPerThread = 8192;
    const std::size_t threads =
        std::clamp<std::size_t>(count / kPerThread, 1, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    std::vector<std::vector<std::string>> runs(threads);
    const std::size_t chunk = (count + threads - 1) / threads;
    auto fold = [&](std::size_t t) {
        const std::size_t lo = from + std::min(count, t * chunk), hi = from + std::min(count, (t + 1) * chunk);
        std::string name;
        for (std::size_t i = lo; i < hi; ++i) {
            Entry& e = entries_[i];
            name.clear();
            appendPickFolded(std::string_view(text_[e.textBlock]).substr(e.display, e.nameLength), name);
            if (name.size() > kPartCap) name.resize(kPartCap);
            e.keyBlock = appendToBlocks(runs[t], name, e.key);  // within the run until joined
            e.keyLength = std::uint16_t(name.size());
            const Path& p = paths_[e.path];
            e.letters = lettersOf(name) | (p.length > 0 ? p.letters : 0);
        }
    };
    if (threads == 1) {
        fold(0);
    } else {
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(fold, t);
        fold(0);
        for (std::thread& th : pool) th.join();
    }
    for (std::size_t t = 0; t < threads; ++t) {
        const std::uint32_t base = std::uint32_t(keys_.size());
        const std::size_t lo = from + std::min(count, t * chunk), hi = from + std::min(count, (t + 1) * chunk);
        for (std::size_t i = lo; i < hi; ++i) entries_[i].keyBlock += base;
        for (std::string& b : runs[t]) keys_.push_back(std::move(b));
    }
    folded_ = entries_.size();
}

void PickIndex::append(PickIndex&& other) {
    finish();
    other.finish();
    // The other's blocks move over whole; its paths and entries name them anew.
    const std::uint32_t textBase = std::uint32_t(text_.size()), keyBase = std::uint32_t(keys_.size());
    const std::uint32_t pathBase = std::uint32_t(paths_.size());
    for (std::string& b : other.text_) text_.push_back(std::move(b));
    for (std::string& b : other.keys_) keys_.push_back(std::move(b));
    for (Path p : other.paths_) {
        p.textBlock += textBase;
        p.keyBlock += keyBase;
        paths_.push_back(p);
    }
    for (Entry e : other.entries_) {
        e.textBlock += textBase;
        e.keyBlock += keyBase;
        e.path += pathBase;
        entries_.push_back(e);
    }
    folded_ = entries_.size();
    foldedPaths_ = paths_.size();
    haveLast_ = false;
    other = PickIndex();
}

std::size_t PickIndex::textBytes() const {
    std::size_t n = 0;
    for (const std::string& b : text_) n += b.size();
    return n;
}

std::size_t PickIndex::keyBytes() const {
    std::size_t n = 0;
    for (const std::string& b : keys_) n += b.size();
    return n;
}

std::string_view PickIndex::name(std::uint32_t entry) const {
    const Entry& e = entries_[entry];
    return std::string_view(text_[e.textBlock]).substr(e.display, e.nameLength);
}

std::string_view PickIndex::path(std::uint32_t entry) const { return pathText(paths_[entries_[entry].path]); }

bool PickIndex::rankOf(std::uint32_t entry, std::string_view typed, Rank& rank) {
    finish();
    const Words words(typed);
    std::vector<std::uint64_t> out;
    rankRange(words, &entry, &entry + 1, out);
    if (out.empty()) return false;
    const std::uint32_t bucket = std::uint32_t(out[0] >> 32);
    const int w = int(words.words.size()), g = int(words.folded.size());
    rank.gaps = int(bucket % std::uint32_t(g + 1));
    rank.insideWord = int(bucket / std::uint32_t(g + 1) % std::uint32_t(w + 1));
    rank.outsideName = int(bucket / std::uint32_t(g + 1) / std::uint32_t(w + 1));
    return true;
}

// For each matching entry of [from, to), in order: its rank's bucket in the
// high 32 bits, the entry in the low.
void PickIndex::rankRange(const Words& words, const std::uint32_t* from, const std::uint32_t* to,
                          std::vector<std::uint64_t>& out) const {
    const std::uint32_t w = std::uint32_t(words.words.size()), g = std::uint32_t(words.folded.size());
    std::vector<int> scratch(2 * kKeyCap);
    std::string key;  // "path/name" folded, made for the entries that may match
    for (const std::uint32_t* it = from; it != to; ++it) {
        const Entry& e = entries_[*it];
        if ((e.letters & words.letters) != words.letters) continue;
        const auto* name = reinterpret_cast<const unsigned char*>(keys_[e.keyBlock].data()) + e.key;
        // "path/name", made only for a word the name alone does not hold.
        bool composed = false;
        std::uint32_t outside = 0, inside = 0, gaps = 0;
        bool all = true;
        for (std::string_view word : words.words) {
            int cost = matchCost(name, 0, e.keyLength, word, scratch.data(), scratch.data() + kKeyCap);
            if (cost == kNoMatch && paths_[e.path].keyLength > 0) {
                if (!composed) {
                    const Path& p = paths_[e.path];
                    key.assign(keys_[p.keyBlock], p.key, p.keyLength);
                    key += '/';
                    key.append(reinterpret_cast<const char*>(name), e.keyLength);
                    composed = true;
                }
                cost = matchCost(reinterpret_cast<const unsigned char*>(key.data()), 0, int(key.size()), word,
                                 scratch.data(), scratch.data() + kKeyCap);
                ++outside;
            }
            if (cost == kNoMatch) {
                all = false;
                break;
            }
            inside += cost >= kInsideWord ? 1 : 0;
            gaps += std::uint32_t(cost % kInsideWord);
        }
        if (!all) continue;
        const std::uint32_t bucket = (outside * (w + 1) + inside) * (g + 1) + std::min(gaps, g);
        out.push_back(std::uint64_t(bucket) << 32 | *it);
    }
}

const std::vector<std::uint32_t>& PickIndex::query(std::string_view typed) {
    finish();
    const Words words(typed);
    const bool narrows = haveLast_ && words.folded.starts_with(lastQuery_);
    lastQuery_ = words.folded;
    haveLast_ = true;
    if (words.words.empty()) {
        matched_.resize(entries_.size());
        for (std::uint32_t i = 0; i < matched_.size(); ++i) matched_[i] = i;
        ranked_ = matched_;
        return ranked_;
    }
    std::vector<std::uint32_t> all;
    if (!narrows) {
        all.resize(entries_.size());
        for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    }
    const std::vector<std::uint32_t>& candidates = narrows ? matched_ : all;

    // Large sets in chunks on several threads; each chunk keeps the order.
    constexpr std::size_t kPerThread = 16384;
    const std::size_t threads = std::clamp<std::size_t>(
        candidates.size() / kPerThread, 1, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    std::vector<std::vector<std::uint64_t>> parts(threads);
    const std::size_t chunk = (candidates.size() + threads - 1) / threads;
    auto work = [&](std::size_t t) {
        const std::size_t lo = std::min(candidates.size(), t * chunk), hi = std::min(candidates.size(), lo + chunk);
        parts[t].reserve((hi - lo) / 4);
        rankRange(words, candidates.data() + lo, candidates.data() + hi, parts[t]);
    };
    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
        work(0);
        for (std::thread& th : pool) th.join();
    }

    // A stable counting sort by bucket: within one rank, the entries' order.
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    std::vector<std::uint32_t> matched;
    matched.reserve(total);
    const std::size_t buckets =
        std::size_t(words.words.size() + 1) * (words.words.size() + 1) * (words.folded.size() + 1);
    ranked_.assign(total, 0);
    if (buckets <= (std::size_t(1) << 20)) {
        std::vector<std::uint32_t> start(buckets + 1, 0);
        for (const auto& part : parts)
            for (std::uint64_t v : part) ++start[(v >> 32) + 1];
        for (std::size_t b = 1; b <= buckets; ++b) start[b] += start[b - 1];
        for (const auto& part : parts)
            for (std::uint64_t v : part) {
                ranked_[start[v >> 32]++] = std::uint32_t(v);
                matched.push_back(std::uint32_t(v));
            }
    } else {
        std::vector<std::uint64_t> merged;
        merged.reserve(total);
        for (const auto& part : parts) merged.insert(merged.end(), part.begin(), part.end());
        for (std::uint64_t v : merged) matched.push_back(std::uint32_t(v));
        std::stable_sort(merged.begin(), merged.end(),
                         [](std::uint64_t a, std::uint64_t b) { return (a >> 32) < (b >> 32); });
        for (std::size_t i = 0; i < merged.size(); ++i) ranked_[i] = std::uint32_t(merged[i]);
    }
    matched_ = std::move(matched);
    return ranked_;
}

}  // namespace korvana
