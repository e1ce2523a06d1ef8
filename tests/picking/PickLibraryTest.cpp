// korvana-escolher's library: the names read once in the tree's order, the
// read ended at once, and the code read when chosen only from a record that
// still holds the snippet shown.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "picking/PickLibrary.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;
using korvana::picking::PickError;
using korvana::picking::PickLibrary;

namespace {

int exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

struct Fixture {
    TempDir dir;
    std::string path = dir.file("banco.db");
    PickLibrary library;
    Fixture() {
        writeTable(path, {category(1, 0, "Web"), snippet(1, "Requisição", "GET /\r\nHost: x\r\n", "nota"),
                          category(2, 1, "CSS"), snippet(2, "Grade", "display: grid;", "")});
        library.load(path);
    }
    std::vector<std::pair<std::string, std::string>> entries() {
        std::vector<std::pair<std::string, std::string>> out;
        for (std::uint32_t e : library.index().query(""))
            out.emplace_back(library.index().path(e), library.index().name(e));
        return out;
    }
};

}  // namespace

TEST(PickLibrary, ReadsTheSnippetsInTheTreesOrderWithTheirPaths) {
    Fixture f;
    // A category's snippets before its subcategories (the window's sibling order).
    EXPECT_EQ(f.entries(),
              (std::vector<std::pair<std::string, std::string>>{{"Web", "Requisição"}, {"Web/CSS", "Grade"}}));
}

TEST(PickLibrary, HoldsNoLockOnceTheNamesAreRead) {
    Fixture f;
    // A writer gets the file at once: the box never makes the window's saves wait.
    EXPECT_EQ(exec(f.path, "BEGIN EXCLUSIVE; UPDATE snippets SET NOTAS = 'n' WHERE rid = 2; COMMIT"), SQLITE_OK);
}

TEST(PickLibrary, ReadsTheCodeChosenExactlyAsStored) {
    Fixture f;
    const std::vector<std::uint32_t> order = f.library.index().query("requisicao");
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(f.library.text(order[0], false), "GET /\r\nHost: x\r\n");
    EXPECT_EQ(f.library.text(order[0], true), "nota");
    EXPECT_EQ(picking::withLfLineEnds(f.library.text(order[0], false)), "GET /\nHost: x\n");
}

TEST(PickLibrary, RefusesARecordThatNowHoldsAnotherSnippet) {
    Fixture f;
    const std::uint32_t entry = f.library.index().query("grade")[0];
    ASSERT_EQ(exec(f.path, "UPDATE snippets SET DESCRICAO = 'Outro' WHERE DESCRICAO = 'Grade'"), SQLITE_OK);
    try {
        f.library.text(entry, false);
        FAIL() << "read a record that changed";
    } catch (const PickError& e) {
        EXPECT_NE(std::string(e.what()).find("O snippet mudou"), std::string::npos) << e.what();
    }
    // A removed record as well.
    ASSERT_EQ(exec(f.path, "DELETE FROM snippets WHERE DESCRICAO = 'Outro'"), SQLITE_OK);
    EXPECT_THROW(f.library.text(entry, false), PickError);
}

TEST(PickLibrary, LineEndsBecomeLf) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\r\nb\r\n", "a\nb\n"}, {"a\nb", "a\nb"}, {"a\rb", "a\nb"}, {"\r\r\n", "\n\n"}, {"", ""}, {"x\r", "x\n"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(picking::withLfLineEnds(in), out) << in;
}
