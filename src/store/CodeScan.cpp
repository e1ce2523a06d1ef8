#include <string_view>

#include "store/SnippetTable.h"

namespace korvana {

namespace {
// A-Z to a-z, every other byte as it is. Separate buffers, so it vectorises.
void foldAscii(const unsigned char* __restrict in, unsigned char* __restrict out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        out[i] = static_cast<unsigned char>(static_cast<unsigned char>(c - 'A') < 26 ? c + ('a' - 'A') : c);
    }
}
}  // namespace

std::vector<char> SnippetTable::codeContains(const std::string& foldedTerm) const {
    const int n = recordCount();
    std::vector<char> hits(n, 0);
    if (foldedTerm.empty()) return hits;
    // One scan of the table. Each code is folded into one reused buffer (a
    // loop the compiler vectorises, no allocation per record), then searched.
    std::string folded;
    forEachCodigo([&](int recordNumber, std::string_view code) {
        if (code.size() < foldedTerm.size()) return;
        folded.resize(code.size());
        foldAscii(reinterpret_cast<const unsigned char*>(code.data()),
                  reinterpret_cast<unsigned char*>(folded.data()), code.size());
        if (recordNumber >= 1 && recordNumber <= n &&
            std::string_view(folded).find(foldedTerm) != std::string_view::npos)
            hits[std::size_t(recordNumber) - 1] = 1;
    });
    return hits;
}

}  // namespace korvana
