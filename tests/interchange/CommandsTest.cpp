/*
 * Calls the korvana-db entry function with argument lists and checks what a user would meet: the
 * exit code, the captured output and error text, and what ends up on disk. Each test builds its
 * libraries in its own TempDir, goes through korvanaDb and reads the CommandResult that comes
 * back. Messages are matched by fragments of their Portuguese sentences, so a reworded message
 * needs its fragment changed here too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "InterchangeSupport.h"
#include "store/SampleLibrary.h"
#include "support/CapturedRun.h"
#include "support/Sql.h"
#include "support/TestTable.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {
namespace {

using tools::runKorvanaDb;
namespace fs = std::filesystem;

using ToolRun = CommandResult;

// The list holds only what follows the program name, so an empty one is the "no command" case. The
// tool gets the capture's own streams in place of stdout and stderr, which is how its text reaches
// the result.
CommandResult korvanaDb(std::vector<std::string> args) {
    return runCaptured(std::move(args), [](int argc, char** argv, std::FILE* out, std::FILE* err) {
        return runKorvanaDb(argc, argv, {out, err});
    });
}

// A plain, case-sensitive substring search, so a word added here must not occur inside a
// Portuguese message. "command" passes that test because "comando" has a single m.
bool soundsEnglish(const std::string& text) {
    for (const char* word : {"Usage", "unknown", "missing", "expected", "Created", "Cannot", "command"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

TEST(KorvanaDb, SpeaksPortugueseAndNamesTheUsersFile) {
    TempDir dir;
    // Gives "new" an existing file to refuse and "export-json" a readable source, so that its case
    // can fail on the missing folder alone.
    writeSampleLibrary(dir.file("banco.db"));
    const struct {
        const char* name;
        std::vector<std::string> args;
        // 2 is for a command line the tool cannot follow, 1 for a command it understood but could
        // not carry out.
        int code;
        std::string errorPart;
    } cases[] = {
        {"no command", {}, 2, "falta o comando"},
        {"unknown command", {"voar"}, 2, "comando desconhecido: \"voar\""},
        {"no path", {"new"}, 2, "Uso: korvana-db new CAMINHO"},
        {"two paths", {"sample", "a", "b"}, 2, "Uso: korvana-db sample CAMINHO"},
        {"an existing library", {"new", dir.file("banco.db")}, 1, "Não foi possível criar a biblioteca"},
        {"an import into a missing folder", {"import-json", dir.file("x.json"), dir.file("falta/nova.db")}, 1, ""},
        {"an export into a missing folder",
         {"export-json", dir.file("banco.db"), dir.file("falta/saida.json")},
         1,
         "falta/saida.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = korvanaDb(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
        // Only the text before the first parenthesis is tested. Without one, find gives npos and
        // substr keeps the whole message.
        EXPECT_FALSE(soundsEnglish(r.err.substr(0, r.err.find('(')))) << r.err;  // ours comes first
        // Output is written under a temporary name ending in .parcial; the user never typed that
        // name, so no message may show it.
        EXPECT_EQ(r.err.find(".parcial"), std::string::npos) << r.err;
    }
    const ToolRun created = korvanaDb({"new", dir.file("nova.db")});
    EXPECT_EQ(created.code, 0);
    EXPECT_NE(created.out.find("Biblioteca vazia criada"), std::string::npos) << created.out;
    EXPECT_FALSE(soundsEnglish(created.out)) << created.out;
}

// The exports read a library as every other command does: a file that is not
// one is refused in the same Portuguese sentence that list gives, and nothing
// is written.
TEST(KorvanaDb, TheExportsRefuseANonLibraryInTheWordsOfTheOtherReaders) {
    TempDir dir;
    // Both files are valid SQLite: the first has no snippets table, the second has one that lacks
    // NOTAS.
    exec(dir.file("outra.db"), "CREATE TABLE x (a);");
    exec(dir.file("sem-notas.db"), "CREATE TABLE snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO);");
    for (const char* name : {"outra.db", "sem-notas.db"}) {
        SCOPED_TRACE(name);
        const ToolRun list = korvanaDb({"list", dir.file(name)});
        // Fatal, because the sentence the exports are compared with is cut from this error text.
        ASSERT_EQ(list.code, 1);
        // korvana-db: <sentence>\n
        const std::string sentence =
            list.err.substr(list.err.find(": ") + 2, list.err.find('\n') - list.err.find(": ") - 2);
        for (const char* command : {"export-json", "export-markdown"}) {
            SCOPED_TRACE(command);
            const ToolRun r = korvanaDb({command, dir.file(name), dir.file("saida")});
            EXPECT_EQ(r.code, 1);
            EXPECT_NE(r.err.find(sentence), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Nada foi gravado."), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
            // Every round uses the same target name, so a file left by one command would also fail
            // the rounds after it.
            EXPECT_FALSE(fs::exists(dir.file("saida")));
        }
    }
}

TEST(KorvanaDb, NamesFromALibraryArePrintedWithControlCharactersEscaped) {
    TempDir dir;
    {
        // The block ends the writer's life before the tool opens the library.
        RecordWriter w(dir.file("banco.db"));
        w.append({num(1), num(0), txt("A"), txt("-"), nul(), nul()});
        w.append({num(9), num(0), nul(), txt("\x1b]0;titulo\x07\x1b[2Jlimpa\r\nlinha"), nul(), nul()});
        w.finish();
    }
    const ToolRun r = korvanaDb({"export-markdown", dir.file("banco.db"), dir.file("md")});
    EXPECT_EQ(r.code, 0) << r.err;
    // The name's line feed is not searched for in raw form; the escaped text expected at the end
    // covers it.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    // Escape and bell come out as \x and two upper-case hex digits, carriage return and line feed
    // as \r and \n, all inside quotes.
    EXPECT_NE(r.out.find("\"\\x1B]0;titulo\\x07\\x1B[2Jlimpa\\r\\nlinha\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvana::testing
