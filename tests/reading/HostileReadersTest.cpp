// korvana-db's readers (the exports, list, find, show, check) read a library
// from someone else by the window's rules: records in the order and under
// the numbers the window gives them, even when a column is named like the
// row key or "snippets" is a view; a view that never ends is a clear error
// in bounded time; and the file is never written.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "backup/Backup.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestTable.h"
#include "support/UserFolders.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Every korvana-db command, as main dispatches them.
CommandResult tool(std::vector<std::string> args) {
    CommandResult captured = korvanaDb(args);
    if (captured.code >= 0) return captured;
    return runCaptured(std::move(args), [](int argc, char** argv, std::FILE* out, std::FILE* err) {
        return tools::runKorvanaDb(argc, argv, {out, err});
    });
}

// Six records in the order of their hidden row keys: a category, two
// snippets of the same name (which export-markdown tells apart by order),
// and a snippet whose category does not exist (which check reports by
// record number).
const char* kRows =
    "(1, 0, 'A', '-', NULL, NULL), (1, 0, '', 'dup', 'first', NULL), (1, 0, '', 's1', 'one', 'n1'), "
    "(1, 0, '', 'dup', 'second', NULL), (1, 0, '', 's2', 'two', NULL), (99, 0, '', 'lost', 'orphan', NULL)";
const char* kFields = "(ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS)";
const char* kFieldTypes = "ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT";

struct Fixture {
    const char* name;
    std::string sql;
    std::vector<std::string> order;  // DESCRICAO (CATEGORIA for the category) in the window's order
};

const std::vector<std::string> kKeyOrder = {"A", "dup", "s1", "dup", "s2", "lost"};
const std::vector<std::string> kReversed = {"lost", "s2", "dup", "s1", "dup", "A"};

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> all = {
        // The column counts down while the row key counts up: ordered by the
        // column, every record would change place and number.
        {"a column named rowid that is not the row key",
         std::string("CREATE TABLE snippets (rowid INTEGER, ") + kFieldTypes + "); INSERT INTO snippets " + kFields +
             " VALUES " + kRows + "; UPDATE snippets SET rowid = 100 - _rowid_;",
         kKeyOrder},
        {"a column named oid that is not the row key",
         std::string("CREATE TABLE snippets (oid INTEGER, ") + kFieldTypes + "); INSERT INTO snippets " + kFields +
             " VALUES " + kRows + "; UPDATE snippets SET oid = 100 - rowid;",
         kKeyOrder},
        {"a column named _rowid_ that is not the row key",
         std::string("CREATE TABLE snippets (_rowid_ TEXT, ") + kFieldTypes + "); INSERT INTO snippets " + kFields +
             " VALUES " + kRows + "; UPDATE snippets SET _rowid_ = 100 - rowid;",
         kKeyOrder},
        // A real row key under that name: its order stands.
        {"rowid INTEGER PRIMARY KEY, the row key itself",
         std::string("CREATE TABLE snippets (rowid INTEGER PRIMARY KEY, ") + kFieldTypes + "); INSERT INTO snippets " +
             kFields + " VALUES " + kRows + "; UPDATE snippets SET rowid = -rowid;",
         kReversed},
        {"a view of a plain table",
         std::string("CREATE TABLE data (k INTEGER PRIMARY KEY, ") + kFieldTypes + "); INSERT INTO data " + kFields +
             " VALUES " + kRows +
             "; CREATE VIEW snippets AS SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM data ORDER BY k;",
         kKeyOrder},
    };
    return all;
}

std::optional<std::int64_t> numberOf(const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
    return std::nullopt;
}
std::optional<std::string> textOf(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return std::nullopt;
}

// The records as the window reads them, in its order.
std::vector<Row> windowRecords(const std::string& path) {
    SnippetTable table(path);
    table.open();
    std::vector<Row> rows;
    for (table.first(); !table.eof(); table.next())
        rows.push_back(Row{numberOf(table.fieldValue("ID")), numberOf(table.fieldValue("PARENTID")),
                           textOf(table.fieldValue("CATEGORIA")), textOf(table.fieldValue("DESCRICAO")),
                           textOf(table.fieldValue("CODIGO")), textOf(table.fieldValue("NOTAS"))});
    // The memos read no value as empty text; the fixtures store none there.
    for (Row& r : rows) {
        if (r.codigo && r.codigo->empty()) r.codigo.reset();
        if (r.notas && r.notas->empty()) r.notas.reset();
    }
    return rows;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// check names the library's own backups folder, which differs by name.
std::string withoutBackups(const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find("/korvana/backups/") == std::string::npos) kept += line;
        at = end;
    }
    return kept;
}

// Every file below a folder, by relative path, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = bytesOf(e.path().string());
    return files;
}

// Each reader gives for the hostile file exactly what it gives for a plain
// library holding the window's records in the window's order.
TEST(HostileReaders, EveryReaderGivesTheWindowsRecordsAndNumbers) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string hostile = dir.file("hostile.db");
        const std::string plain = dir.file("plain.db");
        exec(hostile, f.sql);
        const std::string before = bytesOf(hostile);

        const std::vector<Row> records = windowRecords(hostile);
        std::vector<std::string> order;
        for (const Row& r : records)
            order.push_back(r.descricao == "-" ? r.categoria.value_or("") : r.descricao.value_or(""));
        ASSERT_EQ(order, f.order) << "the window's own order";
        writeTable(plain, records);

        auto same = [&](const std::vector<std::string>& args, const std::string& what) {
            SCOPED_TRACE(what);
            std::vector<std::string> onPlain = args;
            std::replace(onPlain.begin(), onPlain.end(), hostile, plain);
            CommandResult h = tool(args);
            const CommandResult p = tool(onPlain);
            EXPECT_EQ(h.code, p.code) << h.err;
            EXPECT_EQ(withoutBackups(h.out), withoutBackups(replaceAll(p.out, plain, hostile)));
            EXPECT_EQ(h.err, replaceAll(p.err, plain, hostile));
            return h;
        };
        EXPECT_EQ(same({"list", hostile}, "list").code, 0);
        same({"check", hostile}, "check");
        EXPECT_EQ(same({"find", "o", hostile}, "find").code, 0);
        for (int r = 1; r <= 6; ++r) same({"show", std::to_string(r), hostile}, "show " + std::to_string(r));
        {
            const CommandResult check = tool({"check", hostile});
            const auto lost = std::find(f.order.begin(), f.order.end(), "lost") - f.order.begin() + 1;
            EXPECT_NE(check.out.find("registro " + std::to_string(lost) + ": snippet \"lost\""), std::string::npos)
                << check.out;
        }

        ASSERT_EQ(tool({"export-json", hostile, dir.file("hostile.json")}).code, 0);
        ASSERT_EQ(tool({"export-json", plain, dir.file("plain.json")}).code, 0);
        EXPECT_EQ(bytesOf(dir.file("hostile.json")), bytesOf(dir.file("plain.json")));

        const CommandResult md = tool({"export-markdown", hostile, dir.file("hostile-md")});
        ASSERT_EQ(md.code, 0) << md.err;
        ASSERT_EQ(tool({"export-markdown", plain, dir.file("plain-md")}).code, 0);
        const auto exported = filesBelow(dir.file("hostile-md"));
        EXPECT_EQ(exported, filesBelow(dir.file("plain-md")));
        // The first "dup" in the window's order is the one without a number.
        ASSERT_TRUE(exported.count("A/dup.md"));
        EXPECT_NE(exported.at("A/dup.md").find(f.order.front() == "A" ? "first" : "second"), std::string::npos);

        EXPECT_EQ(bytesOf(hostile), before) << "a reader wrote the file";
        EXPECT_FALSE(fs::exists(hostile + "-journal"));
    }
}

// A view whose query never ends, quietly or while giving rows without end:
// every reader stops with the window's Portuguese error and exit 1, writes
// nothing, and the file stays as it was. Each run is a child with an alarm,
// so a regression fails instead of hanging the suite.
TEST(HostileReaders, AViewThatNeverEndsIsAnErrorForEveryReader) {
    for (const std::string& view : endlessViews()) {
        SCOPED_TRACE(view);
        TempDir dir;
        const std::string library = dir.file("banco.db");
        exec(library, view);
        const std::string before = bytesOf(library);
        const std::string expected = "A biblioteca \"" + library +
                                     "\" não pode ser lida: \"snippets\" é uma visão (view) cuja consulta não "
                                     "termina, ou dá mais dados do que a biblioteca poderia guardar.";
        const std::vector<std::vector<std::string>> commands = {
            {"export-json", library, dir.file("out.json")},
            {"export-markdown", library, dir.file("md")},
            {"list", library},
            {"check", library},
            {"find", "x", library},
            {"show", "1", library},
            // The copy is made page by page; counting its records is a read.
            {"backup", library, dir.file("copy.db")},
            {"restore", library, dir.file("restored.db")},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(60);
                const CommandResult r = tool(args);
                const bool ok = r.code == 1 && r.out.empty() && r.err.find(expected) != std::string::npos;
                if (!ok) std::fprintf(stderr, "exit %d\nout: %s\nerr: %s\n", r.code, r.out.c_str(), r.err.c_str());
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "the command hung or crashed";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with the view's error";
            EXPECT_FALSE(fs::exists(dir.file("out.json")));
            EXPECT_FALSE(fs::exists(dir.file("copy.db")));
            EXPECT_FALSE(fs::exists(dir.file("restored.db")));
            EXPECT_TRUE(!fs::exists(dir.file("md")) || fs::is_empty(dir.file("md")));
        }
        {
            // Such a file among the automatic copies: the list says it cannot
            // be read and goes on.
            const fs::path folder = fs::path(dataHome()) / "korvana" / "backups" / backup::backupFolderName(library);
            fs::create_directories(folder);
            fs::copy_file(library, folder / "2026-01-05.db");
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(60);
                const CommandResult r = tool({"backups", library});
                const bool ok = r.code == 0 && r.out.find("2026-01-05") != std::string::npos &&
                                r.out.find("ilegível") != std::string::npos;
                if (!ok) std::fprintf(stderr, "exit %d\nout: %s\nerr: %s\n", r.code, r.out.c_str(), r.err.c_str());
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "backups hung or misreported the copy";
            fs::remove_all(folder);
        }
        EXPECT_EQ(bytesOf(library), before) << "a reader wrote the file";
        EXPECT_FALSE(fs::exists(library + "-journal"));
    }
}

}  // namespace
}  // namespace korvana::testing
