// The window's day's copy: made through the window's own connection between
// its saves, checked again while the window stays open, and dated by the
// clock that made it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "backup/Backup.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/OtherProgram.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using backup::Date;

// Enough pages that a copy of 64 pages a step takes many steps.
std::vector<Row> bigLibrary() {
    std::vector<Row> rows{category(1, 0, "Base")};
    for (int i = 0; i < 2000; ++i) rows.push_back(snippet(1, 's' + std::to_string(i), std::string(1500, 'x')));
    return rows;
}

std::vector<Value> newSnippet(int n) {
    return {std::int64_t(1),       std::int64_t(0), std::string(), std::string("salvo ") + std::to_string(n),
            std::string("código"), std::monostate{}};
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// A save between two steps of the copy: through the window's connection it
// lands in the copy and never starts it over; through another connection
// (as the copy of old read, on a connection of its own) each save started
// the copy over, and after a few of them the copy held the file's lock.
TEST(WindowCopy, SavesBetweenStepsLandInTheCopyWithoutStartingItOver) {
    struct Case {
        const char* name;
        bool throughTheWindow;
    };
    for (const Case c : {Case{"the window's connection", true}, Case{"a connection of its own", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string lib = dir.file("banco.db");
        writeTable(lib, bigLibrary());
        SnippetTable table(lib);
        table.open();
        sqlite3* own = nullptr;
        ASSERT_EQ(sqlite3_open_v2(lib.c_str(), &own, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3* source = c.throughTheWindow ? table.connectionForBackup() : own;
        backup::IncrementalCopy copy(source, lib, dir.file("copia.db"));
        int saves = 0;
        backup::IncrementalCopy::Progress p;
        while ((p = copy.step(backup::AutomaticBackup::kPagesPerStep)) != backup::IncrementalCopy::Progress::Done) {
            ASSERT_EQ(p, backup::IncrementalCopy::Progress::More);
            ASSERT_LE(copy.restarts(), 20) << "the copy never ends";
            if (saves == 4) {
                for (const std::string& name : namesIn(dir.path()))
                    EXPECT_FALSE(name.ends_with("-journal")) << "the copy in the making keeps its journal in memory";
            }
            if (saves < 8) {
                const auto before = steady_clock::now();
                // The window's own busy timeout is 2 s; a save that had to wait
                // for the copy would fail "database is locked" after it.
                ASSERT_NO_THROW(table.appendRecord(newSnippet(++saves)));
                EXPECT_LT(steady_clock::now() - before, seconds(1));
            }
        }
        sqlite3_close(own);
        EXPECT_EQ(saves, 8);
        if (c.throughTheWindow) {
            EXPECT_EQ(copy.restarts(), 0);
        } else {
            EXPECT_GE(copy.restarts(), 8);
        }
        EXPECT_EQ(copy.complete(false), int(bigLibrary().size()) + 8);
        // One committed state: the library as it stands after the last save.
        EXPECT_EQ(readTable(dir.file("copia.db")).size(), bigLibrary().size() + 8);
        EXPECT_EQ(readTable(dir.file("copia.db")).back().descricao, std::optional<std::string>("salvo 8"));
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"banco.db", "copia.db"}));
    }
}

// Inside a write of the window's, the copy waits its turn instead of
// reading or failing; what the write commits is in the copy.
TEST(WindowCopy, AStepInsideTheWindowsWriteWaitsAndTheCopyHoldsTheCommit) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, bigLibrary());
    SnippetTable table(lib);
    table.open();
    backup::IncrementalCopy copy(table.connectionForBackup(), lib, dir.file("copia.db"));
    ASSERT_EQ(copy.step(8), backup::IncrementalCopy::Progress::More);
    {
        SnippetTable::Transaction write(table);
        table.appendRecord(newSnippet(1));
        EXPECT_EQ(copy.step(8), backup::IncrementalCopy::Progress::Busy);
        write.commit();
    }
    while (copy.step(64) != backup::IncrementalCopy::Progress::Done) {
    }
    EXPECT_EQ(copy.complete(false), int(bigLibrary().size()) + 1);
    EXPECT_EQ(readTable(dir.file("copia.db")).back().descricao, std::optional<std::string>("salvo 1"));
}

// Another program inside a write: the window's copy does not wait on the
// window's thread for the lock (the window's busy timeout is 2 s), and ends
// once the lock is free.
TEST(WindowCopy, AnotherProgramsLockNeverHoldsTheWindowsThread) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, bigLibrary());
    SnippetTable table(lib);
    table.open();
    backup::IncrementalCopy copy(table.connectionForBackup(), lib, dir.file("copia.db"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(lib.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto before = steady_clock::now();
    EXPECT_EQ(copy.step(64, false), backup::IncrementalCopy::Progress::Busy);
    EXPECT_LT(steady_clock::now() - before, milliseconds(1500));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(table.connectionForBackup(), "PRAGMA busy_timeout", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2000) << "the window's own timeout is back";
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    while (copy.step(64, false) != backup::IncrementalCopy::Progress::Done) {
    }
    EXPECT_EQ(copy.complete(false), int(bigLibrary().size()));
}

struct Window {
    TempDir dir;
    std::string lib = dir.file("Korvana/banco.db");
    fs::path root = dir.path() / "backups";
    SnippetTable table{lib};
    backup::AutomaticBackup backup{root};
    Window(const std::vector<Row>& rows = bigLibrary()) {
        fs::create_directories(dir.path() / "Korvana");
        writeTable(lib, rows);
        table.open();
    }
    fs::path folder() const { return root / backup::backupFolderName(lib); }
    std::set<std::string> copies() const {
        std::set<std::string> names;
        for (const auto& c : backup::listCopies(folder())) names.insert(c.file.filename().string());
        return names;
    }
};

// The window saves between every turn of the copy: every save goes through,
// and the copy ends as one committed state holding them all.
TEST(WindowCopy, TheDailyCopyEndsWhileTheUserKeepsSaving) {
    Window w;
    int saves = 0;
    while (true) {
        w.backup.advance(w.table, day(2026, 12, 1));
        if (!w.backup.busy()) break;
        if (saves < 200)
            ASSERT_NO_THROW(w.table.appendRecord(newSnippet(++saves)));
        else
            std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_EQ(w.copies(), (std::set<std::string>{"2026-12-01.db"}));
    const std::vector<Row> copy = readTable((w.folder() / "2026-12-01.db").string());
    // Saved until the last page was copied; the copy is the library then.
    EXPECT_GT(saves, 10);
    ASSERT_GE(copy.size(), bigLibrary().size() + 10);
    for (std::size_t i = bigLibrary().size(); i < copy.size(); ++i)
        EXPECT_EQ(copy[i].descricao,
                  std::optional<std::string>("salvo " + std::to_string(i - bigLibrary().size() + 1)));
    EXPECT_FALSE(backup::lastFailure(w.folder()).has_value());
}

// A window open for days: each day's check makes that day's copy, and a
// turn with nothing to do asks again within the hour.
TEST(WindowCopy, AWindowOpenForDaysMakesEachDaysCopy) {
    Window w({category(1, 0, "C"), snippet(1, "s", std::string("x"))});
    w.backup.runToEnd(w.table, day(2026, 12, 1));
    const milliseconds next = w.backup.advance(w.table, day(2026, 12, 1));
    EXPECT_FALSE(w.backup.busy());
    EXPECT_GT(next, milliseconds(0));
    EXPECT_LE(next, hours(1));
    w.table.appendRecord(newSnippet(1));
    w.backup.runToEnd(w.table, day(2026, 12, 2));
    w.backup.runToEnd(w.table, day(2026, 12, 3));
    EXPECT_EQ(w.copies(), (std::set<std::string>{"2026-12-01.db", "2026-12-02.db", "2026-12-03.db"}));
    EXPECT_EQ(readTable((w.folder() / "2026-12-01.db").string()).size(), 2u);
    EXPECT_EQ(readTable((w.folder() / "2026-12-02.db").string()).size(), 3u);
}

// The table closed and opened again during the copy (a refresh): the copy
// starts over on the new connection and ends; the old one is let go.
TEST(WindowCopy, ATableOpenedAgainDuringTheCopyGetsItsCopy) {
    Window w;
    for (int turn = 0; turn < 5; ++turn) w.backup.advance(w.table, day(2026, 12, 1));
    ASSERT_TRUE(w.backup.busy());
    w.table.close();
    w.backup.advance(w.table, day(2026, 12, 1));
    EXPECT_FALSE(w.backup.busy());
    w.table.open();
    w.table.appendRecord(newSnippet(1));
    w.backup.runToEnd(w.table, day(2026, 12, 1));
    ASSERT_EQ(w.copies(), (std::set<std::string>{"2026-12-01.db"}));
    EXPECT_EQ(readTable((w.folder() / "2026-12-01.db").string()).size(), bigLibrary().size() + 1);
    for (const std::string& name : namesIn(w.folder())) EXPECT_NE(name[0], '.') << name;
}

// Copies dated after today were made before the clock was set back: today's
// copy is still made and kept, and they are kept as well.
TEST(WindowCopy, CopiesFromTheFutureNeitherCountAsTodaysNorPushItOut) {
    Window w({category(1, 0, "C")});
    for (Date d = day(2027, 1, 1); d <= day(2027, 1, 10); d += days(1)) w.backup.runToEnd(w.table, d);
    // The seven newest days and the newest of the week before (Sunday 3 January).
    ASSERT_EQ(w.copies().size(), 8u);
    // The clock goes back to 20 December.
    w.backup.runToEnd(w.table, day(2026, 12, 20));
    std::set<std::string> copies = w.copies();
    EXPECT_TRUE(copies.contains("2026-12-20.db"));
    EXPECT_TRUE(copies.contains("2027-01-10.db"));
    EXPECT_EQ(copies.size(), 9u);
    // The next day the clock's own copies build up again.
    w.backup.runToEnd(w.table, day(2026, 12, 21));
    EXPECT_TRUE(w.copies().contains("2026-12-20.db"));
    EXPECT_TRUE(w.copies().contains("2026-12-21.db"));

    EXPECT_EQ(backup::copiesToKeep({day(2027, 1, 5), day(2026, 12, 20)}, day(2026, 12, 20)),
              (std::vector<Date>{day(2026, 12, 20), day(2027, 1, 5)}));
}

// Reported as what it is, never as "today's".
TEST(WindowCopy, ACopyFromTheFutureIsReportedAsSuch) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "C")});
    const fs::path root = fs::path(dataHome()) / "korvana" / "backups";
    const Date later = backup::today() + days(3);
    ASSERT_EQ(backup::dailyBackup(lib, root, later).kind, backup::DailyResult::Made);
    for (const char* command : {"backups", "check"}) {
        const CommandResult r = korvanaDb({command, lib});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(backup::dateText(later)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("com data futura"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("feita hoje"), std::string::npos) << r.out;
    }
    fs::remove_all(root / backup::backupFolderName(lib));
}

}  // namespace
}  // namespace korvana::testing
