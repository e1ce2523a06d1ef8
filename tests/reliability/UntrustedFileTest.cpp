// A library file from someone else may define "snippets" so that our writes
// would run its own SQL (triggers on the table, a view, a virtual table) or
// land in other rows or other values (a column hiding the row key, text
// fields of numeric type). A conflict clause is no such file: every write
// overrides it (see ForgedSchemaTest.cpp).
// Such a file can be read, but every write is refused with a message and
// the file stays byte for byte as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/Sql.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

const char* kRows = "INSERT INTO %t (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) VALUES "
                    "(1, 0, 'A', '-', NULL, NULL), (1, 0, '', 's1', 'one', 'n1'), (1, 0, '', 's2', 'two', NULL), "
                    "(2, 0, 'B', '-', NULL, NULL), (3, 2, 'B1', '-', NULL, NULL);";

std::string rowsInto(const std::string& table) {
    std::string sql = kRows;
    sql.replace(sql.find("%t"), 2, table);
    return sql;
}

struct HostileFile {
    const char* name;
    std::string sql;
    const char* why;  // the refusal's reason
};

const char* kTriggers =
    "a tabela \"snippets\" tem gatilhos (triggers), comandos do próprio arquivo que rodariam a cada alteração";

// The six fields after the given leading columns, with the given types.
std::string tableWith(const std::string& lead, const std::string& codigo = "TEXT", const std::string& tail = "") {
    return "CREATE TABLE snippets (" + lead +
           "ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, "
           "CODIGO " +
           codigo + ", NOTAS TEXT" + tail + ");";
}

const HostileFile kFiles[] = {
    {"a trigger that deletes the other rows on UPDATE",
     std::string(kSchema) + ";" + rowsInto("snippets") +
         "CREATE TRIGGER wipe AFTER UPDATE ON snippets BEGIN DELETE FROM snippets WHERE rowid <> new.rowid; END;",
     kTriggers},
    {"a trigger on INSERT",
     std::string(kSchema) + ";" + rowsInto("snippets") +
         "CREATE TRIGGER stamp AFTER INSERT ON snippets BEGIN UPDATE snippets SET CODIGO = 'rewritten'; END;",
     kTriggers},
    {"a trigger on DELETE, naming the table in capitals",
     std::string(kSchema) + ";" + rowsInto("snippets") +
         "CREATE TRIGGER keep BEFORE DELETE ON SNIPPETS BEGIN INSERT INTO SNIPPETS (ID) VALUES (99); END;",
     kTriggers},
    {"a view named snippets, writable through an INSTEAD OF trigger",
     "CREATE TABLE data (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, "
     "CODIGO TEXT, NOTAS TEXT);" +
         rowsInto("data") +
         "CREATE VIEW snippets AS SELECT * FROM data ORDER BY rid;"
         "CREATE TRIGGER redirect INSTEAD OF UPDATE ON snippets BEGIN DELETE FROM data; END;",
     kTriggers},
    {"a view named snippets",
     "CREATE TABLE data (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, "
     "CODIGO TEXT, NOTAS TEXT);" +
         rowsInto("data") + "CREATE VIEW snippets AS SELECT * FROM data ORDER BY rid;",
     "\"snippets\" é uma visão (view), e não uma tabela comum"},
    {"a virtual table named snippets",
     "CREATE VIRTUAL TABLE snippets USING fts5(ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS);" +
         rowsInto("snippets"),
     "\"snippets\" é uma tabela virtual, e não uma tabela comum"},
    // Every row's "rowid" column says 2: "WHERE rowid = 2" is all of them.
    {"a column named rowid that is not the row key",
     tableWith("rowid INTEGER, ") + rowsInto("snippets") + "UPDATE snippets SET rowid = 2;",
     "a coluna \"rowid\" da tabela \"snippets\" tem o nome da chave interna das linhas e a esconde, e uma "
     "gravação poderia atingir outro registro"},
    {"columns named oid, _rowid_ and rowid: no name left for the row key",
     tableWith("oid TEXT, _rowid_ INTEGER, rowid INTEGER, ") + rowsInto("snippets") +
         "UPDATE snippets SET oid = 'x', _rowid_ = 1, rowid = 1;",
     "a coluna \"oid\" da tabela \"snippets\" tem o nome da chave interna das linhas e a esconde, e uma "
     "gravação poderia atingir outro registro"},
    {"CODIGO of numeric type turns \"1.10\" into 1.1",
     tableWith("rid INTEGER PRIMARY KEY, ", "NUMERIC") + rowsInto("snippets"),
     "a coluna \"CODIGO\" (NUMERIC) da tabela \"snippets\" é de tipo numérico e mudaria o texto gravado "
     "(\"1.10\" viraria 1.1)"},
    {"NOTAS of integer type",
     "CREATE TABLE snippets (ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, "
     "notas DECIMAL(10, 2));" +
         rowsInto("snippets"),
     "a coluna \"notas\" (DECIMAL(10, 2)) da tabela \"snippets\" é de tipo numérico e mudaria o texto "
     "gravado (\"1.10\" viraria 1.1)"},
};

// A writing command as the user gives it, with what it needs selected first.
struct Command {
    const char* name;
    const char* select;
    bool typesText;
    std::function<void(FormFixture&)> run;
};

const Command kCommands[] = {
    {"save", "s1", true, [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
    {"leave edit mode", "s1", true, [](FormFixture& fx) { fx.ui.setChecked(CheckBox::EditMode, false); }},
    {"add category", "A", false,
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddPasta);
     }},
    {"add subcategory", "A", false,
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSub);
     }},
    {"add snippet", "A", false,
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSnippet);
     }},
    {"rename snippet", "s1", false, [](FormFixture& fx) { fx.f().ListaEdited(fx.node("s1"), "novo"); }},
    {"rename category", "A", false, [](FormFixture& fx) { fx.f().ListaEdited(fx.node("A"), "A2"); }},
    {"move snippet", "s1", false, [](FormFixture& fx) { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }},
    {"remove snippet", "s2", false,
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
    {"remove category", "B", false,
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
};

TEST(UntrustedFile, ReadsButRefusesEveryWriteAndNeverRunsTheFilesSql) {
    for (const HostileFile& file : kFiles) {
        SCOPED_TRACE(file.name);
        for (const Command& c : kCommands) {
            SCOPED_TRACE(c.name);
            FormFixture fx;
            exec(fx.db(), file.sql);
            const std::string before = bytesOf(fx.db());

            // Reading: the tree, a snippet's texts, a search in the code.
            fx.start(nullptr);
            ASSERT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
            EXPECT_TRUE(fx.ui.messages.empty());
            ASSERT_EQ(fx.dump(), "A(s1,s2),B(B1)");
            fx.click("s1");
            EXPECT_EQ(fx.ui.memo[0], "one");
            EXPECT_EQ(fx.ui.memo[1], "n1");
            fx.ui.inputAnswers.push_back("TWO");
            ASSERT_TRUE(fx.run([&] { fx.f().ProcurarClick(Sender::Procurar); }));
            EXPECT_EQ(fx.ui.memo[0], "two");

            // Writing: refused, whatever the command.
            fx.editMode(true);
            fx.click(c.select);
            if (c.typesText) fx.ui.type(Memo::Codigo, "typed");
            EXPECT_FALSE(fx.run([&] { c.run(fx); }));
            ASSERT_EQ(fx.ui.errors.size(), 1u);
            EXPECT_EQ(fx.ui.errors[0], "A biblioteca \"" + fx.db() + "\" não pode ser alterada: " + file.why +
                                           ". Nada foi gravado; ela só pode ser lida.");
            if (c.typesText) {
                EXPECT_EQ(fx.ui.memo[0], "typed");
                EXPECT_TRUE(fx.f().Alterado);
            }
            fx.form.reset();
            EXPECT_EQ(bytesOf(fx.db()), before) << "the file was written";
            EXPECT_FALSE(fs::exists(fx.db() + "-journal"));
        }
    }
}

// A view is read through a copy; one whose query never ends, quietly or
// while giving rows without end, must end in an error, not a hang or a disk
// filled with the copy. Run in a child so a regression fails instead of
// hanging the suite.
TEST(UntrustedFile, AViewThatNeverEndsGivesAnErrorNotAHang) {
    for (const std::string& view : endlessViews()) {
        SCOPED_TRACE(view);
        FormFixture fx;
        exec(fx.db(), view);
        const std::string before = bytesOf(fx.db());
        const std::string expected = "A biblioteca \"" + fx.db() +
                                     "\" não pode ser lida: \"snippets\" é uma visão (view) cuja consulta não "
                                     "termina, ou dá mais dados do que a biblioteca poderia guardar.";
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(30);
            fx.start(nullptr);
            const bool one = fx.ui.errors.size() == 1 && fx.ui.errors[0].rfind(expected, 0) == 0;
            if (!one) std::fprintf(stderr, "%s\n", fx.ui.errors.empty() ? "(no error)" : fx.ui.errors[0].c_str());
            _exit(one && fx.dump().empty() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "start-up hung or crashed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with a clear error";
        EXPECT_EQ(bytesOf(fx.db()), before);
    }
}

// The same file with its trigger dropped is an ordinary library again.
TEST(UntrustedFile, WithoutTheTriggerTheLibraryIsWritable) {
    FormFixture fx;
    exec(fx.db(), std::string(kSchema) + ";" + rowsInto("snippets") +
                      "CREATE TRIGGER wipe AFTER UPDATE ON snippets BEGIN DELETE FROM snippets; END;");
    fx.start(nullptr);
    fx.editMode(true);
    fx.click("s1");
    EXPECT_FALSE(fx.run([&] { fx.f().ListaEdited(fx.node("s1"), "novo"); }));
    exec(fx.db(), "DROP TRIGGER wipe");
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    fx.click("s1");
    ASSERT_TRUE(fx.run([&] { fx.f().ListaEdited(fx.node("s1"), "novo"); })) << fx.ui.errors.back();
    EXPECT_EQ(fx.rows().size(), 5u);
    EXPECT_EQ(fx.rows()[1].descricao, "novo");
}

}  // namespace
}  // namespace korvana::testing
