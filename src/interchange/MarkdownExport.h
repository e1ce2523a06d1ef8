// Exporting a library's tree as folders of Markdown files: one folder per
// category, nested as in the tree, and one .md file per snippet with its
// name as a heading, its code in a fenced block and its notes.
#pragma once

#include <functional>
#include <string>

#include "interchange/LibraryTree.h"

namespace korvana::highlight {
class LanguageTable;
}

namespace korvana::interchange {

struct MarkdownResult {
    int folders = 0;
    int files = 0;
    TreeReport tree;  // hidden records are not exported
};

// Writes into `dir`, which must be new or empty; an existing DIR keeps its
// own permissions, owner and group. Everything is made in a hidden folder
// inside DIR first, from one snapshot of the library read at the start
// (`afterSnapshot` runs right after that read). Throws InterchangeError
// with nothing left in DIR. With `languages`, each code block's fence names
// the snippet's language as the window finds it (```cpp), so that the notes
// render in colour.
MarkdownResult exportMarkdown(const std::string& library, const std::string& dir,
                              const std::function<void()>& afterSnapshot = {},
                              const highlight::LanguageTable* languages = nullptr);

// One snippet's file; `language` is the code fence's word (may be empty).
std::string markdownDocument(const std::string& name, const std::string& code, const std::string& notes,
                             const std::string& language = {});

}  // namespace korvana::interchange
