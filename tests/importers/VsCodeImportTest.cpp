// VS Code's snippet files, comments and trailing commas included, imported
// and read back through list and show; the dry run, broken files, refusals.
#include <sqlite3.h>

#include "importers/ImportersSupport.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Mixes what strict JSON forbids: a line comment before the opening brace, a block comment over
// two lines, and trailing commas in lists and objects. The last entry has comment signs inside a
// string, which must survive, so comments can't be cut out without tracking quotes. The \r\n in
// "Main guard" is a JSON escape, since the literal is raw.
const char* const kPython = R"J(// Place your snippets for python here. Each snippet is defined under a snippet name.
{
	/* a block comment,
	   over lines */
	"Print to console": {
		"prefix": ["log", "pr"],
		"body": [
			"print('$1')",
			"$0",   // a comment after a value
		],
		"description": "Log output to console",
	},
	"Main guard": {"prefix": "main", "body": "if __name__ == '__main__':\r\n    main()", "scope": "python"},
	"url in text": {"body": "http://example.com/*not a comment*/ // still text"},
}
)J";

TEST(VsCodeImport, FileWithCommentsAndTrailingCommasComesAcrossWhole) {
    Workbench w;
    const std::string file = w.source("python.json", kPython);
    const CommandResult r = korvanaDb({"import", file, w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: VS Code"), std::string::npos);
    // The category counted is "python", taken from the file name; the dated top category is not in
    // the number.
    EXPECT_NE(r.out.find("1 categoria e 3 snippets"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tudo vem exatamente como está na origem."), std::string::npos) << r.out;
    const std::string top = todaysCategory("VS Code");
    EXPECT_EQ(listed(w.library, top),
              (std::vector<std::string>{"python/Main guard", "python/Print to console", "python/url in text"}));
    // The body's lines are joined by carriage return and line feed, and the placeholders $1 and $0
    // stay as text.
    EXPECT_EQ(shown(w.library, top + "/python/Print to console"), "print('$1')\r\n$0");
    // The description leads the notes; several prefixes share one line, joined by a comma and a
    // space.
    EXPECT_EQ(shown(w.library, top + "/python/Print to console", true), "Log output to console\r\nPrefixo: log, pr");
    EXPECT_EQ(shown(w.library, top + "/python/Main guard"), "if __name__ == '__main__':\r\n    main()");
    EXPECT_EQ(shown(w.library, top + "/python/Main guard", true), "Prefixo: main\r\nEscopo: python");
    EXPECT_EQ(shown(w.library, top + "/python/url in text"), "http://example.com/*not a comment*/ // still text");
    // What was there is untouched.
    EXPECT_EQ(shown(w.library, "Minha/antigo"), "x");
}

TEST(VsCodeImport, TheUserSnippetsFolderGivesACategoryPerFile) {
    Workbench w;
    w.source("snippets/python.json", kPython);
    // The category name is the file name without its extension, so this one becomes "global"
    // beside "python". Both files land under a single top category.
    w.source("snippets/global.code-snippets", R"({"Todo": {"prefix": "todo", "body": ["// TODO: $1"],
        "scope": "javascript,typescript"}})");
    const CommandResult r = korvanaDb({"import", w.sourceFolder() + "/snippets", w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string top = todaysCategory("VS Code");
    EXPECT_EQ(listed(w.library, top), (std::vector<std::string>{"global/Todo", "python/Main guard",
                                                                "python/Print to console", "python/url in text"}));
    EXPECT_EQ(shown(w.library, top + "/global/Todo", true), "Prefixo: todo\r\nEscopo: javascript,typescript");
}

TEST(VsCodeImport, DryRunPrintsTheSameReportAndLeavesTheLibraryByteForByte) {
    Workbench w;
    const std::string file =
        w.source("python.json", R"({"": {"body": "a"}, "x": {"body": 5}, "y": {"body": "b", "extra": 1}})");
    // Taken before the dry run and compared straight after it, since the real run further down is
    // meant to change the library.
    const std::string before = bytesOf(w.library);
    const CommandResult dry = korvanaDb({"import", "--dry-run", file, w.library});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(bytesOf(w.library), before);
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "korvana" / "backups" / "nenhuma"));
    const CommandResult real = korvanaDb({"import", file, w.library});
    ASSERT_EQ(real.code, 0) << real.err;
    // The report is every line before the run's own ending.
    auto report = [](const std::string& out) { return out.substr(0, out.find("\nSimulação")); };
    // The dry output is cut where its closing "Simulação" line begins, and the real output must
    // start with exactly that text. What follows in the real run, such as where the copy went, is
    // left out of the comparison.
    EXPECT_EQ(real.out.substr(0, report(dry.out).size()), report(dry.out));
    // One line for each odd entry: an empty name is replaced and the snippet kept, a body of the
    // wrong type drops the snippet, and an unknown field drops only that field. None of them makes
    // the run fail.
    for (const char* line : {"  python.json/: sem nome; importado como \"(sem nome)\"",
                             "  python.json/x: \"body\" não é um texto nem uma lista de textos; não importado",
                             "  python.json/y: o campo \"extra\" não tem lugar no Korvana; não importado"})
        EXPECT_NE(dry.out.find(line), std::string::npos) << line << "\n" << dry.out;
}

TEST(VsCodeImport, TheRealRunCopiesTheLibraryFirstAndSaysWhere) {
    Workbench w;
    const std::string before = bytesOf(w.library);
    const CommandResult r = korvanaDb({"import", w.source("python.json", kPython), w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string marker = "antes da importação: \"";
    const std::size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The path is what lies between the marker and the next quote: the start is at +
    // marker.size(), and the length is the position of that quote minus the start.
    const std::string copy = r.out.substr(at + marker.size(), r.out.find('"', at + marker.size()) - at - marker.size());
    // rfind with position 0 can match only at the start, so this asks whether the copy lies under
    // the user's data folder.
    EXPECT_EQ(copy.rfind(std::getenv("XDG_DATA_HOME"), 0), 0u) << copy;
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(readTable(copy).size(), readTable(w.library).size() - 5);  // the top, a category, three snippets
    // The two rows are the category and the snippet that Workbench wrote, so the copy was taken
    // before the import: 2 in the copy, 7 in the library.
    EXPECT_EQ(readTable(copy).size(), 2u);
    (void)before;
}

TEST(VsCodeImport, ASecondImportTheSameDayGetsANumber) {
    Workbench w;
    const std::string file = w.source("python.json", kPython);
    ASSERT_EQ(korvanaDb({"import", file, w.library}).code, 0);
    const CommandResult again = korvanaDb({"import", file, w.library});
    ASSERT_EQ(again.code, 0) << again.err;
    const std::string top = todaysCategory("VS Code");
    EXPECT_NE(again.out.find(inQuotes(top + " 2")), std::string::npos) << again.out;
    EXPECT_EQ(listed(w.library, top + " 2").size(), 3u);
    // listed() matches the name followed by a slash, so entries under the numbered category are
    // not counted here, and 3 means that the first import was left as it was.
    EXPECT_EQ(listed(w.library, top).size(), 3u);
}

TEST(VsCodeImport, ABrokenFileNamesItsLineAndWritesNothing) {
    struct Case {
        const char* bytes;
        int line;
    } const cases[] = {
        {"{\n  \"a\": {\"body\": \"x\"},\n  \"b\": {\"body\": \"y\"\n", 4},  // cut
        {"{\n  \"a\": {\"body\": \"x\"}\n  \"b\": {}\n}", 3},                // a missing comma
        {"{\n\n  /* never closed\n", 3},
        {"{\n  \"a\": {\"body\": tru}\n}", 2},
    };
    for (const Case& c : cases) {
        Workbench w;
        const std::string before = bytesOf(w.library);
        const std::string file = w.source("bad.json", c.bytes);
        // The format is forced, so that the broken text reaches the VS Code reader without having
        // to be recognised first.
        const CommandResult r = korvanaDb({"import", "--from", "vscode", file, w.library});
        EXPECT_EQ(r.code, 1) << c.bytes;
        EXPECT_NE(r.err.find(inQuotes(file) + ", linha " + std::to_string(c.line) + ":"), std::string::npos)
            << c.bytes << "\n"
            << r.err;
        EXPECT_NE(r.err.find("Nada foi gravado."), std::string::npos) << r.err;
        EXPECT_EQ(bytesOf(w.library), before);
    }
}

TEST(VsCodeImport, ALibraryTheToolWillNotWriteIsRefusedWithNothingWrittenAndNoCopy) {
    Workbench w;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(w.library.c_str(), &db), SQLITE_OK);
    // The trigger does nothing when it fires; its presence alone must make the import refuse the
    // library.
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TRIGGER t AFTER INSERT ON snippets BEGIN SELECT 1; END", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    // Read after the trigger is in and the connection is closed, so the comparison covers only
    // what the import does.
    const std::string before = bytesOf(w.library);
    const CommandResult r = korvanaDb({"import", w.source("python.json", kPython), w.library});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Nada foi gravado."), std::string::npos) << r.err;
    // No mention of a backup in the output shows that the refusal comes before the copying step.
    EXPECT_EQ(r.out.find("Cópia de segurança"), std::string::npos) << r.out;
    EXPECT_EQ(bytesOf(w.library), before);
}

TEST(VsCodeImport, AMissingLibraryIsRefusedBeforeTheSourceIsRead) {
    Workbench w;
    const std::string missing = w.dir.file("nenhuma.db");
    // The source is a good one, so the failure can only come from the library. Empty output shows
    // that no report was started.
    const CommandResult r = korvanaDb({"import", w.source("python.json", kPython), missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(inQuotes(missing) + " não existe"), std::string::npos) << r.err;
    // Opening a missing SQLite file can create it, so the refusal must also leave no empty library
    // behind.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(VsCodeImport, AnUnknownFormatNameIsAUsageError) {
    Workbench w;
    const CommandResult r = korvanaDb({"import", "--from", "word", w.source("a.json", "{}"), w.library});
    // Code 2 sets a wrong command line apart from an import that failed, which gives 1. The
    // message is expected to name the accepted formats.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("vscode"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace korvana::testing
