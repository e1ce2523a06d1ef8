// Which language a snippet's code is in, from its own words and its place in
// the tree: a shebang or an editor's mode line, the extension of its name,
// then its category and each category above it. The names come from a table
// in the program's data folder (highlight/languages.tsv).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvana::highlight {

struct Language {
    std::string id;        // the Markdown fence's word: "cpp", "python"
    std::string langFile;  // the engine's definition: "cpp.lang"
    std::string name;      // what the window shows: "C++"
};

// A name folded for comparing: case folded, accents dropped, spaces trimmed.
// Text that is not UTF-8 is read as Windows-1252.
std::string foldName(std::string_view name);

class LanguageTable {
public:
    // Reads the table; throws std::runtime_error (Portuguese, with the path
    // and line) when the file is missing or malformed.
    static LanguageTable load(const std::string& path);
    // The same from the file's text (for tests).
    static LanguageTable parse(std::string_view text, const std::string& where = "tabela");

    // The language of a snippet: `code` its text, `name` its name,
    // `categories` its category first, then each one above it. nullptr: plain text.
    const Language* detect(std::string_view code, std::string_view name,
                           const std::vector<std::string>& categories) const;

    // Each rule on its own; nullptr when it does not answer.
    const Language* fromFirstLines(std::string_view code) const;
    const Language* fromFileName(std::string_view name) const;
    const Language* fromCategory(std::string_view category) const;

    const std::vector<Language>& languages() const { return languages_; }
    const Language* byId(std::string_view id) const;

private:
    const Language* lookUp(const std::unordered_map<std::string, std::size_t>& map, const std::string& key) const;

    std::vector<Language> languages_;
    std::unordered_map<std::string, std::size_t> extensions_, files_, interpreters_, names_;
};

}  // namespace korvana::highlight
