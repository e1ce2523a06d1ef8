/*
 * Checks that copying a library gives one complete, consistent database or nothing, and that daily
 * backups keep the right copies. The tests work at three levels: copyLibrary for a single copy,
 * dailyBackup with a chosen date for retention and failure records, and AutomaticBackup driven by
 * an open SnippetTable. Calendar ties a library to the backup folder derived from its path, so a
 * loop over dates can stand for weeks of use. Many expectations compare a whole set of file names,
 * which catches leftovers as well as absences. The last two tests write below dataHome() instead
 * of a TempDir, so they remove their folder themselves.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/OtherProgram.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using backup::Date;

// Lists one level only, subfolders included, and throws when the folder does not exist.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::vector<Row> smallLibrary() {
    return {category(1, 0, "C++"), snippet(1, "Olá", std::string("int main() {}\r\n")), category(2, 1, "Strings")};
}

// A second program that commits in a loop while the copy runs: each commit
// adds ten records carrying the commit's number, so a consistent state holds
// whole groups 1..n and nothing else.
TEST(Backup, CopyMadeWhileAnotherConnectionCommitsIsOneCommittedState) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    {
        std::vector<Row> rows{category(1, 0, "Base")};
        // Enough pages that the copy takes many steps.
        for (int i = 0; i < 3000; ++i) rows.push_back(snippet(1, 's' + std::to_string(i), std::string(1500, 'x')));
        writeTable(lib, rows);
    }
    std::atomic<bool> done{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open(lib.c_str(), &db);
        // A commit that meets a lock held by the copy waits up to five seconds before it fails.
        sqlite3_busy_timeout(db, 5000);
        for (int n = 1; !done; ++n) {
            // The write lock is taken at BEGIN, and the ten inserts become visible together or not
            // at all.
            std::string sql = "BEGIN IMMEDIATE;";
            for (int k = 0; k < 10; ++k)
                sql += "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO) VALUES (1, 0, '', 'g', "
                       "'" +
                       std::to_string(n) + "');";
            sql += "COMMIT;";
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                // sqlite3_exec stops at the first failing statement, which can leave the
                // transaction open, and the next BEGIN would then be refused. If BEGIN itself
                // failed, this ROLLBACK fails too and its result is ignored.
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                // Cancels the loop's ++n so the same number is tried again: a failure at 4 goes to
                // 3 and back to 4. Without it the groups would have a gap that the checks below
                // would blame on the copy.
                --n;
                continue;
            }
            commits = n;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sqlite3_close(db);
    });
    // Stops the writer on every way out of the test, since destroying a thread that is still
    // joinable ends the program. The flag must be set before join, or the writer's loop would not
    // finish. now() can run twice: joinable() is false the second time.
    struct Join {
        std::atomic<bool>& done;
        std::thread& t;
        void now() {
            done = true;
            if (t.joinable()) t.join();
        }
        ~Join() { now(); }
    } join{done, writer};
    while (commits < 3) std::this_thread::yield();
    const std::string copy = dir.file("copia.db");
    const int records = backup::copyLibrary(lib, copy);
    // Read before the writer is stopped, so commits made after this point do not loosen the upper
    // bound on n.
    const int committedAfter = commits;
    join.now();

    sqlite3* db = nullptr;
    // Read-only and without the create flag: a missing copy fails here instead of turning into a
    // new empty database.
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    std::map<int, int> groups;
    sqlite3_prepare_v2(db, "SELECT CODIGO, count(*) FROM snippets WHERE DESCRICAO = 'g' GROUP BY CODIGO", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        groups[std::stoi(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))] = sqlite3_column_int(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_FALSE(groups.empty());
    // The map is ordered, so its last key is the newest commit in the copy. Distinct keys that
    // start at 1 and number exactly n leave no gap: keys 1, 2 and 4 would give a size of 3 against
    // n = 4.
    const int n = groups.rbegin()->first;
    EXPECT_EQ(int(groups.size()), n) << "groups 1.." << n << " with none missing";
    EXPECT_EQ(groups.begin()->first, 1);
    for (const auto& [g, count] : groups) EXPECT_EQ(count, 10) << "commit " << g << " copied in part";
    // The copy began only after three commits had been counted, so it must hold at least those.
    EXPECT_GE(n, 3);
    EXPECT_LE(n, committedAfter);
    // 3000 snippets and one category, plus ten records for each commit copied.
    EXPECT_EQ(records, 3001 + 10 * n);
    // Korvana opens it as a library.
    SnippetTable table(copy);
    EXPECT_NO_THROW(table.open());
    EXPECT_EQ(table.recordCount(), records);
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"banco.db", "copia.db"}));
}

// Three refusals: a target that already exists, a source that is not a database, and a valid
// SQLite database without the snippets table. The final listing has no nova.db, so neither bad
// source left a target behind.
TEST(Backup, RefusesAnExistingTargetAndANonLibraryLeavingNothing) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, smallLibrary());
    writeBytes(dir.file("ja.db"), "mine");
    EXPECT_THROW(backup::copyLibrary(lib, dir.file("ja.db")), backup::BackupError);
    EXPECT_EQ(bytesOf(dir.file("ja.db")), "mine");

    writeBytes(dir.file("texto.db"), std::string(4096, 'z'));
    EXPECT_THROW(backup::copyLibrary(dir.file("texto.db"), dir.file("nova.db")), backup::BackupError);
    {
        sqlite3* other = nullptr;
        sqlite3_open(dir.file("outro.db").c_str(), &other);
        sqlite3_exec(other, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    EXPECT_THROW(backup::copyLibrary(dir.file("outro.db"), dir.file("nova.db")), backup::BackupError);
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"banco.db", "ja.db", "texto.db", "outro.db"}));
}

TEST(Backup, AStoppedCopyLeavesNoFile) {
    TempDir dir;
    writeTable(dir.file("banco.db"), smallLibrary());
    // Already set before the call, so the copy is stopped from the outset. A stop is reported as a
    // BackupError, not as a normal return.
    std::atomic<bool> stop{true};
    EXPECT_THROW(backup::copyLibrary(dir.file("banco.db"), dir.file("c.db"), false, &stop), backup::BackupError);
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"banco.db"}));
}

TEST(Backup, FolderNamesTellLibrariesApartAndReadably) {
    TempDir dir;
    fs::create_directories(dir.path() / "Korvana");
    fs::create_directories(dir.path() / "outra" / "Korvana");
    const std::string a = backup::backupFolderName(dir.path() / "Korvana" / "banco.db");
    const std::string b = backup::backupFolderName(dir.path() / "outra" / "Korvana" / "banco.db");
    const std::string c = backup::backupFolderName(dir.path() / "Korvana" / "trabalho.db");
    // rfind with position 0 matches only at the start, so this is a prefix test. For banco.db the
    // readable part is just the parent folder's name; another file name, such as trabalho, is
    // added after it.
    EXPECT_EQ(a.rfind("Korvana-", 0), 0u) << a;
    EXPECT_EQ(b.rfind("Korvana-", 0), 0u) << b;
    EXPECT_EQ(c.rfind("Korvana-trabalho-", 0), 0u) << c;
    // Both names start with Korvana-, so the difference has to come from what follows the prefix.
    EXPECT_NE(a, b);
    // The same library reached another way is the same folder.
    EXPECT_EQ(a, backup::backupFolderName(dir.path() / "outra" / ".." / "Korvana" / "banco.db"));
    // This folder is never created: a name can be made from the path alone. The tab and the
    // leading dot must not reach the result.
    const std::string odd = backup::backupFolderName(dir.path() / ".a\tb" / "banco.db");
    EXPECT_EQ(odd.find('\t'), std::string::npos);
    EXPECT_NE(odd[0], '.');
}

// A library with its own backup root, both inside one temporary folder. dir must stay the first
// member, because lib and root are initialised from it.
struct Calendar {
    TempDir dir;
    std::string lib = dir.file("Korvana/banco.db");
    fs::path root = dir.path() / "backups";
    Calendar() {
        fs::create_directories(dir.path() / "Korvana");
        writeTable(lib, smallLibrary());
    }
    fs::path folder() const { return root / backup::backupFolderName(lib); }
    // Holds only what listCopies recognises as a copy; tests that care about other files list the
    // folder with fileNames.
    std::set<std::string> copies() const {
        std::set<std::string> names;
        for (const auto& c : backup::listCopies(folder())) names.insert(c.file.filename().string());
        return names;
    }
    // Stands for one opening of the library on day d. AlreadyToday passes as well as a new copy. A
    // failed ASSERT leaves only this function, so the calling loop goes on to the next day.
    void open(Date d) {
        const auto r = backup::dailyBackup(lib, root, d);
        ASSERT_NE(r.kind, backup::DailyResult::Failed) << r.error;
    }
};

// Every day from Monday 2 November to Sunday 20 December.
TEST(Retention, DailyUseKeepsSevenDaysAndFourWeeks) {
    Calendar cal;
    for (Date d = day(2026, 11, 2); d <= day(2026, 12, 20); d += days(1)) cal.open(d);
    // The seven newest are 14 to 20 December. The newest of the last four weeks are 29 November
    // and 6, 13 and 20 December; the 20th is in both groups, so ten copies remain.
    EXPECT_EQ(cal.copies(), (std::set<std::string>{"2026-11-29.db", "2026-12-06.db", "2026-12-13.db", "2026-12-14.db",
                                                   "2026-12-15.db", "2026-12-16.db", "2026-12-17.db", "2026-12-18.db",
                                                   "2026-12-19.db", "2026-12-20.db"}));
}

// Weekdays only, up to Friday 18 December.
TEST(Retention, WeekdayUseKeepsTheNewestOfEachWeek) {
    Calendar cal;
    for (Date d = day(2026, 11, 2); d <= day(2026, 12, 18); d += days(1)) {
        const weekday w{d};
        if (w != Saturday && w != Sunday) cal.open(d);
    }
    // The seven newest are counted in copies, not calendar days, so they reach back over the
    // weekend to 10 December. The weekly rule adds 4 December and 27 November; 11 and 18 December
    // are already among the seven.
    EXPECT_EQ(cal.copies(), (std::set<std::string>{"2026-11-27.db", "2026-12-04.db", "2026-12-10.db", "2026-12-11.db",
                                                   "2026-12-14.db", "2026-12-15.db", "2026-12-16.db", "2026-12-17.db",
                                                   "2026-12-18.db"}));
}

// After two months away the old copies stay until new ones take their place.
TEST(Retention, ALongPauseKeepsTheOlderCopies) {
    Calendar cal;
    for (Date d = day(2026, 12, 1); d <= day(2026, 12, 10); d += days(1)) cal.open(d);
    // On this day the copy of 10 December is 67 days old and still stays, because age alone
    // removes nothing. The new copy pushes out just one, that of 4 December.
    cal.open(day(2027, 2, 15));
    // The seven newest; 4 December was neither among them nor the newest of its week.
    EXPECT_EQ(cal.copies(), (std::set<std::string>{"2026-12-05.db", "2026-12-06.db", "2026-12-07.db", "2026-12-08.db",
                                                   "2026-12-09.db", "2026-12-10.db", "2027-02-15.db"}));
}

TEST(Retention, OneCopyADayAndOnlyDatedCopiesAreTouched) {
    Calendar cal;
    cal.open(day(2026, 12, 1));
    const fs::path first = cal.folder() / "2026-12-01.db";
    const std::string bytes = bytesOf(first.string());
    writeBytes(cal.folder() / "minhas-notas.txt", "x");
    // Changes the library so that a second copy made the same day would differ from the first;
    // equal bytes below then prove the first was left alone.
    execOn(cal.lib, "INSERT INTO snippets (ID, DESCRICAO) VALUES (1, 'novo')");
    const auto again = backup::dailyBackup(cal.lib, cal.root, day(2026, 12, 1));
    EXPECT_EQ(again.kind, backup::DailyResult::AlreadyToday);
    EXPECT_EQ(bytesOf(first.string()), bytes);
    // Ninety more days of pruning, during which the notes file must survive among the dated
    // copies.
    for (Date d = day(2026, 12, 2); d <= day(2027, 3, 1); d += days(1)) cal.open(d);
    EXPECT_TRUE(fs::exists(cal.folder() / "minhas-notas.txt"));
    EXPECT_EQ(bytesOf((cal.folder() / "biblioteca.txt").string()), backup::libraryIdentity(cal.lib).string() + "\n");
    // Nothing is ever written beside the library.
    EXPECT_EQ(fileNames(cal.dir.path() / "Korvana"), (std::set<std::string>{"banco.db"}));
}

TEST(AutomaticBackup, AFailureIsRecordedAndClearedByTheNextCopy) {
    Calendar cal;
    const std::string good = bytesOf(cal.lib);
    writeBytes(cal.lib, std::string(8192, 'z'));  // damaged
    const auto failed = backup::dailyBackup(cal.lib, cal.root, day(2026, 12, 1));
    EXPECT_EQ(failed.kind, backup::DailyResult::Failed);
    EXPECT_FALSE(failed.error.empty());
    ASSERT_TRUE(backup::lastFailure(cal.folder()).has_value());
    // The record may say more than the error, so only its presence in the text is required.
    EXPECT_NE(backup::lastFailure(cal.folder())->find(failed.error), std::string::npos);
    EXPECT_TRUE(cal.copies().empty());
    // No half copy under any name.
    EXPECT_EQ(fileNames(cal.folder()), (std::set<std::string>{"biblioteca.txt", "falha.txt"}));

    writeBytes(cal.lib, good);
    // Same date as the failure: a failed attempt must not count as that day's copy, or the retry
    // would make none.
    cal.open(day(2026, 12, 1));
    EXPECT_FALSE(backup::lastFailure(cal.folder()).has_value());
    EXPECT_EQ(cal.copies(), (std::set<std::string>{"2026-12-01.db"}));
}

TEST(AutomaticBackup, AnUnusableDataFolderNeverThrows) {
    Calendar cal;
    // A plain file at the root's path makes it impossible to create the backup folder, so the
    // failure can be told only through the result.
    writeBytes(cal.root.string(), "a file where the folder should be");
    const auto r = backup::dailyBackup(cal.lib, cal.root, day(2026, 12, 1));
    EXPECT_EQ(r.kind, backup::DailyResult::Failed);
    EXPECT_FALSE(r.error.empty());
}

TEST(AutomaticBackup, TheThreadMakesTodaysCopyInTheUsersDataFolder) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, smallLibrary());
    {
        SnippetTable table(lib);
        table.open();
        backup::AutomaticBackup backup;
        backup.runToEnd(table, backup::today());
    }
    const fs::path folder = fs::path(dataHome()) / "korvana" / "backups" / backup::backupFolderName(lib);
    const auto copies = backup::listCopies(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].date, backup::today());
    EXPECT_EQ(readTable(copies[0].file.string()).size(), smallLibrary().size());
    fs::remove_all(folder);
}

TEST(AutomaticBackup, ClosingDuringTheCopyLeavesNoHalfCopy) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    std::vector<Row> rows{category(1, 0, "Base")};
    // Enough data that five turns do not finish the copy; the busy() check below fails if they
    // ever do. At the end of the scope backup is destroyed before table, being declared after it.
    for (int i = 0; i < 2000; ++i) rows.push_back(snippet(1, "s", std::string(1500, 'x')));
    writeTable(lib, rows);
    {
        SnippetTable table(lib);
        table.open();
        backup::AutomaticBackup backup;
        for (int turn = 0; turn < 5; ++turn) backup.advance(table, backup::today());
        ASSERT_TRUE(backup.busy());
    }  // closed during the copy
    const fs::path folder = fs::path(dataHome()) / "korvana" / "backups" / backup::backupFolderName(lib);
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(name[0], '.') << "a partial copy was left: " << name;
        // A dated copy may or may not be present after closing, but if it is, it must hold all
        // 2001 rows.
        if (auto d = backup::parseCopyName(name)) {
            EXPECT_EQ(readTable(e.path().string()).size(), rows.size());
        }
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace korvana::testing
