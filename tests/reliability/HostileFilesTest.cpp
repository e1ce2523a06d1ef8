// Files the program did not write: damaged, foreign, contradictory or huge.
// Each gives a clear error or the rebuild's documented behaviour, never a
// crash or a hang, and the program never writes over them on its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "support/Files.h"
#include "support/FormFixture.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// The fixed seed gives the same bytes on every run, since the standard fixes mt19937's output, so
// a case and its expected error cannot vary. Each byte is the low 8 bits of one 32-bit draw.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Runs one or more statements on the file through a connection of its own, creating the file when
// it does not exist yet. A failing statement throws SQLite's message, so a case whose SQL is wrong
// fails the test instead of quietly testing a file that was never damaged.
void exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed, and the connection is
        // closed before the throw leaves the function.
        std::string e = err ? err : "?";
        sqlite3_free(err);
        sqlite3_close(db);
        throw std::runtime_error(e);
    }
    sqlite3_close(db);
}

// A library big enough to span many pages.
std::vector<Row> manyPages() {
    std::vector<Row> rows = {category(1, 0, "A"), category(2, 0, "B")};
    for (int i = 0; i < 400; ++i)
        rows.push_back(snippet(1 + i % 2, 's' + std::to_string(i), std::string(300, char('a' + i % 26))));
    return rows;
}

// What the user sees of a file. The case table writes its expectations in the same form, in this
// order: errors, message boxes, tree.
struct Outcome {
    std::vector<std::string> errors;    // default error display, in order
    std::vector<std::string> messages;  // plain message boxes, in order
    std::string tree;                   // FormFixture::dump() after start-up
};

// Start-up, refresh and close on the file as it is; the file must come out
// byte for byte as it went in.
Outcome startRefreshClose(FormFixture& fx) {
    // Read before start-up, so that a write by start-up, refresh or close shows in the comparison
    // at the end.
    const std::string before = bytesOf(fx.db());
    fx.start(nullptr);
    Outcome o{fx.ui.errors, fx.ui.messages, fx.dump()};
    // Start-up's messages are already copied into the outcome. Cleared here, the lists then hold
    // only what the refresh reports, which must equal what start-up reported.
    fx.ui.errors.clear();
    fx.ui.messages.clear();
    // The result of the run is not checked, because refreshing a damaged file may well end in an
    // error; the two comparisons below decide.
    fx.run([&] { fx.f().SpeedButton1Click(); });
    EXPECT_EQ(fx.ui.errors, o.errors) << "refresh differs from start-up";
    EXPECT_EQ(fx.ui.messages, o.messages) << "refresh differs from start-up";
    bool closes = false;
    EXPECT_TRUE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
    fx.form.reset();  // the table is closed
    EXPECT_EQ(bytesOf(fx.db()), before) << "the program wrote over the file";
    // Comparing the library alone would miss a write transaction that was begun and never
    // finished; its rollback journal would still lie beside the file.
    EXPECT_FALSE(fs::exists(fx.db() + "-journal"));
    return o;
}

// A value of the wrong kind and an integer too large get different texts: 'um' and even the
// fraction 2.5 are reported as String, 4294967297 as Int64.
const std::string kBadInt = "Could not convert variant of type (String) into type (Integer)";
const std::string kBigInt = "Could not convert variant of type (Int64) into type (Integer)";
const std::string kTreeError = "Houve um erro ao construir a árvore principal.";
const std::string kDbError = "Houve um erro no banco de dados.";

TEST(HostileDatabase, EachGivesAClearErrorOrTheRebuildsBehaviourAndIsNeverWritten) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        Outcome expected;
    };
    auto table = [](const std::vector<Row>& rows) { return [rows](const std::string& p) { writeTable(p, rows); }; };
    auto truncated = [](std::size_t keep) {
        return [keep](const std::string& p) {
            writeTable(p, manyPages());
            fs::resize_file(p, keep);
        };
    };
    auto sql = [](const std::string& statements) {
        return [statements](const std::string& p) {
            writeTable(p, {});
            exec(p, statements);
        };
    };
    const Case cases[] = {
        {"truncated to nothing", truncated(0), {{"Table 'snippets' not found."}, {}, ""}},
        {"truncated inside the header", truncated(60), {{"database disk image is malformed."}, {}, ""}},
        {"truncated to its first page", truncated(4096), {{"database disk image is malformed."}, {}, ""}},
        {"truncated to half", truncated(std::size_t(65536)), {{"database disk image is malformed."}, {}, ""}},
        {"random bytes",
         [](const std::string& p) { writeBytes(p, randomBytes(1 << 16, 7)); },
         {{"file is not a database."}, {}, ""}},
        {"a valid header over random pages",
         [](const std::string& p) {
             writeTable(p, manyPages());
             std::string b = bytesOf(p);
             std::string junk = randomBytes(b.size() - 100, 11);
             writeBytes(p, b.substr(0, 100) + junk);
         },
         {{"database disk image is malformed."}, {}, ""}},
        {"no value in ID",
         table({category(1, 0, "A"), Row{std::nullopt, 0, std::string(), std::string("s"), {}, {}}}),
         {{}, {kDbError}, "A"}},
        {"words in ID",
         sql("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, 'A', '-');"
             "INSERT INTO snippets (ID, PARENTID, DESCRICAO) VALUES ('um', 0, 's');"),
         {{kBadInt}, {}, ""}},
        {"a fraction in PARENTID",
         sql("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 2.5, 'A', '-');"),
         {{kBadInt}, {}, ""}},
        {"an ID beyond 32 bits",
         sql("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (4294967297, 0, 'A', '-');"),
         {{kBigInt}, {}, ""}},
        {"a blob as a name and as code",
         sql("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, x'00ff41', '-');"
             "INSERT INTO snippets (ID, PARENTID, DESCRICAO, CODIGO) VALUES (1, 0, x'c3', x'0000fffe');"),
         {{},
          {},
          std::string("\0\xff"
                      "A(\xc3)",
                      6)}},
        {"numbers written as text columns",
         [](const std::string& p) {
             exec(p, "CREATE TABLE snippets (ID TEXT, PARENTID TEXT, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, "
                     "NOTAS TEXT);"
                     "INSERT INTO snippets VALUES ('1', '0', 'A', '-', NULL, NULL), ('1', '0', '', 's', 'x', NULL);");
         },
         {{}, {}, "A(s)"}},
        {"a PARENTID cycle",
         table({category(1, 0, "A"), category(5, 6, "X"), category(6, 5, "Y"), snippet(5, "in X")}),
         {{}, {kTreeError, kDbError}, "A"}},
        {"a category that is its own parent",
         table({category(1, 0, "A"), category(7, 7, "self")}),
         {{}, {kTreeError, kDbError}, "A"}},
        {"a cycle through a duplicated ID",
         table({category(1, 0, "A"), category(2, 1, "B"), category(1, 2, "A again"), snippet(1, "s")}),
         {{}, {}, "A(s,B(A again))"}},
        {"duplicate IDs",
         table({category(1, 0, "Z first in the table"), category(1, 0, "A first in the tree"), snippet(1, "s"),
                category(2, 1, "sub")}),
         {{}, {}, "A first in the tree(s,sub),Z first in the table"}},
        {"a snippet whose category is gone", table({category(1, 0, "A"), snippet(9, "orphan")}), {{}, {kDbError}, "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        c.make(fx.db());
        Outcome o = startRefreshClose(fx);
        // The store's message, after the Portuguese sentence naming the file when there is one.
        for (std::string& e : o.errors) {
            const auto at = e.rfind("\n\n");
            if (at != std::string::npos) e = e.substr(at + 2);
        }
        EXPECT_EQ(o.errors, c.expected.errors);
        EXPECT_EQ(o.messages, c.expected.messages);
        EXPECT_EQ(o.tree, c.expected.tree);
    }
}

// Something that is not a regular file must not make the first read wait
// forever (a FIFO has no writer): SQLite refuses the FIFO, and a device of
// size 0 reads as an empty file. Run in a child
// so a regression fails instead of hanging the suite.
TEST(HostileDatabase, AFifoOrADeviceNamedBancoDbIsRefusedWithoutWaiting) {
    for (const char* kind : {"fifo", "device"}) {
        SCOPED_TRACE(kind);
        const std::string expected = std::string(kind) == "fifo" ? "disk I/O error." : "Table 'snippets' not found.";
        TempDir dir;
        const std::string db = dir.file("banco.db");
        // The device is reached through a link, because creating a device node takes privileges a
        // test run may not have.
        if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(db.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", db);
        // Output still buffered at the fork would be copied into the child and could be printed
        // twice.
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // SIGALRM ends the child if start-up waits more than ten seconds. It then has not
            // exited normally, which the WIFEXITED check reports.
            alarm(10);
            FakePlatform ui;
            TForm1 f(ui, dir.file("config.ini"));
            ui.form = &f;
            f.Table1.setPath(db);
            f.dispatch([&] { f.FormCreate(); });
            const bool one = ui.errors.size() == 1;
            // The count is tested first, so an empty list is never indexed. _exit skips
            // destructors and exit handlers, so the child does not run cleanup that belongs to the
            // parent.
            _exit(one && ui.errors[0].ends_with(expected) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "start-up hung or crashed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with a clear error";
    }
}

TEST(HostileDatabase, EditingAroundACycleAndDuplicatesEndsAndRemovesWhatTheScanReaches) {
    FormFixture fx;
    // B is A's child; "A again" reuses A's ID under B: removing A must stop.
    fx.start({category(1, 0, "A"), category(2, 1, "B"), category(1, 2, "A again"), snippet(1, "s"), category(3, 0, "C"),
              snippet(3, "t")});
    fx.editMode(true);
    fx.click("A");
    fx.ui.confirmAnswers.push_back(true);
    ASSERT_TRUE(fx.run([&] { fx.f().ApagarClick(); }));
    EXPECT_EQ(fx.dump(), "C(t)");
    const auto rows = fx.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].categoria, "C");
    EXPECT_EQ(rows[1].descricao, "t");
}

TEST(HostileDatabase, ALibraryLeftInWalModeOpensWithEveryCommittedRecord) {
    FormFixture fx;
    writeTable(fx.db(), {category(1, 0, "A")});
    // Another tool switched the file to WAL and left a commit in the log.
    sqlite3* other = nullptr;
    sqlite3_open(fx.db().c_str(), &other);
    sqlite3_exec(other,
                 "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, '', 'in the log')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(other);
    fx.start(nullptr);
    EXPECT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
    EXPECT_EQ(fx.dump(), "A(in the log)");
}

// A million records, made by one statement. The rebuild places them all.
TEST(HostileDatabase, AMillionRecordsAreAllPlaced) {
    FormFixture fx;
    writeTable(fx.db(), {});
    exec(fx.db(), "BEGIN;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                  " INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) SELECT i, 0, 'cat' || i, '-' FROM n;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999000)"
                  " INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO)"
                  " SELECT 1 + i % 1000, 0, '', 'snippet ' || i, 'x' FROM n;"
                  "COMMIT;");
    const std::string before = bytesOf(fx.db());
    fx.start(nullptr);
    EXPECT_TRUE(fx.ui.errors.empty());
    EXPECT_TRUE(fx.ui.messages.empty());
    EXPECT_EQ(fx.f().Lista.count(), 1000000);
    EXPECT_EQ(fx.f().TotalSnippets, 999000);
    EXPECT_EQ(fx.f().ProximoID, 1001);
    fx.form.reset();
    EXPECT_EQ(bytesOf(fx.db()), before);
}

// ---- the settings file --------------------------------------------------------

TEST(HostileSettings, GarbageNeverCrashesIsNeverWrittenByReadingAndAGoodCloseRepairsIt) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // "" when start-up reads it without complaint
    };
    // The explicit length keeps all 23 bytes; without it the string would end at the first NUL, as
    // just "[Fonte]".
    std::string nuls("[Fonte]\0Tamanho=12\r\n\0\0\0", 23);
    const Case cases[] = {
        {"random bytes", randomBytes(4096, 3), ""},
        {"NUL bytes inside lines", nuls, ""},
        {"text where a number goes", "[Fonte]\r\nTamanho=doze\r\n", "'doze' is not a valid integer value."},
        {"a number beyond 32 bits", "[Janela]\r\nw=99999999999\r\n", "'99999999999' is not a valid integer value."},
        {"an empty number", "[Fonte]\r\nCor=\r\n", "'' is not a valid integer value."},
        {"only brackets and equals signs", "[[[]]]\r\n===\r\n[\r\n]=\r\n=[x]\r\n", ""},
        {"a line of a megabyte", "[Config]\r\nWordWrap=" + std::string(1 << 20, '1') + "\r\n", ""},
        {"lone CRs and LFs", "[Janela]\rx=10\ny=20\r\r\n\n[Fonte]\nTamanho=14", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        writeBytes(fx.ini(), c.bytes);
        fx.start({category(1, 0, "A")});
        if (c.error.empty())
            EXPECT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
        else
            EXPECT_EQ(fx.ui.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(bytesOf(fx.ini()), c.bytes) << "reading wrote the file";

        // Taken before the close, whatever values the read left in force. They are what the close
        // has to write, so a case needs no expected settings of its own.
        const FontSpec font = fx.f().FontDialog1Font;
        const WindowRect rect = fx.ui.rect;
        bool closes = false;
        ASSERT_TRUE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
        EXPECT_TRUE(closes);
        // What was written reads back as the same settings, also after a
        // read that stopped at a bad value: the close repaired the file.
        FormFixture again;
        // Copied before the second start-up, which reads it. The library is new there, so only the
        // settings file carries over from the first window.
        fs::copy_file(fx.ini(), again.ini());
        again.start({category(1, 0, "A")});
        EXPECT_TRUE(again.ui.errors.empty());
        EXPECT_EQ(again.f().FontDialog1Font, font);
        EXPECT_EQ(again.ui.rect, rect);
    }
}

}  // namespace
}  // namespace korvana::testing
