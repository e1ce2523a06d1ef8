// Exporting a library's tree as folders of Markdown files: one folder per
// category, nested as in the tree, and one .md file per snippet with its
// name as a heading, its code in a fenced block and its notes.
#pragma once

#include <string>

#include "interchange/LibraryTree.h"

namespace korvana::interchange {

struct MarkdownResult {
    int folders = 0;
    int files = 0;
    TreeReport tree;  // hidden records are not exported
};

// Writes into `dir`, which must be new or empty. Everything is written under
// a temporary name beside it first. Throws InterchangeError.
MarkdownResult exportMarkdown(const std::string& library, const std::string& dir);

// One snippet's file.
std::string markdownDocument(const std::string& name, const std::string& code, const std::string& notes);

}  // namespace korvana::interchange
