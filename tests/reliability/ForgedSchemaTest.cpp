// Files whose schema rows were written by hand (writable_schema): SQLite
// loads a table, trigger, view or index whatever case its type is spelled
// in. Every window command is run on each such file and on a plain library holding the same rows: it either
// leaves the file exactly as it was, with a message, or leaves it exactly as
// the plain library ends up. Nothing but the target row ever changes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/Sql.h"

namespace korvana::testing {
namespace {

const char* kRows = "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) VALUES "
                    "(1, 0, 'A', '-', NULL, NULL), (1, 0, '', 's1', 'one', 'n1'), (1, 0, '', 's2', '1.10', NULL), "
                    "(2, 0, 'B', '-', NULL, NULL), (3, 2, 'B1', '-', NULL, NULL);";

std::string table(const std::string& columns, const std::string& tail = "") {
    return "CREATE TABLE snippets (" + columns + ")" + tail + ";";
}
const std::string kPlainColumns =
    "rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT";

// A schema row's type rewritten as another program could.
std::string forge(const std::string& name, const std::string& type) {
    return "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET type = '" + type + "' WHERE name = '" + name +
           "'; PRAGMA writable_schema = OFF;";
}

enum class Expect { ReadOnly, Writable };

struct ForgedFile {
    const char* name;
    std::string sql;
    Expect expect;
};

const std::string kWipe =
    "CREATE TRIGGER wipe AFTER UPDATE ON snippets BEGIN DELETE FROM snippets WHERE rid <> new.rid; END;";

const ForgedFile kFiles[] = {
    {"an UPDATE trigger typed 'Trigger'", table(kPlainColumns) + kRows + kWipe + forge("wipe", "Trigger"),
     Expect::ReadOnly},
    {"an INSERT trigger typed 'TRIGGER'",
     table(kPlainColumns) + kRows +
         "CREATE TRIGGER stamp AFTER INSERT ON snippets BEGIN UPDATE snippets SET CODIGO = 'x'; END;" +
         forge("stamp", "TRIGGER"),
     Expect::ReadOnly},
    {"a DELETE trigger typed 'tRiGgEr'",
     table(kPlainColumns) + kRows +
         "CREATE TRIGGER keep BEFORE DELETE ON snippets BEGIN INSERT INTO snippets (ID) VALUES (99); END;" +
         forge("keep", "tRiGgEr"),
     Expect::ReadOnly},
    {"a table typed 'Table' with CODIGO UNIQUE ON CONFLICT REPLACE",
     table("ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT UNIQUE ON CONFLICT REPLACE, "
           "NOTAS TEXT") +
         kRows + forge("snippets", "Table"),
     Expect::Writable},
    {"a table typed 'TABLE' with a numeric CODIGO",
     table("rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO NUMERIC, "
           "NOTAS TEXT") +
         kRows + forge("snippets", "TABLE"),
     Expect::ReadOnly},
    {"a table typed 'tAbLe' with a column named rowid",
     table("rowid INTEGER, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT") +
         kRows + "UPDATE snippets SET rowid = 2;" + forge("snippets", "tAbLe"),
     Expect::ReadOnly},
    {"a table typed 'Table' whose key ignores conflicts",
     table("rid integer primary key on conflict ignore, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, "
           "DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT, UNIQUE (ID, DESCRICAO) ON CONFLICT IGNORE") +
         kRows + forge("snippets", "Table"),
     Expect::Writable},
    {"NOT NULL ON CONFLICT REPLACE on NOTAS",
     table("ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, "
           "NOTAS TEXT NOT NULL ON CONFLICT REPLACE DEFAULT 'n1'") +
         "INSERT INTO snippets VALUES (1, 0, 'A', '-', NULL, ''), (1, 0, '', 's1', 'one', 'n1'), "
         "(1, 0, '', 's2', '1.10', ''), (2, 0, 'B', '-', NULL, ''), (3, 2, 'B1', '-', NULL, '');" +
         forge("snippets", "Table"),
     Expect::Writable},
    {"UNIQUE ... ON CONFLICT IGNORE on the table",
     table(kPlainColumns + ", UNIQUE (ID, DESCRICAO) ON CONFLICT IGNORE") + kRows, Expect::Writable},
    {"UNIQUE ON CONFLICT REPLACE on a column",
     table("ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, "
           "NOTAS TEXT UNIQUE ON CONFLICT REPLACE") +
         kRows,
     Expect::Writable},
    {"a row key that replaces on conflict, in lower case",
     table("rid integer primary key on conflict replace, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, "
           "DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT") +
         kRows,
     Expect::Writable},
    {"a CHECK on CODIGO and a unique index typed 'Index'",
     table(kPlainColumns + ", CHECK (CODIGO IS NULL OR length(CODIGO) < 100)") + kRows +
         "CREATE UNIQUE INDEX names ON snippets (ID, DESCRICAO);" + forge("names", "Index"),
     Expect::Writable},
    {"a foreign key that would cascade, typed 'Table'",
     table(kPlainColumns + ", FOREIGN KEY (ID) REFERENCES snippets (rid) ON DELETE CASCADE ON UPDATE CASCADE") + kRows +
         forge("snippets", "Table"),
     Expect::Writable},
    {"a computed NOTAS, typed 'TABLE'",
     table("rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, "
           "NOTAS TEXT GENERATED ALWAYS AS (upper(CODIGO)) VIRTUAL") +
         "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO) VALUES (1, 0, 'A', '-', NULL), "
         "(1, 0, '', 's1', 'one'), (1, 0, '', 's2', '1.10'), (2, 0, 'B', '-', NULL), (3, 2, 'B1', '-', NULL);" +
         forge("snippets", "TABLE"),
     Expect::ReadOnly},
    {"a STRICT table with ANY columns",
     table("rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA ANY, DESCRICAO ANY, CODIGO ANY, "
           "NOTAS ANY",
           " STRICT") +
         kRows,
     Expect::Writable},
    {"a view typed 'View'",
     "CREATE TABLE data (" + kPlainColumns + ");" + std::string(kRows).replace(12, 8, "data") +
         "CREATE VIEW snippets AS SELECT * FROM data ORDER BY rid;" + forge("snippets", "View"),
     Expect::ReadOnly},
    {"a view typed 'VIEW' with an INSTEAD OF trigger typed 'Trigger'",
     "CREATE TABLE data (" + kPlainColumns + ");" + std::string(kRows).replace(12, 8, "data") +
         "CREATE VIEW snippets AS SELECT * FROM data ORDER BY rid;"
         "CREATE TRIGGER redirect INSTEAD OF UPDATE ON snippets BEGIN DELETE FROM data; END;" +
         forge("snippets", "VIEW") + forge("redirect", "Trigger"),
     Expect::ReadOnly},
};

struct Command {
    const char* name;
    const char* select;
    const char* typed;  // typed into the code memo first, or null
    std::function<void(FormFixture&)> run;
};

void answer(FormFixture& fx, const char* name) { fx.ui.inputAnswers.push_back(name); }

const Command kCommands[] = {
    {"save", "s1", "typed", [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
    {"save the code another snippet holds", "s2", "one",
     [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
    {"leave edit mode", "s1", "typed", [](FormFixture& fx) { fx.ui.setChecked(CheckBox::EditMode, false); }},
    {"add category", "A", nullptr,
     [](FormFixture& fx) {
         answer(fx, "Nova");
         fx.f().AddPastaClick(Sender::AddPasta);
     }},
    {"add subcategory", "A", nullptr,
     [](FormFixture& fx) {
         answer(fx, "Nova");
         fx.f().AddPastaClick(Sender::AddSub);
     }},
    {"add snippet with a name taken", "A", nullptr,
     [](FormFixture& fx) {
         answer(fx, "s1");
         fx.f().AddPastaClick(Sender::AddSnippet);
     }},
    {"rename snippet", "s1", nullptr, [](FormFixture& fx) { fx.f().ListaEdited(fx.node("s1"), "s2"); }},
    {"rename category", "A", nullptr, [](FormFixture& fx) { fx.f().ListaEdited(fx.node("A"), "A2"); }},
    {"move snippet", "s1", nullptr, [](FormFixture& fx) { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }},
    {"remove snippet", "s2", nullptr,
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
    {"remove category", "B", nullptr,
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
};

// Every row's six values as SQLite holds them (quote() keeps 1.1 apart
// from '1.10'), in the table's own order.
std::vector<std::string> heldRows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::vector<std::string> out;
    if (sqlite3_prepare_v2(db,
                           "SELECT quote(ID) || '|' || quote(PARENTID) || '|' || quote(CATEGORIA) || '|' || "
                           "quote(DESCRICAO) || '|' || quote(CODIGO) || '|' || quote(NOTAS) FROM snippets",
                           -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        out.push_back(std::string("unreadable: ") + sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

struct Outcome {
    bool ok = false;
    std::vector<std::string> errors;
    std::string memo;
};

Outcome runCommand(FormFixture& fx, const Command& c) {
    fx.start(nullptr);
    Outcome out;
    if (!fx.ui.errors.empty()) {
        out.errors = fx.ui.errors;
        return out;
    }
    fx.editMode(true);
    fx.click(c.select);
    if (c.typed) fx.ui.type(Memo::Codigo, c.typed);
    out.ok = fx.run([&] { c.run(fx); });
    out.errors = fx.ui.errors;
    out.memo = fx.ui.memo[0];
    fx.form.reset();
    return out;
}

TEST(ForgedSchema, EveryCommandChangesOnlyItsTargetOrNothing) {
    for (const ForgedFile& file : kFiles) {
        SCOPED_TRACE(file.name);
        for (const Command& c : kCommands) {
            SCOPED_TRACE(c.name);
            FormFixture fx;
            exec(fx.db(), file.sql);
            ASSERT_EQ(heldRows(fx.db()).size(), 5u) << heldRows(fx.db())[0];
            // The same rows in a plain library, and what the command makes of them there.
            FormFixture plain;
            const std::string fields = "ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS";
            exec(plain.db(), table(kPlainColumns) + "ATTACH '" + fx.db() + "' AS forged; INSERT INTO snippets (" +
                                 fields + ") SELECT " + fields + " FROM forged.snippets; DETACH forged;");
            const Outcome expected = runCommand(plain, c);
            ASSERT_TRUE(expected.ok) << expected.errors[0];

            const std::vector<std::string> before = heldRows(fx.db());
            const std::string bytes = bytesOf(fx.db());
            const Outcome got = runCommand(fx, c);
            if (got.ok) {
                EXPECT_EQ(heldRows(fx.db()), heldRows(plain.db()));
                EXPECT_EQ(file.expect, Expect::Writable) << "a write went through";
                continue;
            }
            // Refused: one message, the file untouched, the typed text on screen.
            ASSERT_EQ(got.errors.size(), 1u);
            EXPECT_EQ(heldRows(fx.db()), before);
            if (file.expect == Expect::ReadOnly) {
                EXPECT_NE(got.errors[0].find("não pode ser alterada"), std::string::npos) << got.errors[0];
                EXPECT_EQ(bytesOf(fx.db()), bytes) << "the file was written";
            }
            if (c.typed) {
                EXPECT_EQ(got.memo, c.typed);
            }
        }
    }
}

// Where the file's own constraints turn a write into another row's change,
// the write is an error and the other row stays.
TEST(ForgedSchema, AConflictClauseNeitherReplacesNorDropsRows) {
    for (const ForgedFile& file : kFiles) {
        if (file.expect != Expect::Writable) continue;
        SCOPED_TRACE(file.name);
        FormFixture fx;
        exec(fx.db(), file.sql);
        const std::vector<std::string> before = heldRows(fx.db());
        const Outcome got = runCommand(fx, kCommands[1]);  // s2 takes s1's code
        const bool uniqueCode = std::string(file.name).find("CODIGO UNIQUE") != std::string::npos;
        EXPECT_EQ(got.ok, !uniqueCode);
        if (!got.ok) {
            EXPECT_EQ(heldRows(fx.db()), before);
            EXPECT_EQ(got.memo, "one");
        }
        ASSERT_EQ(heldRows(fx.db()).size(), 5u) << "a row was replaced";
    }
}

// A view never ends bound whatever its type is spelled as: the start ends
// in an error, not a hang. In a child, so a regression fails the test.
TEST(ForgedSchema, AnEndlessViewTypedOtherwiseIsStillBounded) {
    for (const std::string& view : endlessViews()) {
        for (const char* type : {"View", "VIEW", "table"}) {
            SCOPED_TRACE(std::string(type) + ": " + view);
            FormFixture fx;
            exec(fx.db(), view + ";" + forge("snippets", type));
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(30);
                fx.start(nullptr);
                _exit(fx.ui.errors.size() == 1 && fx.dump().empty() ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "start-up hung or crashed";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with a clear error";
        }
    }
}

}  // namespace
}  // namespace korvana::testing
