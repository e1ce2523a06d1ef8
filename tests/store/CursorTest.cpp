// Positional access: first, next, the end flag, moveBy, record numbers,
// append and delete, and the closed table.
#include <gtest/gtest.h>

#include <functional>

#include "store/SnippetTable.h"
#include "store/TableFixture.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// n snippet records named "r1" .. "rn".
std::vector<Row> numbered(int n) {
    // All rows share ID 1, so only the name in DESCRICAO tells the records apart.
    std::vector<Row> rows;
    for (int i = 1; i <= n; ++i) rows.push_back(snippet(1, "r" + std::to_string(i)));
    return rows;
}

// The tests look at the records from two sides: current() reads through the table under test,
// namesInFile() reads the file by its path. A list of records that drifts from what is stored
// shows up as a difference between the two.
class Cursor : public TableFixture {
protected:
    std::string current() { return table.textField("DESCRICAO"); }
    std::vector<std::string> namesInFile() {
        std::vector<std::string> names;
        // A record without a name stays visible in the comparison instead of an empty optional
        // being read.
        for (const Row& r : readTable(path)) names.push_back(r.descricao.value_or("<null>"));
        return names;
    }
};

TEST_F(Cursor, EmptyTableHasNoRecordsAndIsAtTheEndAtOnce) {
    openWith({});
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_TRUE(table.eof());
    table.first();
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 0);
    // With no record to move to, both moves must return quietly and leave the flag raised.
    table.next();
    table.moveBy(3);
    EXPECT_TRUE(table.eof());
    // No record: the long fields still read as empty text, the others as no value.
    EXPECT_EQ(table.fieldValue("CODIGO"), Value(std::string()));
    EXPECT_TRUE(isNull(table.fieldValue("ID")));
    // Moves are harmless on an empty table, but an operation that needs a current record has to
    // fail.
    EXPECT_THROW(table.deleteRecord(), StoreError);
    EXPECT_THROW(table.edit(), StoreError);
}

TEST_F(Cursor, OpenStandsOnTheFirstRecord) {
    openWith(numbered(3));
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_FALSE(table.eof());
    EXPECT_EQ(current(), "r1");
}

// The flag reports a move that found no record, not the position. Landing on r3 leaves it clear;
// only the next call, which would need a fourth record, raises it, and record 3 stays current and
// readable.
TEST_F(Cursor, NextOnTheLastRecordSetsTheFlagAndStays) {
    openWith(numbered(3));
    table.first();
    table.next();
    table.next();
    EXPECT_EQ(table.recNo(), 3);
    EXPECT_FALSE(table.eof());
    table.next();
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 3);
    EXPECT_EQ(current(), "r3");
    table.first();
    EXPECT_FALSE(table.eof());
    EXPECT_EQ(current(), "r1");
}

TEST_F(Cursor, WalkWithFirstNextEofVisitsEveryRecordInOrder) {
    openWith(numbered(4));
    std::vector<std::string> seen;
    // This loop relies on the flag coming one step late: if it were raised on landing on r4, the
    // walk would end before r4 was seen.
    for (table.first(); !table.eof(); table.next()) seen.push_back(current());
    EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
}

TEST_F(Cursor, MoveByFromTheFirstRecord) {
    struct Case {
        int k, recNo;
        bool eof;
    };
    // From record 1 the target is 1 + k. With k = 4 that is 5, the last record, and the flag stays
    // clear; with k = 5 it is 6, so the cursor stops on 5 and the flag is raised. A k of 100 ends
    // the same way.
    const Case cases[] = {{0, 1, false}, {2, 3, false}, {4, 5, false}, {5, 5, true}, {100, 5, true}};
    openWith(numbered(5));
    for (const Case& c : cases) {
        SCOPED_TRACE("moveBy " + std::to_string(c.k));
        // The cases share one table, so each starts by resetting both the position and the flag
        // left by the one before.
        table.first();
        table.moveBy(c.k);
        EXPECT_EQ(table.recNo(), c.recNo);
        EXPECT_EQ(table.eof(), c.eof);
        EXPECT_EQ(current(), "r" + std::to_string(c.recNo));
    }
}

TEST_F(Cursor, MoveByZeroKeepsTheEndFlag) {
    openWith(numbered(2));
    table.first();
    table.moveBy(5);
    // A move by zero goes nowhere, so it must not clear the flag that the overshooting move
    // raised.
    table.moveBy(0);
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 2);
}

TEST_F(Cursor, GoToRecordReachesEveryRecordNumber) {
    openWith(numbered(5));
    // The order jumps backwards as well as forwards, so the result cannot depend on where the
    // cursor stood.
    for (int n : {3, 1, 5, 2, 4}) {
        table.goToRecord(n);
        EXPECT_EQ(table.recNo(), n);
        EXPECT_FALSE(table.eof());
        EXPECT_EQ(current(), "r" + std::to_string(n));
    }
    table.goToRecord(6);  // first, then moveBy 5: stops on the last
    EXPECT_EQ(table.recNo(), 5);
    EXPECT_TRUE(table.eof());
}

TEST_F(Cursor, AppendPutsTheRecordLastAndKeepsEveryNumber) {
    openWith(numbered(5));
    // Starting in the middle shows that the new record goes to the end and not next to the current
    // one, and that the cursor follows it there.
    table.goToRecord(2);
    // The values go by position: ID, PARENTID, CATEGORIA, DESCRICAO, then the two long fields. A
    // monostate stands for no value.
    table.appendRecord(
        {std::int64_t(1), std::int64_t(0), std::string(), std::string("r6"), std::monostate{}, std::monostate{}});
    EXPECT_EQ(table.recordCount(), 6);
    EXPECT_EQ(table.recNo(), 6);
    EXPECT_FALSE(table.eof());
    EXPECT_EQ(current(), "r6");
    for (int n = 1; n <= 6; ++n) {
        table.goToRecord(n);
        EXPECT_EQ(current(), "r" + std::to_string(n));
    }
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "r6"}));
}

TEST_F(Cursor, AppendToAnEmptyTable) {
    openWith({});
    table.appendRecord(
        {std::int64_t(1), std::int64_t(0), std::string("C"), std::string("-"), std::monostate{}, std::monostate{}});
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_FALSE(table.eof());
}

// The record behind the deleted one takes over its number and becomes current: deleting 3 of 5
// leaves r4 current as number 3. Deleting the last has no follower, so the cursor steps back to r4
// as number 4 with the flag clear. Deleting the only record gives number 0 and the flag raised.
TEST_F(Cursor, DeleteClosesTheGapAndLeavesTheRightRecordCurrent) {
    struct Case {
        int count, deleted;
        std::string current;  // "" when the table became empty
        int recNo;
        bool eof;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {5, 3, "r4", 3, false, {"r1", "r2", "r4", "r5"}},
        {5, 5, "r4", 4, false, {"r1", "r2", "r3", "r4"}},
        {5, 1, "r2", 1, false, {"r2", "r3", "r4", "r5"}},
        {1, 1, "", 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("delete " + std::to_string(c.deleted) + " of " + std::to_string(c.count));
        // Each case changes its file, so each gets a directory and a table of its own.
        TempDir d;
        SnippetTable t(d.file("banco.db"));
        writeTable(t.path(), numbered(c.count));
        t.open();
        t.goToRecord(c.deleted);
        t.deleteRecord();
        EXPECT_EQ(t.recordCount(), c.count - 1);
        EXPECT_EQ(t.recNo(), c.recNo);
        EXPECT_EQ(t.eof(), c.eof);
        // An empty expected name means that no record is left to read.
        if (!c.current.empty()) {
            EXPECT_EQ(t.textField("DESCRICAO"), c.current);
        }
        // Records behind the deleted one moved one place forward.
        std::vector<std::string> byNumber;
        for (int n = 1; n <= t.recordCount(); ++n) {
            t.goToRecord(n);
            byNumber.push_back(t.textField("DESCRICAO"));
        }
        EXPECT_EQ(byNumber, c.left);
        std::vector<std::string> inFile;
        for (const Row& r : readTable(t.path())) inFile.push_back(*r.descricao);
        EXPECT_EQ(inFile, c.left);
    }
}

TEST_F(Cursor, DeletesAndAppendsMixedKeepNumbersInStep) {
    openWith(numbered(4));
    table.goToRecord(2);
    // The list is now r1, r3, r4, so the append gets number 4, loses it again in the next delete,
    // and r6 takes the same number. A stale entry would show as r5 in the walk below.
    table.deleteRecord();
    table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r5")});
    table.goToRecord(4);
    table.deleteRecord();  // the one just appended
    table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("r6")});
    std::vector<std::string> byNumber;
    for (table.first(); !table.eof(); table.next()) byNumber.push_back(current());
    EXPECT_EQ(byNumber, (std::vector<std::string>{"r1", "r3", "r4", "r6"}));
    EXPECT_EQ(namesInFile(), byNumber);
}

TEST_F(Cursor, OpeningAnOpenTableDoesNothingAndClosingTwiceIsHarmless) {
    openWith(numbered(3));
    table.goToRecord(3);
    // A second open that really opened would put the cursor back on record 1.
    table.open();
    EXPECT_TRUE(table.active());
    EXPECT_EQ(table.recNo(), 3);
    table.close();
    table.close();
    EXPECT_FALSE(table.active());
}

TEST_F(Cursor, ReopeningReadsTheFileAfresh) {
    openWith(numbered(2));
    table.close();
    {
        // Another program appends a record while the table is closed.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "INSERT INTO snippets (ID, DESCRICAO) VALUES (9, 'outside')", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    table.open();
    EXPECT_EQ(table.recordCount(), 3);
    // The new row has ID 9 but is record 3: numbers follow the order of the records, not their
    // identifiers.
    table.goToRecord(3);
    EXPECT_EQ(current(), "outside");
}

TEST(ClosedTable, EveryOperationRaisesTheClosedError) {
    TempDir dir;
    SnippetTable table(dir.file("banco.db"));
    writeTable(table.path(), numbered(2));
    // Some of these calls, such as post without an edit, would fail on an open table too. The
    // exact message compared below proves that the closed state is what refuses them.
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"recordCount", [&] { table.recordCount(); }},
        {"first", [&] { table.first(); }},
        {"next", [&] { table.next(); }},
        {"eof", [&] { table.eof(); }},
        {"moveBy", [&] { table.moveBy(1); }},
        {"recNo", [&] { table.recNo(); }},
        {"goToRecord", [&] { table.goToRecord(1); }},
        {"fieldValue", [&] { table.fieldValue("ID"); }},
        {"intField", [&] { table.intField("ID"); }},
        {"textField", [&] { table.textField("CODIGO"); }},
        {"edit", [&] { table.edit(); }},
        {"setFieldValue", [&] { table.setFieldValue("ID", std::int64_t(1)); }},
        {"post", [&] { table.post(); }},
        {"appendRecord", [&] { table.appendRecord({std::int64_t(1)}); }},
        {"deleteRecord", [&] { table.deleteRecord(); }},
        {"deleteRecords", [&] { table.deleteRecords({1}); }},
        {"readShortFields", [&] { table.readShortFields(); }},
        {"codigoOf", [&] { table.codigoOf(1); }},
        {"beginTransaction", [&] { table.beginTransaction(); }},
        {"commit", [&] { table.commit(); }},
    };
    for (int round = 0; round < 2; ++round) {  // never opened, then opened and closed
        for (const auto& [name, op] : ops) {
            SCOPED_TRACE(name);
            try {
                op();
                ADD_FAILURE() << "no error";
            } catch (const StoreError& e) {
                EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
            }
        }
        table.open();
        table.close();
    }
    // The refused appends and deletes left both rows in the file.
    EXPECT_EQ(readTable(table.path()).size(), 2u);
}

}  // namespace
