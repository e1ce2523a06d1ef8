// Deleting many records at once and grouping writes: all or nothing, in the
// file and in the table's record numbers, also when a write fails midway.
#include <gtest/gtest.h>

#include "store/SnippetTable.h"
#include "store/TableFixture.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Writes small tables through the fixture, changes them through `SnippetTable`, then compares two
// views of the result. One view is the rows read back from the file on a connection of its own;
// the other is the rows reached by record number through the open table. Failures come from a
// second connection, which either adds triggers to the file or holds its write lock. The table
// must be written before either is done, and cursor checks must come before the walk by number,
// which moves the cursor.
std::vector<Row> numbered(int n) {
    std::vector<Row> rows;
    // Row i is named after its starting record number: `numbered(3)` gives r1, r2, r3 with codes
    // c1, c2, c3, so a surviving name tells which number it had.
    for (int i = 1; i <= n; ++i) rows.push_back(snippet(1, "r" + std::to_string(i), "c" + std::to_string(i)));
    return rows;
}

// Reads on its own connection, so changes in a transaction still open on the table do not show. A
// row with no DESCRICAO appears as "<null>", distinct from an empty name.
std::vector<std::string> namesInFile(const std::string& path) {
    std::vector<std::string> names;
    for (const Row& r : readTable(path)) names.push_back(r.descricao.value_or("<null>"));
    return names;
}

// Record numbers start at 1. The walk leaves the cursor on the last record, so check `recNo()` and
// `eof()` before calling this.
std::vector<std::string> namesByNumber(SnippetTable& t) {
    std::vector<std::string> names;
    for (int n = 1; n <= t.recordCount(); ++n) {
        t.goToRecord(n);
        names.push_back(t.textField("DESCRICAO"));
    }
    return names;
}

// A second connection to the file, as another program would hold it.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open");
    }
    ~OtherProgram() { sqlite3_close(db_); }
    void exec(const char* sql) {
        // `sqlite3_exec` runs every statement in the string, which lets `guardRecords` create both
        // triggers in one call.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

class Writes : public TableFixture {
protected:
    // Makes every write touching a record named "guarded" fail, as a full
    // disk or a broken file would, after earlier writes succeeded.
    void guardRecords() {
        // The triggers are stored in the file, so they also bind the table's own connection; the
        // temporary closes at the end of the statement. ABORT undoes only the failing statement
        // and keeps the transaction's earlier ones, so undoing those is left to the table. The
        // test is on the old name, so renaming a guarded record fails too.
        OtherProgram(path).exec("CREATE TRIGGER no_delete BEFORE DELETE ON snippets WHEN old.DESCRICAO = 'guarded' "
                                "BEGIN SELECT RAISE(ABORT, 'guarded record'); END;"
                                "CREATE TRIGGER no_update BEFORE UPDATE ON snippets WHEN old.DESCRICAO = 'guarded' "
                                "BEGIN SELECT RAISE(ABORT, 'guarded record'); END;");
    }
};

TEST_F(Writes, DeleteRecordsRemovesTheGivenNumbersInAnyOrder) {
    openWith(numbered(6));
    // The numbers count as they stood before the call: 2, 3 and 5 go, the repeated 5 counts once,
    // and r1, r4, r6 stay. Were they renumbered after each deletion, removing 2 first would make 3
    // mean r4.
    table.deleteRecords({5, 2, 5, 3});
    EXPECT_EQ(table.recordCount(), 3);
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 3);
    EXPECT_EQ(namesByNumber(table), (std::vector<std::string>{"r1", "r4", "r6"}));
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"r1", "r4", "r6"}));
}

TEST_F(Writes, DeleteRecordsCanEmptyTheTable) {
    openWith(numbered(3));
    table.deleteRecords({1, 2, 3});
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_TRUE(table.eof());
    EXPECT_TRUE(readTable(path).empty());
}

TEST_F(Writes, DeleteRecordsRefusesANumberOutOfRangeBeforeDeletingAnything) {
    openWith(numbered(3));
    for (int bad : {0, 4, -1}) {
        // The valid 1 comes first, so deleting while still checking would leave two records.
        EXPECT_THROW(table.deleteRecords({1, bad}), StoreError);
        EXPECT_EQ(table.recordCount(), 3);
    }
    EXPECT_EQ(readTable(path).size(), 3u);
}

TEST_F(Writes, DeleteRecordsFailingMidwayDeletesNothing) {
    // The guarded record has neighbours on both sides, so some other record is deleted before the
    // failure whether the table works upwards or downwards.
    openWith({snippet(1, "r1"), snippet(1, "r2"), snippet(1, "guarded"), snippet(1, "r4")});
    guardRecords();
    try {
        table.deleteRecords({1, 2, 3, 4});
        FAIL() << "no error";
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "guarded record");
    }
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"r1", "r2", "guarded", "r4"}));
    EXPECT_EQ(namesByNumber(table), namesInFile(path));
    // Still usable afterwards.
    table.deleteRecords({2});
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"r1", "guarded", "r4"}));
}

TEST_F(Writes, CommittedChangesReachTheFile) {
    openWith(numbered(2));
    {
        SnippetTable::Transaction t(table);
        table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r3")});
        // Deleting r1 moves r2 to number 1 and the appended r3 to number 2.
        table.goToRecord(1);
        table.deleteRecord();
        t.commit();
    }
    // Reopening makes the check depend on what the file holds, not on numbers kept from before.
    table.close();
    table.open();
    EXPECT_EQ(namesByNumber(table), (std::vector<std::string>{"r2", "r3"}));
}

TEST_F(Writes, RollbackPutsBackTheFileTheNumbersAndTheCursor) {
    openWith(numbered(4));
    // Puts the cursor on a record that is neither first nor last, so its return to 3 after the
    // rollback is telling.
    table.goToRecord(3);
    table.beginTransaction();
    table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r5")});
    table.goToRecord(2);
    table.edit();
    table.setFieldValue("CODIGO", std::string("changed"));
    table.post();
    // The cursor is still on record 2 after the post, so r2 goes, and then r1 as number 1. From
    // four records, one appended and two deleted leave 3.
    table.deleteRecord();
    table.deleteRecords({1});
    EXPECT_EQ(table.recordCount(), 3);
    table.rollback();

    EXPECT_EQ(table.recordCount(), 4);
    EXPECT_EQ(table.recNo(), 3);
    EXPECT_FALSE(table.eof());
    auto rows = readTable(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(*rows[1].codigo, "c2");
    EXPECT_EQ(namesByNumber(table), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    // The table goes on working with the restored numbers.
    table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r5")});
    // Four restored records plus one: the new record is number 5 and the cursor stands on it.
    EXPECT_EQ(table.recNo(), 5);
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5"}));
}

TEST_F(Writes, AFailureMidwayInATransactionLeavesEverythingAsBefore) {
    openWith({snippet(1, "r1"), snippet(1, "guarded"), snippet(1, "r3")});
    guardRecords();
    const auto before = readTable(path);
    {
        SnippetTable::Transaction t(table);
        table.appendRecord({std::int64_t(2), std::int64_t(0), std::string("N"), std::string("-")});
        table.goToRecord(1);
        table.deleteRecord();
        table.goToRecord(1);  // "guarded", now first
        table.edit();
        table.setFieldValue("DESCRICAO", std::string("renamed"));
        EXPECT_THROW(table.post(), StoreError);
        // The failed post keeps the edit for another try; the transaction goes back.
    }
    // One append and one delete also give 3, so the count alone cannot show the rollback; the
    // names below do.
    EXPECT_EQ(table.recordCount(), 3);
    EXPECT_EQ(namesByNumber(table), (std::vector<std::string>{"r1", "guarded", "r3"}));
    auto after = readTable(path);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].descricao, before[i].descricao);
}

TEST_F(Writes, ClosingDuringATransactionDiscardsIt) {
    openWith(numbered(2));
    table.beginTransaction();
    table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r3")});
    // Closes with the transaction still open and no call to `commit()` or `rollback()`.
    table.close();
    EXPECT_EQ(readTable(path).size(), 2u);
    table.open();
    EXPECT_EQ(table.recordCount(), 2);
}

TEST_F(Writes, TransactionMisuseIsRefused) {
    openWith(numbered(1));
    EXPECT_THROW(table.commit(), StoreError);
    table.rollback();  // nothing open: nothing to do
    table.beginTransaction();
    EXPECT_THROW(table.beginTransaction(), StoreError);
    // The refused second begin must leave the first transaction open, or this commit would throw
    // as the one at the top does.
    table.commit();
    EXPECT_EQ(table.recordCount(), 1);
}

TEST_F(Writes, AWriteLockedByAnotherProgramFailsWithSQLitesMessageAndChangesNothing) {
    openWith(numbered(2));
    {
        OtherProgram other(path);
        // Takes the write lock at once without changing anything, so the table's append is what
        // meets the lock.
        other.exec("BEGIN IMMEDIATE");
        try {
            table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r3")});
            FAIL() << "no error";
        } catch (const StoreError& e) {
            // The message names the file and ends, after a blank line, with SQLite's own text.
            EXPECT_EQ(std::string(e.what()), "A biblioteca \"" + path +
                                                 "\" está bloqueada por outro programa. Espere o outro programa "
                                                 "terminar (ou feche-o) e tente de novo.\n\ndatabase is locked");
        }
        EXPECT_EQ(table.recordCount(), 2);
        // Releases the lock, so the same append succeeds below.
        other.exec("ROLLBACK");
    }
    table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r3")});
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"r1", "r2", "r3"}));
}

}  // namespace
