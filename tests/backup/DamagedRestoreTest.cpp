// restore when the library needs it most: a file SQLite cannot read, and
// journals left beside it by a crash. A journal is judged as SQLite judges
// it: each case's verdict comes from what SQLite itself reads with and
// without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/BackupError.h"
#include "backup/Restore.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/TestTable.h"
#include "support/UserFolders.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Tests compare this set with an exact expected one, so a stray temporary or journal left in the
// folder fails them as surely as a missing file does.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::string keptPrefix() { return "banco-antes-de-restaurar-"; }

// Finds the file a restore set aside, or returns an empty string when there is none. The ".db"
// ending matters: a journal kept beside it shares the prefix but ends in "-journal" or "-wal", and
// must not be taken for the library.
std::string keptLibrary(const fs::path& folder) {
    for (const std::string& n : fileNames(folder))
        if (n.rfind(keptPrefix(), 0) == 0 && n.size() > 3 && n.compare(n.size() - 3, 3, ".db") == 0) return n;
    return "";
}

// One category "A" and forty snippets s0 to s39 sharing the same code. The length of that code
// sets how many pages the library fills: 3000 characters give about 120 000 bytes, far more than
// one page of cache can hold.
std::vector<Row> manyRows(const std::string& code) {
    std::vector<Row> rows{category(1, 0, "A")};
    for (int i = 0; i < 40; ++i) rows.push_back(snippet(1, 's' + std::to_string(i), code));
    return rows;
}

// A library and its rollback journal as a crash inside a commit leaves them:
// some pages already written into the file, the journal holding the old ones.
std::pair<std::string, std::string> crashedInsideACommit(const TempDir& dir) {
    const std::string path = dir.file("crashing.db");
    writeTable(path, manyRows(std::string(3000, 'o')));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // With a cache of one page SQLite cannot keep the changed pages in memory, so it writes them
    // into the file before any commit, after saving the old ones in the journal. Each row gets
    // 4000 random hex digits, so old and new content cannot be confused.
    sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE snippets SET CODIGO = hex(randomblob(2000));", nullptr,
                 nullptr, nullptr);
    // Both files are read while the transaction is still open. After the ROLLBACK below the
    // library would be whole again and the journal gone.
    std::pair<std::string, std::string> files{bytesOf(path), bytesOf(path + "-journal")};
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return files;
}

// A WAL library with a committed write still only in its log.
std::pair<std::string, std::string> writeStillInTheLog(const TempDir& dir) {
    const std::string path = dir.file("wal.db");
    writeTable(path, manyRows("w"));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The UPDATE commits on its own into the log, and with automatic checkpoints off nothing
    // copies it into the main file.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; UPDATE snippets SET CODIGO = 'new';",
                 nullptr, nullptr, nullptr);
    // Must come before sqlite3_close: closing the last connection checkpoints the log into the
    // library and deletes it.
    std::pair<std::string, std::string> files{bytesOf(path), bytesOf(path + "-wal")};
    sqlite3_close(db);
    return files;
}

// Everything SQLite reads from a library made of these files, or its error.
std::string whatSqliteReads(const std::string& library, const std::map<std::string, std::string>& sides) {
    TempDir scratch;
    const std::string path = scratch.file("x.db");
    writeBytes(path, library);
    for (const auto& [suffix, bytes] : sides) writeBytes(path + suffix, bytes);
    sqlite3* db = nullptr;
    // Opened for writing because rolling back a hot journal changes the library; a read-only
    // connection could not do it.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string seen;
    if (sqlite3_prepare_v2(db, "SELECT group_concat(DESCRICAO || '=' || CODIGO, ';') FROM snippets", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        seen = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else
        seen = std::string("error: ") + sqlite3_errmsg(db);
    // Also reached when prepare failed and st is still null, which sqlite3_finalize accepts as a
    // no-op.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return seen;
}

// Runs the command through korvanaDb and, if that answers with a negative code, calls runKorvanaDb
// directly with its output captured. The arguments are moved only in the second call, since the
// first may not be the last to need them.
CommandResult tool(std::vector<std::string> args) {
    CommandResult captured = korvanaDb(args);
    if (captured.code >= 0) return captured;
    return runCaptured(std::move(args), [](int argc, char** argv, std::FILE* out, std::FILE* err) {
        return tools::runKorvanaDb(argc, argv, {out, err});
    });
}

// The member order is part of the setup: dir must exist before lib and copy take their paths from
// it, and good before the constructor writes it. Only the copy is created; each test decides what
// stands at lib, be it damaged bytes, a whole library or nothing.
struct Folder {
    TempDir dir;
    std::string lib = dir.file("banco.db");
    std::string copy = dir.file("copia.db");
    std::vector<Row> good{category(1, 0, "C++"), snippet(1, "restaurado", std::string("ok"))};
    Folder() { writeTable(copy, good); }
};

// Each case puts damaged bytes where the library should be and expects the restore to succeed, to
// keep those bytes unchanged under the dated name, and to say in its output which kind of damage
// it met.
TEST(RestoreOntoDamage, ReplacesALibrarySqliteCannotReadAndSaysWhatItFound) {
    TempDir scratch;
    const std::string path = scratch.file("whole.db");
    writeTable(path, manyRows(std::string(2000, 'z')));
    const std::string whole = bytesOf(path);
    std::string zeroed = whole;
    // The first 100 bytes are SQLite's database header. The pages after it stay intact, which sets
    // this case apart from the random bytes.
    std::fill(zeroed.begin(), zeroed.begin() + 100, '\0');
    std::string random(20000, '\0');
    // A fixed formula rather than a random generator, so that a failure repeats. It gives 0 for i
    // = 0 and 0xBB for i = 1, so the result does not begin with SQLite's header text.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        std::string bytes;
        const char* found;
    } cases[] = {
        {"header zeroed", zeroed, "cabeçalho zerado"},
        {"cut short", whole.substr(0, 5000), "cortada"},
        {"cut inside the header", whole.substr(0, 60), "cortada"},
        {"random bytes", random, "não era um banco de dados SQLite"},
        {"empty", "", "vazia"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        writeBytes(f.lib, c.bytes);
        const CommandResult r = korvanaDb({"restore", f.copy, f.lib});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readTable(f.lib).size(), f.good.size());
        const std::string kept = keptLibrary(f.dir.path());
        ASSERT_FALSE(kept.empty());
        // The replaced file is kept even when it is useless to SQLite, down to the empty one,
        // which leaves a kept file of zero bytes.
        EXPECT_EQ(bytesOf(f.dir.file(kept)), c.bytes);
        EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
        EXPECT_EQ(fileNames(f.dir.path()), (std::set<std::string>{"banco.db", "copia.db", kept}));
    }
    // A whole library gets no such line.
    Folder f;
    writeBytes(f.lib, whole);
    const CommandResult r = korvanaDb({"restore", f.copy, f.lib});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("substituída estava"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("substituída tinha"), std::string::npos) << r.out;
}

// Both outcomes share one loop. SQLite decides which is expected: if the files beside the library
// change what it reads, restore must refuse and touch nothing; if not, restore must go ahead and
// move them along with the replaced library.
TEST(RestoreOntoDamage, KeepsLeftoverJournalsSqliteIgnoresAndRefusesOnlyOnesItWouldPlayBack) {
    TempDir scratch;
    const auto [crashed, hotJournal] = crashedInsideACommit(scratch);
    const auto [walLibrary, log] = writeStillInTheLog(scratch);
    writeTable(scratch.file("plain.db"), manyRows("p"));
    const std::string plain = bytesOf(scratch.file("plain.db"));
    // The super-journal record SQLite appends: name, length, checksum, magic.
    std::string namingAGoneSuper = hotJournal;
    // Just a name: the file is not created, and its absence is what makes SQLite ignore a journal
    // that refers to it.
    const std::string super = scratch.file("gone-super-journal");
    std::uint32_t sum = 0;
    for (char ch : super) sum += std::uint32_t(ch);
    // SQLite stores the integers of its journal big-endian. For example, 262145 becomes the bytes
    // 00 04 00 01.
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // In front of the name goes the number of the page that holds SQLite's lock bytes, which a
    // journal does not use for page content. With 4096-byte pages that is 1073741824 / 4096 + 1 =
    // 262145.
    namingAGoneSuper += be32(0x40000000 / 4096 + 1) + super + be32(std::uint32_t(super.size())) + be32(sum) +
                        std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    std::string zeroedHeader = hotJournal;
    // These 28 bytes are the fields of the journal header. Zeroing them is how SQLite ends a
    // transaction when it keeps the journal file, so the page records that follow no longer count.
    std::fill(zeroedHeader.begin(), zeroedHeader.begin() + 28, '\0');

    const struct {
        const char* name;
        std::string library;
        std::map<std::string, std::string> sides;
    } cases[] = {
        {"a journal whose header a commit zeroed", crashed, {{"-journal", zeroedHeader}}},
        {"an empty journal", plain, {{"-journal", ""}}},
        {"the journal of an empty library", "", {{"-journal", hotJournal}}},
        {"a journal naming a super-journal that is gone", crashed, {{"-journal", namingAGoneSuper}}},
        {"an empty log and its index", walLibrary, {{"-wal", ""}, {"-shm", std::string(32768, '\0')}}},
        {"a log of only its header", walLibrary, {{"-wal", log.substr(0, 32)}}},
        {"a journal left by a crash inside a commit", crashed, {{"-journal", hotJournal}}},
        {"a log still holding a commit", walLibrary, {{"-wal", log}}},
    };
    // Counts how SQLite judged the cases, for the check after the loop.
    int hot = 0, cold = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Take the crashed library: with its journal SQLite reads the old rows, without it
        // whatever the interrupted write left, so the answers differ. For an empty library both
        // readings end in the same error and the journal counts as ignored.
        const bool sqlitePlaysItBack = whatSqliteReads(c.library, c.sides) != whatSqliteReads(c.library, {});
        (sqlitePlaysItBack ? hot : cold)++;
        Folder f;
        writeBytes(f.lib, c.library);
        for (const auto& [suffix, bytes] : c.sides) writeBytes(f.lib + suffix, bytes);
        // Taken after the side files are written, so the refusal below is held to leaving them in
        // place too.
        const std::set<std::string> before = fileNames(f.dir.path());
        const CommandResult r = korvanaDb({"restore", f.copy, f.lib});
        if (sqlitePlaysItBack) {
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_NE(r.err.find("Abra a biblioteca uma vez no Korvana"), std::string::npos) << r.err;
            EXPECT_EQ(fileNames(f.dir.path()), before);
            EXPECT_EQ(bytesOf(f.lib), c.library);
            for (const auto& [suffix, bytes] : c.sides) EXPECT_EQ(bytesOf(f.lib + suffix), bytes);
            // A refused restore sets nothing aside, so the checks on the kept library do not
            // apply.
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readTable(f.lib).size(), f.good.size());
        const std::string kept = keptLibrary(f.dir.path());
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(bytesOf(f.dir.file(kept)), c.library);
        std::set<std::string> expected{"banco.db", "copia.db", kept};
        // SQLite pairs a journal with its library by name, so the two must move together:
        // "banco.db-journal" becomes the kept name followed by "-journal". Left where it was, it
        // would belong to the restored library.
        for (const auto& [suffix, bytes] : c.sides) {
            // Beside the kept file, under its name, and no longer beside the new one.
            EXPECT_EQ(bytesOf(f.dir.file(kept + suffix)), bytes) << suffix;
            EXPECT_NE(r.out.find(kept + suffix), std::string::npos) << r.out;
            expected.insert(kept + suffix);
        }
        EXPECT_EQ(fileNames(f.dir.path()), expected);
    }
    // The branch taken depends on SQLite's own answer, so a setup that stopped producing a live
    // journal would quietly move to the other branch. The fixed counts catch that: the last two
    // cases are played back, the six before them are not.
    EXPECT_EQ(hot, 2);
    EXPECT_EQ(cold, 6);
}

// A journal beside a library that is gone would be played into the copy.
TEST(RestoreOntoDamage, MovesTheJournalOfALibraryThatIsGone) {
    TempDir scratch;
    const auto [crashed, hotJournal] = crashedInsideACommit(scratch);
    Folder f;
    // The journal alone is written; f.lib does not exist when the restore starts.
    writeBytes(f.lib + "-journal", hotJournal);
    const CommandResult r = korvanaDb({"restore", f.copy, f.lib});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(f.lib + "-journal"));
    ASSERT_EQ(readTable(f.lib).size(), f.good.size());
    // Row 0 is the category and row 1 the snippet. Old pages played in from the journal would show
    // here as other content, or make the table unreadable.
    EXPECT_EQ(readTable(f.lib)[1].codigo, std::optional<std::string>("ok"));
    // The library, the copy and one more: the journal is set aside, not deleted.
    EXPECT_EQ(fileNames(f.dir.path()).size(), 3u);
}

// A crash inside a commit: every reader says what happened and what mends
// it, changes nothing, and opening the library as the window does mends it.
TEST(HotJournal, EveryReaderSaysAWriteWasLeftUnfinishedAndOpeningInKorvanaFinishesIt) {
    TempDir scratch;
    const auto [crashed, hotJournal] = crashedInsideACommit(scratch);
    Folder f;
    writeBytes(f.lib, crashed);
    writeBytes(f.lib + "-journal", hotJournal);
    // The paths "A/s1" and "s1" come from manyRows. The two commands that write get targets inside
    // the folder, so the listing after the loop would show a file they had begun.
    const std::vector<std::vector<std::string>> readers = {
        {"list", f.lib},
        {"find", "s1", f.lib},
        {"show", "A/s1", f.lib},
        {"check", f.lib},
        {"backup", f.lib, f.dir.file("b.db")},
        {"export-json", f.lib, f.dir.file("e.json")},
    };
    for (const auto& args : readers) {
        SCOPED_TRACE(args[0]);
        const CommandResult r = tool(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("parou no meio de uma gravação"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Abra a biblioteca uma vez no Korvana"), std::string::npos) << r.err;
        // Checked after each reader, since the next one must meet the same unfinished write. A
        // reader that rolled the journal back would mend the library and hide the failure of those
        // after it.
        EXPECT_EQ(bytesOf(f.lib), crashed);
        EXPECT_EQ(bytesOf(f.lib + "-journal"), hotJournal);
    }
    EXPECT_EQ(fileNames(f.dir.path()), (std::set<std::string>{"banco.db", "banco.db-journal", "copia.db"}));
    {
        // Opening is enough to roll the journal back. The block closes the table again before the
        // command below reads the library.
        SnippetTable window(f.lib);
        window.open();
    }
    const CommandResult r = korvanaDb({"show", "A/s1", f.lib});
    ASSERT_EQ(r.code, 0) << r.err;
    // The code from before the interrupted UPDATE: the whole write is undone, not completed.
    EXPECT_EQ(r.out, std::string(3000, 'o'));
}

// The library's lock stands before the search for programs that have it
// open, and until the copy has its name; the copy is ready before it.
TEST(RestoreRace, TheLockIsTakenBeforeTheSearchAndHeldUntilTheCopyIsInPlace) {
    Folder f;
    writeTable(f.lib, {category(1, 0, "old")});
    // A program's read of the library, in a process of its own: SQLite's answer.
    auto readElsewhere = [&] {
        // SQLite's usual locks on this platform belong to a process and do not stand against their
        // owner, so the reader has to be a child to be treated as another program.
        const pid_t child = fork();
        if (child == 0) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(f.lib.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            // An exit status has few bits, so the code is masked; SQLITE_OK (0) and SQLITE_BUSY
            // (5) pass unchanged. _exit keeps the child from running the test program's own
            // cleanup.
            _exit(sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) & 0x7f);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal gives -1, which matches none of the results expected here.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Shows that the library is readable beforehand, so a busy answer later comes from the
    // restore's lock.
    ASSERT_EQ(readElsewhere(), SQLITE_OK);
    std::vector<int> seen;
    const backup::RestoreResult r = backup::restoreLibrary(f.copy, f.lib, [&](backup::RestoreStage stage) {
        seen.push_back(readElsewhere());
        // The copy is made before the lock: the lock stands for the
        // search and the rename only, not for the copy's seconds.
        if (stage == backup::RestoreStage::Locked) {
            EXPECT_EQ(readTable(f.dir.file(".banco.db.restaurando")).size(), f.good.size());
        }
    });
    // Two entries mean the callback ran twice, and at both stages another process was shut out.
    EXPECT_EQ(seen, (std::vector<int>{SQLITE_BUSY, SQLITE_BUSY}));
    EXPECT_EQ(readElsewhere(), SQLITE_OK);
    EXPECT_EQ(readTable(f.lib).size(), f.good.size());

    // A program that opens the file once the lock is taken is found.
    int ready[2], release[2];
    // The child reports through ready that it has the file open, then waits on release until the
    // parent lets it go.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = -1;
    const std::string before = bytesOf(f.lib);
    try {
        backup::restoreLibrary(f.copy, f.lib, [&](backup::RestoreStage stage) {
            if (stage != backup::RestoreStage::Locked) return;
            // Forking inside the callback puts the open after the lock. A plain open takes no
            // SQLite lock, so the restore can notice it only by searching for processes that hold
            // the file.
            child = fork();
            if (child == 0) {
                const int fd = ::open(f.lib.c_str(), O_RDONLY);
                char c = 'r';
                if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(1);
                ::close(fd);
                // The child must end here: returning from the callback would carry on the restore
                // in a second process.
                _exit(0);
            }
            char c;
            // Without this wait the search could run before the child has opened the file. A
            // failed ASSERT leaves the callback only, not the test.
            ASSERT_EQ(read(ready[0], &c, 1), 1);
        });
        ADD_FAILURE() << "restored under an open file";
    } catch (const backup::BackupError& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(child)), std::string::npos) << e.what();
    }
    char c = 'x';
    // Placed after the try block so that the child is released and reaped whether the restore
    // threw or not.
    ASSERT_EQ(write(release[1], &c, 1), 1);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    EXPECT_EQ(bytesOf(f.lib), before);
}

TEST(RestoreOwner, TheCopyGetsTheReplacedFilesOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    Folder f;
    writeTable(f.lib, {category(1, 0, "old")});
    // Plain numbers, which need no accounts on the machine, and unlikely to match what a new file
    // would get by itself.
    ASSERT_EQ(::chown(f.lib.c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(f.lib.c_str(), 0640), 0);
    const CommandResult r = korvanaDb({"restore", f.copy, f.lib});
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(f.lib.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    // The mask drops the file type bits that st_mode also carries, leaving permissions and special
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readTable(f.lib).size(), f.good.size());
}

// A file its owner may not write still gets the lock that keeps writers
// out; its mode stays.
TEST(RestoreAsUser, ReplacesALibraryTheUserMayNotWriteButNotWhileAWriterHoldsIt) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through missing write bits";
    Folder f;
    writeTable(f.lib, {category(1, 0, "old")});
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(f.lib.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The mode changes after the writer has opened the file and taken its lock. Permissions are
    // checked at open, so the writer keeps its access; with the bits removed earlier, BEGIN
    // IMMEDIATE would fail for a user who is not root.
    ASSERT_EQ(::chmod(f.lib.c_str(), 0444), 0);
    const CommandResult locked = korvanaDb({"restore", f.copy, f.lib});
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(locked.code, 1);
    EXPECT_NE(locked.err.find("bloqueada"), std::string::npos) << locked.err;
    // The refused attempt leaves neither a kept file nor a temporary, so the second attempt starts
    // from the same folder.
    EXPECT_EQ(fileNames(f.dir.path()), (std::set<std::string>{"banco.db", "copia.db"}));

    const CommandResult r = korvanaDb({"restore", f.copy, f.lib});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readTable(f.lib).size(), f.good.size());
    // The restored library takes over the read-only mode, although the restore had to write its
    // content.
    EXPECT_EQ(fs::status(f.lib).permissions() & fs::perms::all, fs::perms(0444));
}

}  // namespace
}  // namespace korvana::testing
