// File and folder names made from snippet and category names: valid on
// Linux, Windows and macOS, unique among their siblings even where case
// does not count, at most 255 bytes, and the same on every export of the
// same library.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace korvana::interchange {

// The name with characters no common file system takes (control
// characters, / \ : * ? " < > |, bytes that are not UTF-8) replaced by
// '_', no leading dot, no trailing dot or space, no reserved device name
// (CON, NUL, COM1, COM¹...), then " (n)" for n > 1, then the suffix, cut on a
// character boundary to fit 255 bytes.
std::string safeFileName(std::string_view name, std::string_view suffix, int n = 1);

// The names given out in one folder, compared as a case-insensitive file
// system compares them.
class SiblingNames {
public:
    // The first of name, "name (2)", "name (3)"... not yet given out here.
    std::string claim(std::string_view name, std::string_view suffix);

private:
    std::unordered_set<std::string> used_;
    std::unordered_map<std::string, int> nextTry_;  // by the folded first choice
};

// The key for that comparison: Unicode case folding and canonical
// decomposition (ICU), so Ж/ж, ǅ/ǆ and a composed and a decomposed é are
// one name, as on Windows and macOS.
std::string foldForFileSystem(std::string_view name);

}  // namespace korvana::interchange
