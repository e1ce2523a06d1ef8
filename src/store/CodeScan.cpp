#include <string_view>

#include "store/SnippetTable.h"
#include "text/Text.h"

namespace korvana {

std::vector<char> SnippetTable::codeContains(const std::string& foldedTerm) const {
    const int n = recordCount();
    std::vector<char> hits(n, 0);
    if (foldedTerm.empty()) return hits;
    // One scan of the table; each code is searched in SQLite's own buffer.
    forEachCodigo([&](int recordNumber, std::string_view code) {
        if (recordNumber >= 1 && recordNumber <= n && containsFoldedTerm(code, foldedTerm))
            hits[std::size_t(recordNumber) - 1] = 1;
    });
    return hits;
}

}  // namespace korvana
