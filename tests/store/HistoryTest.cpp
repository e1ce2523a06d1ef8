// The trash and the earlier versions: kept in the same transaction as the
// removal or the save, put back as new records, refused on a file whose
// tables of those names are not ours, and bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sqlite3.h>

#include "store/History.h"
#include "store/SnippetTable.h"
#include "store/TableFixture.h"
#include "support/Sql.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names(const std::string& path) {
    std::vector<std::string> out;
    for (const Row& r : readTable(path))
        out.push_back(r.descricao.value_or("<null>") == "-" ? "[" + *r.categoria + "]" : *r.descricao);
    return out;
}

// One number read on a connection of its own.
std::int64_t scalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::int64_t out = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

class History : public TableFixture {
protected:
    std::int64_t now = 1'700'000'000;
    void SetUp() override {
        table.setHistoryClock([this] { return now; });
    }

    void save(int record, const std::string& code, const std::string& notes) {
        table.goToRecord(record);
        table.edit();
        table.setFieldValue("CODIGO", Value(code));
        table.setFieldValue("NOTAS", Value(notes));
        table.post();
    }
    void rename(int record, const char* field, const std::string& name) {
        table.goToRecord(record);
        table.edit();
        table.setFieldValue(field, Value(name));
        table.post();
    }
    // Removes the records as the window removes a category: one transaction.
    void removeKept(std::vector<int> records, TrashNote note, bool commit = true) {
        SnippetTable::Transaction tx(table);
        table.keepRemovalsInTrash(note);
        table.deleteRecords(std::move(records));
        if (commit) tx.commit();
    }
    // Scripts(1) > Bash(2), three snippets, and Other(3) with one.
    void openLibrary() {
        openWith({category(1, 0, "Scripts"), snippet(1, "a", "ca", "na"), category(2, 1, "Bash"), snippet(2, "b", "cb"),
                  category(3, 0, "Other"), snippet(3, "o", "co"), snippet(2, "c", "cc")});
    }
    TrashNote scriptsNote() { return TrashNote{"Scripts", true, 1, 0, ""}; }
};

TEST_F(History, ASaveKeepsTheTextItReplacesAndARenameTheName) {
    openLibrary();
    save(2, "new code", "na");  // CODIGO changes
    save(2, "new code", "na");  // nothing changes: nothing kept
    rename(2, "DESCRICAO", "renamed");
    const std::vector<VersionEntry> v = table.versionsOf(2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].kind, VersionKind::Name);
    EXPECT_EQ(valueToText(v[0].second), "a");
    EXPECT_EQ(v[1].kind, VersionKind::Text);
    EXPECT_EQ(valueToText(v[1].first), "ca");
    EXPECT_EQ(valueToText(v[1].second), "na");
    EXPECT_EQ(v[1].savedAt, now);
    // A snippet with nothing yet has nothing to lose; a move keeps no version.
    save(5, "", "");
    table.goToRecord(6);
    table.edit();
    table.setFieldValue("ID", Value(std::int64_t(1)));
    table.post();
    EXPECT_TRUE(table.versionsOf(6).empty());
}

TEST_F(History, ARemovalKeepsItsRowsInTheSameTransaction) {
    openLibrary();
    removeKept({1, 2, 3, 4, 7}, scriptsNote());
    EXPECT_EQ(names(path), (std::vector<std::string>{"[Other]", "o"}));
    const std::vector<TrashEntry> trash = table.trashEntries();
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash[0].what, "Scripts");
    EXPECT_EQ(trash[0].snippets, 3);
    EXPECT_EQ(trash[0].categories, 2);
    EXPECT_EQ(trash[0].removedAt, now);
    const std::vector<TrashRow> rows = table.trashRows(trash[0].entry);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(valueToText(rows[0].fields[2]), "Scripts");
    EXPECT_EQ(valueToText(rows[4].fields[3]), "c");  // table order
    EXPECT_TRUE(isNull(rows[3].fields[5]));          // no value stays no value

    // Rolled back: the rows stay, and no entry is kept.
    removeKept({1, 2}, TrashNote{"Other", true, 3, 0, ""}, false);
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.trashEntries().size(), 1u);
}

TEST_F(History, TheSizesKeptAddUpOverSeveralBatchesOfOneRemoval) {
    openLibrary();
    save(2, "longer code", "more notes");
    {
        // Two batches in one entry, as a category and a stray row go together.
        SnippetTable::Transaction tx(table);
        table.keepRemovalsInTrash(TrashNote{"Scripts", true, 1, 0, "Top/Level"});
        table.deleteRecords({1, 2});
        table.deleteRecords({1, 2});  // what were records 3 and 4
        tx.commit();
    }
    table.goToRecord(3);  // the last snippet, "c", alone
    {
        SnippetTable::Transaction tx(table);
        table.keepRemovalsInTrash(TrashNote{"c", false, 2, 1, "Scripts/Bash"});
        table.deleteRecord();
        tx.commit();
    }
    const std::vector<TrashEntry> trash = table.trashEntries();
    ASSERT_EQ(trash.size(), 2u);
    EXPECT_EQ(trash[1].snippets, 2);
    EXPECT_EQ(trash[1].categories, 2);
    EXPECT_EQ(trash[0].snippets, 1);
    EXPECT_EQ(trash[0].categories, 0);
    // Each entry's size is its rows' bytes and its own, worked out here from
    // the file; the total is the entries' and the versions'.
    for (const TrashEntry& e : trash)
        EXPECT_EQ(
            e.bytes,
            scalar(path, "SELECT 256 + length(CAST(what AS BLOB)) + length(CAST(parent_path AS BLOB)) + "
                         "(SELECT sum(64 + coalesce(length(CAST(ID AS BLOB)), 0) + "
                         "coalesce(length(CAST(PARENTID AS BLOB)), 0) + coalesce(length(CAST(CATEGORIA AS "
                         "BLOB)), 0) + coalesce(length(CAST(DESCRICAO AS BLOB)), 0) + "
                         "coalesce(length(CAST(CODIGO AS BLOB)), 0) + coalesce(length(CAST(NOTAS AS BLOB)), 0)) "
                         "FROM korvana_trash_rows r WHERE r.entry = t.entry) FROM korvana_trash t WHERE entry = " +
                             std::to_string(e.entry)))
            << e.what;
    EXPECT_EQ(
        scalar(path, "SELECT bytes FROM korvana_history_totals"),
        scalar(path, "SELECT (SELECT sum(bytes) FROM korvana_trash) + (SELECT sum(bytes) FROM korvana_versions)"));
}

TEST_F(History, ARemovalThatFailsMidwayKeepsNothing) {
    openLibrary();
    exec(path, "CREATE TRIGGER stop BEFORE DELETE ON snippets WHEN old.DESCRICAO = 'c' "
               "BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
    EXPECT_THROW(removeKept({1, 2, 3, 4, 7}, scriptsNote()), StoreError);
    exec(path, "DROP TRIGGER stop");
    EXPECT_EQ(readTable(path).size(), 7u);
    EXPECT_TRUE(table.trashEntries().empty());
}

TEST_F(History, PuttingBackAppendsTheRowsAsNewRecords) {
    openLibrary();
    save(4, "cb2", "");
    removeKept({1, 2, 3, 4, 7}, scriptsNote());
    const std::int64_t entry = table.trashEntries().at(0).entry;
    const PutBackResult r = table.putBack(entry);
    EXPECT_EQ(r.firstRecord, 3);
    EXPECT_EQ(r.records, 5);
    EXPECT_FALSE(r.atTopLevel);
    EXPECT_EQ(r.newIds, 0);
    EXPECT_EQ(names(path), (std::vector<std::string>{"[Other]", "o", "[Scripts]", "a", "[Bash]", "b", "c"}));
    EXPECT_TRUE(table.trashEntries().empty());
    // The restored snippet keeps its earlier texts.
    ASSERT_EQ(table.versionsOf(6).size(), 1u);
    EXPECT_EQ(valueToText(table.versionsOf(6)[0].first), "cb");
    EXPECT_THROW(table.putBack(entry), TrashEntryGoneError);
}

TEST_F(History, ATakenIdGetsAFreshOneAndAGoneParentMeansTheTopLevel) {
    openLibrary();
    // Bash (2) under Scripts (1) goes; then Scripts goes; another program
    // files a new category with ID 2.
    removeKept({3, 4, 7}, TrashNote{"Bash", true, 2, 1, "Scripts"});
    const std::int64_t bash = table.trashEntries().at(0).entry;
    removeKept({1, 2}, scriptsNote());
    exec(path, "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (2, 0, 'Taken', '-')");
    const PutBackResult r = table.putBack(bash);
    EXPECT_TRUE(r.atTopLevel);
    EXPECT_EQ(r.newIds, 1);
    const std::vector<Row> rows = readTable(path);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(*rows[3].categoria, "Bash");
    EXPECT_EQ(*rows[3].parentId, 0);
    EXPECT_EQ(*rows[3].id, 4);  // above every ID in the file and in the trash
    EXPECT_EQ(*rows[4].id, 4);  // its snippets follow
    EXPECT_EQ(*rows[5].id, 4);
}

TEST_F(History, ASnippetWhoseCategoryIsGoneStaysInTheTrash) {
    openLibrary();
    removeKept({6}, TrashNote{"o", false, 3, 3, "Other"});
    const std::int64_t entry = table.trashEntries().at(0).entry;
    removeKept({5}, TrashNote{"Other", true, 3, 0, ""});
    EXPECT_THROW(table.putBack(entry), TrashParentGoneError);
    EXPECT_EQ(table.trashEntries().size(), 2u);
    EXPECT_EQ(table.recordCount(), 5);
}

TEST_F(History, OldEntriesGoInsideAWriteAndTheNewestAlwaysStays) {
    openLibrary();
    removeKept({6}, TrashNote{"o", false, 3, 3, "Other"});
    save(2, "x", "y");
    now += 31 * 86400;
    // Opening and reading purge nothing.
    table.reopen();
    EXPECT_EQ(table.trashEntries().size(), 1u);
    EXPECT_EQ(table.versionsOf(2).size(), 1u);
    // The newest of each stays, however old.
    save(3, "", "");
    EXPECT_EQ(table.trashEntries().size(), 1u);
    save(2, "x2", "y");
    EXPECT_EQ(table.versionsOf(2).size(), 1u);
    EXPECT_EQ(valueToText(table.versionsOf(2)[0].first), "x");
    removeKept({4}, TrashNote{"b", false, 2, 2, "Scripts/Bash"});
    ASSERT_EQ(table.trashEntries().size(), 1u);
    EXPECT_EQ(table.trashEntries()[0].what, "b");
}

TEST_F(History, TheSizeBoundDropsTheOldestFirst) {
    openLibrary();
    table.setHistoryBounds(HistoryBounds{30, 0, 5000});
    const std::string big(2000, 'x');
    for (int i = 0; i < 5; ++i) {
        save(2, big + std::to_string(i), "");
        ++now;
    }
    const std::vector<VersionEntry> v = table.versionsOf(2);
    ASSERT_EQ(v.size(), 2u);  // 2 x ~2 kB under 5000 bytes
    EXPECT_EQ(valueToText(v[0].first), big + "3");
    EXPECT_EQ(valueToText(v[1].first), big + "2");
}

// Tables of our names that SQLite says are not ours: the library is read,
// never written, and the refusal names the table.
TEST_F(History, ATableOfOurNameThatIsNotOursIsNeverWrittenInto) {
    const std::string trash =
        "CREATE TABLE korvana_trash (entry INTEGER PRIMARY KEY, removed_at INTEGER NOT NULL, bytes INTEGER NOT NULL, "
        "is_category INTEGER NOT NULL, root_id INTEGER NOT NULL, parent_id INTEGER NOT NULL, snippets INTEGER NOT "
        "NULL, categories INTEGER NOT NULL, what TEXT NOT NULL, parent_path TEXT NOT NULL) ";
    const std::string rest =
        "; CREATE TABLE korvana_trash_rows (entry INTEGER NOT NULL, row_key INTEGER NOT NULL, ID ANY, PARENTID ANY, "
        "CATEGORIA ANY, DESCRICAO ANY, CODIGO ANY, NOTAS ANY) STRICT; CREATE TABLE korvana_versions (version INTEGER "
        "PRIMARY KEY, row_key INTEGER NOT NULL, saved_at INTEGER NOT NULL, kind TEXT NOT NULL, bytes INTEGER NOT "
        "NULL, first ANY, second ANY) STRICT; CREATE TABLE korvana_history_totals (bytes INTEGER NOT NULL) STRICT; "
        "INSERT INTO korvana_history_totals VALUES (0)";
    struct Case {
        const char* what;
        std::string sql;
        const char* named;
    };
    const std::vector<Case> cases{
        {"another program's trash", "CREATE TABLE korvana_trash (id INTEGER PRIMARY KEY, note TEXT)", "korvana_trash"},
        {"same columns, not STRICT", trash + rest, "korvana_trash"},
        {"a column of another type",
         trash + "STRICT" + rest +
             "; ALTER TABLE korvana_versions RENAME TO v0; "
             "CREATE TABLE korvana_versions (version INTEGER PRIMARY "
             "KEY, row_key INTEGER NOT NULL, saved_at INTEGER NOT "
             "NULL, kind TEXT NOT NULL, bytes INTEGER NOT NULL, first "
             "TEXT, second ANY) STRICT",
         "korvana_versions"},
        {"an index", trash + "STRICT" + rest + "; CREATE UNIQUE INDEX u ON korvana_trash_rows (row_key)",
         "korvana_trash_rows"},
        {"a trigger",
         trash + "STRICT" + rest +
             "; CREATE TRIGGER t AFTER INSERT ON korvana_versions BEGIN DELETE FROM snippets; END",
         "korvana_versions"},
        {"a view of the name", "CREATE VIEW KORVANA_TRASH AS SELECT 1 AS entry", "korvana_trash"},
        {"a part of ours only", trash + "STRICT", "korvana_trash_rows"},
        {"totals of two rows", trash + "STRICT" + rest + "; INSERT INTO korvana_history_totals VALUES (0)",
         "korvana_history_totals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const std::string file = d.file("banco.db");
        writeTable(file, {category(1, 0, "A"), snippet(1, "s", "code")});
        exec(file, c.sql);
        const std::string before = fileBytes(file);
        SnippetTable t(file);
        t.open();
        t.goToRecord(2);
        t.edit();
        t.setFieldValue("CODIGO", Value(std::string("changed")));
        try {
            t.post();
            ADD_FAILURE() << "the save went through";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("não foi criada por ele"), std::string::npos) << e.what();
        }
        t.cancel();
        EXPECT_THROW(t.deleteRecord(), StoreError);
        EXPECT_THROW(t.trashEntries(), StoreError);
        t.close();
        EXPECT_EQ(fileBytes(file), before);
    }
}

TEST_F(History, OurOwnTablesAreOursAgainAfterAReopen) {
    openLibrary();
    save(2, "x", "y");
    table.close();
    SnippetTable again(path);
    again.setHistoryClock([this] { return now; });
    again.open();
    again.goToRecord(2);
    again.edit();
    again.setFieldValue("CODIGO", Value(std::string("z")));
    again.post();
    EXPECT_EQ(again.versionsOf(2).size(), 2u);
}

// Another program makes a foreign table after the open: the next write is refused.
TEST_F(History, AForeignTableMadeAfterTheOpenStopsTheNextWrite) {
    openLibrary();
    exec(path, "CREATE TABLE korvana_trash (x)");
    table.goToRecord(2);
    table.edit();
    table.setFieldValue("CODIGO", Value(std::string("changed")));
    EXPECT_THROW(table.post(), StoreError);
    table.cancel();
    EXPECT_EQ(*readTable(path)[1].codigo, "ca");
}

}  // namespace

namespace {

// Tables made in a write that rolled back are gone; what another program
// makes after that is asked about again, whatever the schema's version says.
// The other program's schema changes are counted from 1 to 6, so that one
// of them brings the version to the number the rolled-back write left.
TEST_F(History, AfterARollbackTheTablesAreAskedAboutAgain) {
    for (int changes = 1; changes <= 6; ++changes) {
        SCOPED_TRACE(changes);
        TempDir d;
        const std::string file = d.file("banco.db");
        writeTable(file, {category(1, 0, "A"), snippet(1, "s", "code")});
        SnippetTable t(file);
        t.open();
        {
            SnippetTable::Transaction tx(t);
            t.keepRemovalsInTrash(TrashNote{"s", false, 1, 1, "A"});
            t.deleteRecords({2});
        }  // rolled back
        std::string sql = "CREATE TABLE korvana_trash (x)";
        for (int k = 1; k < changes; ++k) sql += "; CREATE TABLE other" + std::to_string(k) + " (x)";
        exec(file, sql);
        t.goToRecord(2);
        t.edit();
        t.setFieldValue("CODIGO", Value(std::string("changed")));
        try {
            t.post();
            ADD_FAILURE() << "written";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("korvana_trash"), std::string::npos) << e.what();
        }
        t.cancel();
        t.close();
        EXPECT_EQ(*readTable(file)[1].codigo, "code");
    }
}

}  // namespace

namespace {

// A trash another program filled past any bound: the readers give the
// newest entries, and the newest versions up to a total size.
TEST_F(History, TheReadersAreBoundedOnAFileFilledBySomeoneElse) {
    openLibrary();
    save(2, "x", "y");  // our tables, ours by every answer of SQLite
    exec(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10005) "
               "INSERT INTO korvana_trash (removed_at, bytes, is_category, root_id, parent_id, snippets, categories, "
               "what, parent_path) SELECT i, 0, 0, 1, 1, 0, 0, 'w' || i, '' FROM n;"
               "INSERT INTO korvana_versions (row_key, saved_at, kind, bytes, first, second) "
               "SELECT rid, 1, 'texto', 0, zeroblob(30000000), '' FROM snippets, (SELECT 1 UNION ALL SELECT 2 "
               "UNION ALL SELECT 3) WHERE rid = 2");
    const std::vector<TrashEntry> entries = table.trashEntries();
    ASSERT_EQ(entries.size(), std::size_t(store::kMostTrashEntries));
    EXPECT_EQ(entries.front().what, "w10005");
    // 30 MB each: two fit under the bound, the third and the oldest do not.
    EXPECT_EQ(table.versionsOf(2).size(), 2u);
}

}  // namespace
