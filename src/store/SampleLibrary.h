// A small library of real snippets, so that a new user has something to
// browse on the first start.
#pragma once

#include <string>
#include <vector>

#include "store/SnippetTable.h"

namespace korvana {

// The sample's records in table order, six values each. Categories get the
// identifiers 1, 2, ... in order and stand before their subcategories and
// snippets; code and notes use CR LF line breaks, as the window saves them.
std::vector<std::vector<Value>> sampleLibraryRecords();

// Creates a new table file at path holding the sample library. Refuses an
// existing file; a file it created is removed again if writing fails.
void writeSampleLibrary(const std::string& path);

}  // namespace korvana
