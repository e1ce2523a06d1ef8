// The tree Korvana builds from a library file, built by the window's own
// rebuild without a window, so conversion, import and export see exactly
// what the user will see, and which records it leaves out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/SnippetTable.h"
#include "tree/Tree.h"

namespace korvana::interchange {

// A record the tree will not show, and why.
struct HiddenRecord {
    int recordNumber = 0;
    bool category = false;
    std::string name;
    // ID and PARENTID as the file holds them (any width), for the messages.
    std::string id;
    std::string parentId;
};

struct TreeReport {
    int records = 0;
    int categories = 0;  // records of each kind, shown or not
    int snippets = 0;
    std::vector<HiddenRecord> hidden;
    // What the program itself shows when it builds this tree: its two
    // consistency messages, or the error that stops the rebuild.
    std::vector<std::string> messages;
    std::string rebuildError;
};

class LibraryTree {
public:
    // Opens the library and runs the rebuild on it. Throws StoreError when
    // the file cannot be opened as a library.
    explicit LibraryTree(const std::string& path);
    ~LibraryTree();
    LibraryTree(const LibraryTree&) = delete;
    LibraryTree& operator=(const LibraryTree&) = delete;

    const TreeReport& report() const { return report_; }
    Tree& tree() { return tree_; }

private:
    SnippetTable table_;
    Tree tree_;
    TreeReport report_;
};

// The report in Portuguese, one line per item, for the command line.
std::vector<std::string> describe(const TreeReport& report, std::size_t maxListed = 20);

}  // namespace korvana::interchange
