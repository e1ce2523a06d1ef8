#include "app/Text.h"
#include "store/SnippetTable.h"

namespace korvana {

std::vector<char> SnippetTable::codeContains(const std::string& foldedTerm) const {
    const int n = recordCount();
    std::vector<char> hits(n, 0);
    if (foldedTerm.empty()) return hits;
    for (int r = 1; r <= n; ++r) hits[r - 1] = containsTerm(lowerAscii(codigoOf(r)), foldedTerm) ? 1 : 0;
    return hits;
}

}  // namespace korvana
