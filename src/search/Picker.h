// The quick pick's rule: every letter typed, in order, within an entry's
// "category/.../name", case and accents folded; a word of the typed text per
// space, each of which must match. Ranked: a match inside the name before one
// that needs the path, a word matched from the start of a word before one
// starting inside a word, fewer gaps, then the entries' own order (the tree's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvana {

// Appends `text` folded for picking: lower case, accents and other marks
// dropped ("Ação" -> "acao"), each character still UTF-8. Text that is not
// UTF-8 is read as Windows-1252, as the window shows it.
void appendPickFolded(std::string_view text, std::string& out);
std::string pickFolded(std::string_view text);

// The entries, folded once; query() ranks them. Not thread-safe itself
// (folding and ranking use threads of their own on large indexes).
class PickIndex {
public:
    // The longest part of a path and of a name that is matched and kept;
    // deeper paths keep the levels nearest the name, behind "…/".
    static constexpr std::size_t kMaxPath = 480;
    static constexpr std::size_t kMaxName = 480;

    void reserve(std::size_t entries);
    // categoryPath: the categories' names joined by "/", "" at the top level.
    void add(std::string_view categoryPath, std::string_view name);
    // Folds what was added (query() does it when needed).
    void finish();
    // Appends another index's entries after these, in order; both are
    // finished first.
    void append(PickIndex&& other);
    std::size_t size() const { return entries_.size(); }
    std::size_t textBytes() const;
    std::size_t keyBytes() const;

    // What the list shows: the name and its category path, in UTF-8.
    std::string_view name(std::uint32_t entry) const;
    std::string_view path(std::uint32_t entry) const;

    // The entries the typed text matches, best first. An empty text (or
    // spaces only) gives every entry in order. A text that extends the last
    // one reads only the last one's matches.
    const std::vector<std::uint32_t>& query(std::string_view typed);
    const std::vector<std::uint32_t>& results() const { return ranked_; }

    // The rank of one entry for `typed` (lower first), for tests; false
    // when it does not match.
    struct Rank {
        int outsideName = 0;  // words that needed the path
        int insideWord = 0;   // words whose first letter is inside a word
        int gaps = 0;         // breaks between matched letters
        bool operator==(const Rank&) const = default;
    };
    bool rankOf(std::uint32_t entry, std::string_view typed, Rank& rank);

private:
    // A category path, kept once for its snippets.
    struct Path {
        std::uint32_t textBlock = 0, display = 0;  // in text_
        std::uint32_t keyBlock = 0, key = 0;       // folded, in keys_
        std::uint16_t length = 0, keyLength = 0;
        std::uint64_t letters = 0;  // which folded bytes occur (a bit per byte class), "/" too
    };
    struct Entry {
        std::uint32_t path = 0;
        std::uint32_t textBlock = 0, display = 0;  // the name, in text_
        std::uint32_t keyBlock = 0, key = 0;       // the name folded, in keys_
        std::uint16_t nameLength = 0, keyLength = 0;
        std::uint64_t letters = 0;  // of the path and the name
    };
    std::string_view pathText(const Path& p) const;
    struct Words;
    void rankRange(const Words& words, const std::uint32_t* from, const std::uint32_t* to,
                   std::vector<std::uint64_t>& out) const;

    std::vector<Path> paths_;
    std::vector<Entry> entries_;
    // Blocks that never grow once made: paths and entries name them by number.
    std::vector<std::string> text_;
    std::vector<std::string> keys_;
    std::size_t folded_ = 0, foldedPaths_ = 0;  // those whose keys are made
    std::string lastQuery_;
    bool haveLast_ = false;
    std::vector<std::uint32_t> matched_;  // the last query's matches, in order
    std::vector<std::uint32_t> ranked_;
};

}  // namespace korvana
