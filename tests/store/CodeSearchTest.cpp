// The search of the codes inside SQLite's scan gives, record by record, what
// reading each code and folding a copy gives, whatever type a file stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/TableFixture.h"
#include "support/Files.h"
#include "support/OtherProgram.h"
#include "text/Text.h"

namespace korvana::testing {
namespace {

using CodeSearch = TableFixture;

std::vector<char> byReadingEachCode(const SnippetTable& table, const std::string& term) {
    std::vector<char> hits;
    table.forEachCodigo([&](int, std::string_view code) {
        hits.push_back(!term.empty() && lowerAscii(code).find(term) != std::string::npos);
    });
    return hits;
}

TEST_F(CodeSearch, AgreesWithReadingEachCodeForEveryStoredType) {
    openWith({category(1, 0, "C"), snippet(1, "text", "int Main() { return QZX; }"), snippet(1, "none"),
              snippet(1, "empty", ""), snippet(1, "number"), snippet(1, "real"), snippet(1, "blob"),
              snippet(1, "accents", "\xc3\x81RVORE \xc3\xa1rvore"), snippet(1, "gone", "main qzx")});
    execOn(path, "UPDATE snippets SET CODIGO = 1234567 WHERE DESCRICAO = 'number'");
    execOn(path, "UPDATE snippets SET CODIGO = 2.5 WHERE DESCRICAO = 'real'");
    execOn(path, "UPDATE snippets SET CODIGO = x'4d61494e00515a58' WHERE DESCRICAO = 'blob'");
    // Another program deletes one record and adds one the list does not hold.
    execOn(path, "DELETE FROM snippets WHERE DESCRICAO = 'gone'");
    execOn(path, "INSERT INTO snippets (ID, PARENTID, DESCRICAO, CODIGO) VALUES (9, 1, 'new', 'main')");
    const std::vector<std::string> terms = {
        "main", "qzx", "345", "2.5", "\xc3\xa1rvore", "rvore", "", "absent", std::string("n\0q", 3)};
    int found = 0;
    for (const std::string& term : terms) {
        SCOPED_TRACE(term);
        const std::vector<char> hits = table.codeContains(term);
        EXPECT_EQ(hits, byReadingEachCode(table, term));
        for (char h : hits) found += h;
    }
    EXPECT_GE(found, 8);  // the cases do find things
}

}  // namespace
}  // namespace korvana::testing
