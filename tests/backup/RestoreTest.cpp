/*
 * Runs the restore command on small libraries in temporary folders and judges it from outside, by
 * exit code, messages, rows read back and the exact names left in the folder. RestoreFixture gives
 * the copy four rows and the current library two, so the row count tells which one is in place.
 * The refusal tests first set up an obstacle, such as a lock, an open descriptor in a child
 * process or a broken copy, and then expect code 1 and an unchanged library. The last test takes
 * its copy from AutomaticBackup and finds it through the list the command prints.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/Restore.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/OtherProgram.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Compared as a whole set, so an unexpected extra file fails a test too.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// dir comes first because both paths are built from it, and the rows come before the constructor
// body that writes them. The tests rely on the row order: index 3 of before is snippet "b", which
// now lacks.
struct RestoreFixture {
    TempDir dir;
    std::string lib = dir.file("banco.db");
    std::string copy = dir.file("copia.db");
    std::vector<Row> before{category(1, 0, "C++"), snippet(1, "a", std::string("x\r\n")), category(2, 0, "Perdida"),
                            snippet(2, "b", std::string("y"))};
    std::vector<Row> now{category(1, 0, "C++"), snippet(1, "a", std::string("x\r\n"))};
    RestoreFixture() {
        writeTable(copy, before);
        writeTable(lib, now);
    }
};

TEST(Restore, PutsTheCopyInPlaceAndKeepsTheReplacedFileBesideIt) {
    RestoreFixture fx;
    // Read before the restore, as the only record of what the kept file must contain.
    const std::string replaced = bytesOf(fx.lib);
    fs::permissions(fx.lib, fs::perms(0640));
    const CommandResult r = korvanaDb({"restore", fx.copy, fx.lib});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readTable(fx.lib).size(), fx.before.size());
    EXPECT_EQ(readTable(fx.lib)[3].codigo, std::optional<std::string>("y"));
    // The old library, byte for byte, under a dated name beside it.
    std::vector<std::string> kept;
    for (const auto& name : fileNames(fx.dir.path()))
        if (name.rfind("banco-antes-de-restaurar-", 0) == 0) kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u);
    // The time is not known in advance, so only the length is compared: 25 characters of prefix,
    // 17 of date and time and 3 of ending make 45.
    EXPECT_EQ(kept[0].size(), std::string("banco-antes-de-restaurar-2026-12-16-130501.db").size()) << kept[0];
    EXPECT_EQ(bytesOf(fx.dir.file(kept[0])), replaced);
    EXPECT_NE(r.out.find(kept[0]), std::string::npos) << r.out;
    EXPECT_EQ(fileNames(fx.dir.path()), (std::set<std::string>{"banco.db", "copia.db", kept[0]}));
    EXPECT_EQ(fs::status(fx.lib).permissions() & fs::perms::all, fs::perms(0640));

    // A second restore the same second keeps both old files.
    ASSERT_EQ(korvanaDb({"restore", fx.copy, fx.lib}).code, 0);
    // The library, the copy and two kept files; a name clash that overwrote the first would leave
    // three.
    EXPECT_EQ(fileNames(fx.dir.path()).size(), 4u);
}

TEST(Restore, RefusesALibraryAnotherConnectionHasLocked) {
    RestoreFixture fx;
    const std::string old = bytesOf(fx.lib);
    // The first holds a write lock with a change pending, the second only the shared lock of a
    // read, which lasts until its transaction ends. Either must stop the restore.
    for (const char* how :
         {"BEGIN IMMEDIATE; INSERT INTO snippets (ID) VALUES (7);", "BEGIN; SELECT count(*) FROM snippets;"}) {
        sqlite3* other = nullptr;
        sqlite3_open(fx.lib.c_str(), &other);
        ASSERT_EQ(sqlite3_exec(other, how, nullptr, nullptr, nullptr), SQLITE_OK);
        const CommandResult r = korvanaDb({"restore", fx.copy, fx.lib});
        // The rollback comes before the checks on the folder, as it also removes the journal
        // opened by the INSERT.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(r.code, 1) << how;
        EXPECT_NE(r.err.find("bloqueada"), std::string::npos) << r.err;
        EXPECT_EQ(bytesOf(fx.lib), old);
        EXPECT_EQ(fileNames(fx.dir.path()), (std::set<std::string>{"banco.db", "copia.db"}));
    }
}

// Korvana keeps the file open between its writes without any lock; a
// rename under it would send its next save into the kept file.
TEST(Restore, RefusesALibraryAnotherProgramHasOpen) {
    RestoreFixture fx;
    const std::string old = bytesOf(fx.lib);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        // A plain open without SQLite takes no lock, so this refusal has to come from finding the
        // process, whose number the message must give.
        const int fd = ::open(fx.lib.c_str(), O_RDONLY);
        char c = 'r';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        if (read(release[0], &c, 1) != 1) _exit(1);
        ::close(fd);
        _exit(0);
    }
    char c;
    // Waits until the child really has the file open; otherwise the restore could run first and
    // succeed.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const CommandResult r = korvanaDb({"restore", fx.copy, fx.lib});
    ASSERT_EQ(write(release[1], &c, 1), 1);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(std::to_string(child)), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(fx.lib), old);
    EXPECT_EQ(fileNames(fx.dir.path()), (std::set<std::string>{"banco.db", "copia.db"}));
}

TEST(Restore, RefusesACopyThatIsNotASoundLibrary) {
    RestoreFixture fx;
    const std::string old = bytesOf(fx.lib);
    writeBytes(fx.dir.file("lixo.db"), std::string(4096, 'q'));
    // A real library with a page torn out of it.
    std::string torn = bytesOf(fx.copy);
    std::vector<Row> many{category(1, 0, "A")};
    for (int i = 0; i < 300; ++i) many.push_back(snippet(1, "s", std::string(500, 'k')));
    writeTable(fx.dir.file("grande.db"), many);
    torn = bytesOf(fx.dir.file("grande.db"));
    // Overwrites bytes 12288 to 16383, the fourth page at 4096 bytes a page. The header stays
    // whole, so the file still looks like a library until its pages are examined.
    for (std::size_t i = 4096 * 3; i < 4096 * 4 && i < torn.size(); ++i) torn[i] = char(0xA5);
    writeBytes(fx.dir.file("rasgada.db"), torn);
    for (const char* bad : {"lixo.db", "rasgada.db", "nao-existe.db"}) {
        const CommandResult r = korvanaDb({"restore", fx.dir.file(bad), fx.lib});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(bytesOf(fx.lib), old) << bad;
    }
    // The listing also shows that trying the missing copy did not create an empty nao-existe.db.
    EXPECT_EQ(fileNames(fx.dir.path()),
              (std::set<std::string>{"banco.db", "copia.db", "lixo.db", "grande.db", "rasgada.db"}));
}

TEST(Restore, BringsBackALibraryThatIsGone) {
    RestoreFixture fx;
    fs::remove(fx.lib);
    ASSERT_EQ(korvanaDb({"restore", fx.copy, fx.lib}).code, 0);
    EXPECT_EQ(readTable(fx.lib).size(), fx.before.size());
    // With no library to replace, nothing is set aside and no dated file appears.
    EXPECT_EQ(fileNames(fx.dir.path()), (std::set<std::string>{"banco.db", "copia.db"}));
}

// The README's two commands: the list of copies, then the restore of one.
TEST(Restore, ACategoryRemovedByMistakeComesBackFromTheLastAutomaticCopy) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "Guardar"), snippet(1, "importante", std::string("código"))});
    {
        // The block closes the library before its rows are deleted and the restore replaces it.
        SnippetTable table(lib);
        table.open();
        backup::AutomaticBackup backup;
        backup.runToEnd(table, backup::today());
    }
    execOn(lib, "DELETE FROM snippets");
    const CommandResult list = korvanaDb({"backups", lib});
    ASSERT_EQ(list.code, 0);
    // Skips the first line and takes the text from the first slash to the end of that line, so
    // "title\n x /a/b.db\n" gives "/a/b.db". This relies on the path being absolute.
    const std::size_t at = list.out.find('/', list.out.find('\n') + 1);
    ASSERT_NE(at, std::string::npos) << list.out;
    const std::string copy = list.out.substr(at, list.out.find('\n', at) - at);
    EXPECT_NE(list.out.find("2 registros"), std::string::npos) << list.out;
    const CommandResult r = korvanaDb({"restore", copy, lib});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(readTable(lib).size(), 2u);
    EXPECT_EQ(readTable(lib)[1].codigo, std::optional<std::string>("código"));
    // AutomaticBackup was given no folder, so the one it used is taken from the listed path and
    // removed here.
    fs::remove_all(fs::path(copy).parent_path());
}

}  // namespace
}  // namespace korvana::testing
