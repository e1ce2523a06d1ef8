// Sources built to hurt: sizes, counts, nesting and names. Each ends in a
// clear error with nothing written, or in a bounded import that reports.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "importers/Import.h"
#include "importers/ImportersSupport.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Runs an import that has to fail and checks four things: exit code 1, the expected words, the
// statement that nothing was written, and a library identical byte for byte. Options in extra go
// between the command and the file.
void expectRefused(const Workbench& w, const std::string& file, const std::string& said,
                   const std::vector<std::string>& extra = {}) {
    const std::string before = bytesOf(w.library);
    std::vector<std::string> args{"import"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file);
    args.push_back(w.library);
    const CommandResult r = korvanaDb(args);
    EXPECT_EQ(r.code, 1) << file;
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err.substr(0, 400);
    EXPECT_NE(r.err.find("Nada foi gravado."), std::string::npos) << r.err.substr(0, 400);
    EXPECT_EQ(bytesOf(w.library), before);
}

// A named pipe never has a writer here: opening it as a file would wait for
// ever. The alarm turns such a wait into a failure instead of a hung suite.
TEST(HostileSources, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    Workbench w;
    // The path must not exist yet, as mkfifo fails on an existing one; hence dir.file, which only
    // names it, and not source, which writes a file.
    const std::string pipe = w.dir.file("tubo.json");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(60);
    expectRefused(w, pipe, "não é um arquivo nem uma pasta");
    // Naming a format must not open a way around the check, so each reader has to refuse the pipe
    // too. Here only the pipe's name is required in the message, besides the usual refusal.
    for (const char* format : {"vscode", "pet", "cherrytree", "masscode", "snippetslab"}) {
        SCOPED_TRACE(format);
        expectRefused(w, pipe, "tubo.json", {"--from", format});
    }
    const std::string folder = w.dir.file("pasta");
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo((folder + "/tubo.md").c_str(), 0600), 0);
    // A pipe inside a folder is a different path through the code: it is met while walking, not
    // given as the source. The output must mention it, whatever the exit code.
    const CommandResult r = korvanaDb({"import", "--dry-run", folder, w.library});
    EXPECT_NE(r.out.find("tubo.md"), std::string::npos) << r.out << r.err;
    ::alarm(0);
}

TEST(HostileSources, AMillionEntriesEndInAnError) {
    Workbench w;
    std::string json = "{";
    // Every entry is an object holding a string, so there are at least two million values in a
    // file of modest size. The bound is on their number, not on bytes.
    for (int i = 0; i < 1000000; ++i) json += "\"s" + std::to_string(i) + "\":{\"body\":\"\"},";
    json += "}";
    expectRefused(w, w.source("muitos.json", json), "valores no arquivo");
}

TEST(HostileSources, NestingAHundredThousandDeepEndsInAnError) {
    Workbench w;
    expectRefused(
        w, w.source("fundo.json", "{\"a\":{\"body\":" + std::string(100000, '[') + std::string(100000, ']') + "}}"),
        "linha 1: os valores se aninham mais de 256 níveis");
    expectRefused(w, w.source("fundo.toml", "[[snippets]]\ncommand = " + std::string(100000, '[') + "\n"),
                  "aninha listas e tabelas mais de 256 níveis", {"--from", "pet"});
}

TEST(HostileSources, AHundredMegabyteStringEndsInAnError) {
    Workbench w;
    // The string has 100 x 1048576 = 104857600 bytes, well over the 67108864 allowed.
    expectRefused(w, w.source("enorme.json", "{\"a\":{\"body\":\"" + std::string(100u << 20, 'x') + "\"}}"),
                  "mais que o limite de 67108864 bytes");
}

TEST(HostileSources, AValueOverTheLimitInASourceDatabaseEndsInAnError) {
    Workbench w;
    const std::string file = w.dir.file("grande.ctb");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // SQLite's printf repeats the character to the given precision, so txt holds 5000 bytes
    // against the limit of 1000 set below.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE node (node_id INTEGER, name TEXT, txt TEXT, syntax TEXT, tags TEXT);"
                           "CREATE TABLE children (node_id INTEGER, father_id INTEGER, sequence INTEGER);"
                           "INSERT INTO node VALUES (1, 'a', printf('%.*c', 5000, 'x'), 'sh', '');"
                           "INSERT INTO children VALUES (1, 0, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    importers::Limits limits;
    limits.textBytes = 1000;
    try {
        // With no format given, the file has to be recognised first. The try block is there to
        // read the message; an exception of any other type is not caught and fails the test.
        importers::prepare(file, std::nullopt, limits);
        ADD_FAILURE() << "no error";
    } catch (const importers::ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("tem um valor com mais de 1000 bytes"), std::string::npos) << e.what();
    }
}

TEST(HostileSources, AFolderWithTooManyEntriesEndsInAnError) {
    Workbench w;
    for (int i = 0; i < 30; ++i) w.source("muitos/f" + std::to_string(i), "x");
    importers::Limits limits;
    // Thirty files against a limit of twenty. Too many entries stop the whole import, unlike a
    // single file that is too large, which is just left out with a note.
    limits.items = 20;
    try {
        importers::prepare(w.sourceFolder() + "/muitos", importers::Format::Folder, limits);
        ADD_FAILURE() << "no error";
    } catch (const importers::ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("mais de 20 arquivos e pastas"), std::string::npos) << e.what();
    }
}

TEST(HostileSources, FoldersNestedPastTheLimitAreReportedNotWalked) {
    Workbench w;
    w.source("a/b/c/d/e/f.txt", "x");
    importers::Limits limits;
    // Depth is handled more gently than the number of entries: b and c become categories, d is
    // noted, and the import goes on.
    limits.depth = 3;
    const importers::Prepared p = importers::prepare(w.sourceFolder() + "/a", importers::Format::Folder, limits);
    EXPECT_EQ(p.plan.categories(), 2);  // b and c
    // One note stands for the whole branch. Nothing is said of e or f.txt, because d was never
    // entered.
    ASSERT_EQ(p.plan.notes().size(), 1u);
    EXPECT_EQ(p.plan.notes()[0].where, "b/c/d");
}

TEST(HostileSources, NamesFollowTheWindowsRulesAndNothingOfThemIsLost) {
    Workbench w;
    const std::string longName(300, 'n');
    // Five awkward names: control characters, 300 letters, an empty one, a lone dash, and 254
    // letters followed by two of two bytes each. The last is 256 characters long, one too many.
    const std::string file =
        w.source("nomes.json", "{\"a\\u0007b\\nc\": {\"body\": \"1\"}, \"" + longName +
                                   "\": {\"body\": \"2\", \"description\": \"d\"}, \"\": {\"body\": "
                                   "\"3\"}, \"-\": {\"body\": \"4\"}, \"" +
                                   std::string(254, 'x') + "\xC3\xA7\xC3\xA7\": {\"body\": \"5\"}}");
    const CommandResult r = korvanaDb({"import", file, w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string top = todaysCategory("VS Code");
    const std::string cut(255, 'n');
    // Two snippets may share a name, so the empty one and the dash both appear as "(sem nome)".
    // The last name keeps 254 letters and one ç, which is 255 characters but 256 bytes: the cut
    // counts characters and never splits one.
    EXPECT_EQ(listed(w.library, top),
              (std::vector<std::string>{"nomes/(sem nome)", "nomes/(sem nome)", "nomes/a b c", "nomes/" + cut,
                                        "nomes/" + std::string(254, 'x') + "\xC3\xA7"}));
    EXPECT_EQ(shown(w.library, top + "/nomes/a b c", true), "Nome original: a\ab\r\nc");
    // The original name comes first in the notes, then a blank line and the snippet's own
    // description, which must not be displaced.
    EXPECT_EQ(shown(w.library, top + "/nomes/" + cut, true), "Nome original: " + longName + "\r\n\r\nd");
    // The report writes control characters as visible escapes, \x07 and \n, so that each note
    // stays on one line and the bell never reaches the terminal.
    for (const std::string& line :
         {std::string("nomes.json/a\\x07b\\nc: o nome tinha caracteres de controle, trocados por espaços; o nome "
                      "completo está nas notas"),
          "nomes.json/" + longName + ": o nome passava de 255 caracteres e foi cortado; o nome completo está nas notas",
          std::string("nomes.json/: sem nome; importado como \"(sem nome)\""),
          std::string("nomes.json/-: o nome \"-\" marca as categorias na tabela; importado como \"(sem nome)\"")})
        EXPECT_NE(r.out.find("  " + line + "\n"), std::string::npos) << line << "\n" << r.out;
}

}  // namespace
}  // namespace korvana::testing
