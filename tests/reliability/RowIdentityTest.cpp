// A row key names one record for good: new files never hand a key out
// twice, and on older files (where SQLite reuses the last key once its row
// is deleted) no write lands in a record another program put under a key
// that a node still holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

#include "form/WriteRefusals.h"
#include "store/SampleLibrary.h"
#include "support/FormFixture.h"
#include "support/OtherProgram.h"

namespace korvana::testing {
namespace {

std::int64_t queryInt(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::int64_t out = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string tableText(const std::string& path) {
    std::string out;
    auto num = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("null"); };
    auto txt = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("null"); };
    for (const Row& r : readTable(path))
        out += num(r.id) + "|" + num(r.parentId) + "|" + txt(r.categoria) + "|" + txt(r.descricao) + "|" +
               txt(r.codigo) + "|" + txt(r.notas) + "\n";
    return out;
}

// Another program deletes the last record and appends one of its own: on a
// file without AUTOINCREMENT, SQLite gives the new record the deleted key.
const char* kReplaceLast = "DELETE FROM snippets WHERE DESCRICAO = 'last';"
                           "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                           "VALUES (2, 0, '', 'theirs', 'their code', 'their notes');";

std::vector<Row> library() {
    return {category(1, 0, "A"), category(2, 0, "B"), snippet(1, "s1", "one"), snippet(1, "last", "mine", "n")};
}

// ---- New files ------------------------------------------------------------

// Appends three rows, deletes the last, appends again: the new row's key.
std::int64_t keyAfterDeletingTheLast(const std::string& path) {
    execOn(path, "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, 'x', '-');"
                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, '', 'a');"
                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, '', 'b');"
                 "DELETE FROM snippets WHERE rowid = (SELECT max(rowid) FROM snippets);"
                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, '', 'c');");
    return queryInt(path, "SELECT rowid FROM snippets WHERE DESCRICAO = 'c'");
}

TEST(RowIdentity, ANewFileNeverHandsOutAKeyTwice) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    SnippetTable::createEmpty(path);
    const std::int64_t before = queryInt(path, "SELECT count(*) FROM snippets");
    EXPECT_EQ(before, 0);
    // Three rows took keys 1 to 3; the deleted 3 is not given again.
    EXPECT_EQ(keyAfterDeletingTheLast(path), 4);
}

TEST(RowIdentity, TheSampleLibraryNeverHandsOutAKeyTwice) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    writeSampleLibrary(path);
    const std::int64_t last = queryInt(path, "SELECT max(rowid) FROM snippets");
    ASSERT_GT(last, 0);
    execOn(path, "DELETE FROM snippets WHERE rowid = (SELECT max(rowid) FROM snippets);"
                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, '', 'new');");
    EXPECT_EQ(queryInt(path, "SELECT rowid FROM snippets WHERE DESCRICAO = 'new'"), last + 1);
}

TEST(RowIdentity, OnAnOlderFileTheTableNeverAppendsUnderAKeyItHasSeen) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    writeTable(path, library());
    SnippetTable table(path);
    table.open();
    ASSERT_EQ(table.rowKeyOf(4), 4);
    execOn(path, "DELETE FROM snippets WHERE DESCRICAO = 'last'");
    table.appendRecord({Value(std::int64_t(1)), Value(std::int64_t(0)), Value(std::string()),
                        Value(std::string("ours")), Value(), Value()});
    // Key 4 still names the deleted record for this table; the new one takes 5.
    EXPECT_EQ(table.rowKeyOf(table.recordCount()), 5);
    EXPECT_EQ(queryInt(path, "SELECT rowid FROM snippets WHERE DESCRICAO = 'ours'"), 5);
}

// ---- Older files: every write of the shown item checks the row ------------

struct WriteCase {
    const char* name;
    std::function<void(FormFixture&)> write;
};

TEST(RowIdentity, NoWriteOfTheShownItemLandsInARecordThatTookItsKey) {
    const WriteCase cases[] = {
        {"save", [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
        {"rename", [](FormFixture& fx) { fx.f().ListaEdited(fx.node("last"), "renamed"); }},
        {"move", [](FormFixture& fx) { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }},
        {"remove",
         [](FormFixture& fx) {
             fx.ui.confirmAnswers.push_back(true);
             fx.f().ApagarClick();
         }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        fx.start(library());
        fx.editMode(true);
        fx.click("last");
        fx.ui.type(Memo::Codigo, "typed");
        execOn(fx.db(), kReplaceLast);
        ASSERT_EQ(queryInt(fx.db(), "SELECT rowid FROM snippets WHERE DESCRICAO = 'theirs'"), 4)
            << "the fixture needs SQLite to reuse the key";
        const std::string before = tableText(fx.db());

        EXPECT_FALSE(fx.run([&] { c.write(fx); }));
        EXPECT_EQ(tableText(fx.db()), before);
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_NE(fx.ui.errors[0].find("outro programa"), std::string::npos) << fx.ui.errors[0];
        EXPECT_EQ(fx.ui.memo[0], "typed");
        EXPECT_TRUE(fx.f().Alterado);
    }
}

TEST(RowIdentity, TheRefreshNeitherSavesIntoTheNewRecordNorDropsTheTextUnasked) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("last");
    fx.ui.type(Memo::Codigo, "typed");
    execOn(fx.db(), kReplaceLast);
    const std::string before = tableText(fx.db());

    // Asked first; No leaves everything as it was.
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_EQ(tableText(fx.db()), before);
    ASSERT_EQ(fx.ui.questions.size(), 1u);
    EXPECT_EQ(fx.dump(), "A(last,s1),B");
    EXPECT_EQ(fx.ui.memo[0], "typed");
    EXPECT_TRUE(fx.f().Alterado);

    // Yes shows what the file holds, and keeps the typed text in a new
    // snippet beside the old one's place, shown.
    fx.ui.confirmAnswers.push_back(true);
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_EQ(tableText(fx.db()), before + "1|0|''|'last (não gravado)'|'typed'|'n'\n");
    EXPECT_EQ(fx.dump(), "A(last (não gravado),s1),B(theirs)");
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("last (não gravado)"));
    EXPECT_EQ(fx.ui.memo[0], "typed");
    EXPECT_FALSE(fx.f().Alterado);
    fx.click("theirs");
    EXPECT_EQ(fx.ui.memo[0], "their code");
    EXPECT_TRUE(fx.ui.errors.empty());
}

TEST(RowIdentity, TheRefreshSaveChecksTheRowEvenAfterAReopenThatFailed) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("last");
    fx.ui.type(Memo::Codigo, "typed");
    // The file is away: the refresh cannot open it, and the table it had stays open.
    const std::string away = fx.db() + ".away";
    std::filesystem::rename(fx.db(), away);
    EXPECT_FALSE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_TRUE(fx.f().Table1.active());
    execOn(away, kReplaceLast);
    std::filesystem::rename(away, fx.db());
    const std::string before = tableText(fx.db());

    // The next refresh still compares with what was shown: it asks before it
    // replaces the typed text, and a No keeps it; the save that follows is refused.
    EXPECT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    ASSERT_EQ(fx.ui.questions.size(), 1u);
    EXPECT_EQ(fx.ui.questions[0].text, kReloadChangedSnippetQuestion);
    EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    EXPECT_EQ(tableText(fx.db()), before);
    ASSERT_EQ(fx.ui.errors.size(), 2u);
    EXPECT_NE(fx.ui.errors[1].find("outro programa"), std::string::npos) << fx.ui.errors[1];
    EXPECT_EQ(fx.ui.memo[0], "typed");
    EXPECT_TRUE(fx.f().Alterado);
}

TEST(RowIdentity, WritesGoThroughWhenOnlyOtherRecordsChanged) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("last");
    fx.ui.type(Memo::Codigo, "typed");
    execOn(fx.db(), "UPDATE snippets SET CODIGO = 'elsewhere' WHERE DESCRICAO = 's1'");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    ASSERT_TRUE(fx.run([&] { fx.f().ListaEdited(fx.node("last"), "renamed"); }));
    ASSERT_TRUE(fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }));
    // Saved again after its own rename and move: what it wrote is what it expects.
    fx.ui.type(Memo::Codigo, "typed again");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    EXPECT_TRUE(fx.ui.errors.empty());
    const auto rows = fx.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(*rows[2].codigo, "elsewhere");
    EXPECT_EQ(*rows[3].descricao, "renamed");
    EXPECT_EQ(*rows[3].id, 2);
    EXPECT_EQ(*rows[3].codigo, "typed again");
}

}  // namespace
}  // namespace korvana::testing
