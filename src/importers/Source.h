// What every reader of another program's files hands the import: a stream
// of categories and snippets, and the items that cannot come across as they
// are. A new format is one reader over this interface.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvana::importers {

// A source that cannot be imported at all (broken, encrypted, too large):
// a message in Portuguese naming the file and, where there is one, the line.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bounds every reader keeps to, whatever the source holds.
struct Limits {
    std::uint64_t fileBytes = 64ull << 20;    // one structured file (JSON, TOML, XML, a database)
    std::uint64_t textBytes = 16ull << 20;    // one file of a folder, one code or notes text
    std::uint64_t totalBytes = 512ull << 20;  // all text of one import
    std::size_t items = 200000;               // categories and snippets, and a folder's entries looked at
    int depth = 256;                          // nesting of a source's structure
};

class Sink {
public:
    virtual ~Sink() = default;
    // The import's own new category, under which everything goes.
    static constexpr int kTop = 0;
    // A new category under `parent` (kTop or a number this gave); returns its number.
    // `where` is the item's path in the source, as the report shows it.
    virtual int category(int parent, const std::string& name, const std::string& where) = 0;
    // A snippet under `parent`. Text is UTF-8 with any line ends.
    virtual void snippet(int parent, const std::string& name, const std::string& code, const std::string& notes,
                         const std::string& where) = 0;
    // Something of the source that does not come across exactly: left out,
    // or changed (rich text reduced to plain text...).
    virtual void note(const std::string& where, const std::string& why) = 0;
};

}  // namespace korvana::importers
