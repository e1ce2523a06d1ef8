// What a killed backup, restore or daily copy left, removed by the next run
// of the same kind; the work of a run still going stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "backup/Backup.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Bare names, in the same form as the sets in Leftovers, so the two can be merged and compared.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Gives a process number that has just been freed. The wait matters: until it is reaped, an ended
// child still occupies its number and can look alive.
pid_t deadProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A killed run's temporary for `name`, with SQLite's journal beside it; an
// older version's (no process number), written two hours ago; and one of a
// run still going (a live process holding its lock).
struct Leftovers {
    fs::path folder;
    std::string name;
    std::set<std::string> dead, alive;
    int liveFd = -1;
    Leftovers(fs::path f, std::string n) : folder(std::move(f)), name(std::move(n)) {
        const std::string pid = std::to_string(deadProcess());
        // The third name is a journal whose own temporary is missing, so cleaning must not depend
        // on finding the pair.
        for (const std::string& d :
             {"." + name + ".parcial-" + pid + "-a1B2c3", "." + name + ".parcial-" + pid + "-a1B2c3-journal",
              "." + name + ".parcial-" + pid + "-zz9Yy8-journal", "." + name + ".parcial-Q1w2E3"}) {
            writeBytes((folder / d).string(), "left by a killed run");
            dead.insert(d);
        }
        // This name carries no process number, so it is given an age; the other files keep the
        // time at which they were just written.
        fs::last_write_time(folder / ("." + name + ".parcial-Q1w2E3"),
                            fs::file_time_type::clock::now() - std::chrono::hours(2));
        // The parent of the test process serves as the live run: it is there while the test runs
        // and is not the process under test.
        const std::string live = "." + name + ".parcial-" + std::to_string(::getppid()) + "-LiVe00";
        writeBytes((folder / live).string(), "a run still going");
        // The lock lasts as long as this descriptor, so it stays open until the destructor.
        // O_CLOEXEC keeps a program started by the test from inheriting it and holding the lock
        // too.
        liveFd = ::open((folder / live).c_str(), O_RDONLY | O_CLOEXEC);
        ::flock(liveFd, LOCK_EX);
        alive.insert(live);
    }
    ~Leftovers() { ::close(liveFd); }
};

TEST(Leftovers, BackupRemovesWhatAKilledBackupOfTheSameFileLeft) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "C")});
    Leftovers left(dir.path(), "copia.db");
    // The same kinds of leftovers for another target in the same folder, to show that cleaning
    // goes by the target's name.
    Leftovers other(dir.path(), "outra.db");
    ASSERT_EQ(korvanaDb({"backup", lib, dir.file("copia.db")}).code, 0);
    std::set<std::string> want{"banco.db", "copia.db"};
    want.insert(left.alive.begin(), left.alive.end());
    want.insert(other.alive.begin(), other.alive.end());
    want.insert(other.dead.begin(), other.dead.end());  // another file's: its own backup's to remove
    EXPECT_EQ(namesIn(dir.path()), want);
}

TEST(Leftovers, RestoreRemovesWhatAKilledRestoreLeft) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "agora")});
    writeTable(dir.file("copia.db"), {category(1, 0, "antes")});
    // The restore's working file already begins with a dot and Leftovers adds another, so these
    // names start with "..banco.db.restaurando.parcial-".
    Leftovers left(dir.path(), ".banco.db.restaurando");
    const CommandResult r = korvanaDb({"restore", dir.file("copia.db"), lib});
    ASSERT_EQ(r.code, 0) << r.err;
    std::set<std::string> names = namesIn(dir.path());
    // Checked name by name, because the folder also holds the replaced library under a dated name
    // that cannot be known beforehand.
    for (const std::string& n : left.dead) EXPECT_FALSE(names.contains(n)) << n;
    for (const std::string& n : left.alive) EXPECT_TRUE(names.contains(n)) << n;
}

TEST(Leftovers, TheDailyCopyRemovesWhatKilledCopiesLeftInItsFolder) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "C")});
    const fs::path root = dir.path() / "copias";
    const fs::path folder = root / backup::backupFolderName(lib);
    fs::create_directories(folder);
    // The leftovers belong to the day before the one copied below, so the cleaning has to reach
    // past the current day's file name.
    Leftovers day(folder, "2026-11-30.db");
    Leftovers identity(folder, "biblioteca.txt");
    SnippetTable table(lib);
    table.open();
    backup::AutomaticBackup backup(root);
    // A fixed date makes the new copy's name predictable: 2026-12-01.db.
    backup.runToEnd(table, backup::Date(std::chrono::year(2026) / 12 / 1));
    std::set<std::string> want{"biblioteca.txt", "2026-12-01.db"};
    want.insert(day.alive.begin(), day.alive.end());
    want.insert(identity.alive.begin(), identity.alive.end());
    EXPECT_EQ(namesIn(folder), want);
}

}  // namespace
}  // namespace korvana::testing
