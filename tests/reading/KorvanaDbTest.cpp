// korvana-db's one table as the tool runs it: every command's --help, the
// tool's help, options no command knows, and names quoted on their line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestTable.h"
#include "support/UserFolders.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Walks the groups, then the commands inside each, so the result keeps the table's order. The
// pointers lead into the table itself and hold only as long as it does.
std::vector<const cli::Command*> everyCommand() {
    std::vector<const cli::Command*> all;
    for (const cli::Group& g : tools::korvanaDbTable().groups)
        for (const cli::Command& c : g.commands) all.push_back(&c);
    return all;
}

bool isEmptyFolder(const fs::path& p) { return fs::is_empty(p); }

// Run in an empty folder, so that whatever a command would write shows.
class InEmptyFolder {
public:
    // here_ takes the old folder before the constructor's body moves the process into dir_; read
    // after the move, it would name the temporary folder.
    InEmptyFolder() : here_(fs::current_path()) { fs::current_path(dir_.path()); }
    // Goes back before the members are destroyed, so the process is no longer inside dir_'s folder
    // when the TempDir ends.
    ~InEmptyFolder() { fs::current_path(here_); }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    fs::path here_;
};

// The names are written out, so adding, dropping or moving a command in the table means changing
// this list and the completion file too.
TEST(KorvanaDbTable, HoldsEveryCommandInTheOrderOfTheHelp) {
    std::vector<std::string> names;
    for (const cli::Command* c : everyCommand()) names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<std::string>{"new", "sample", "convert-paradox", "export-json", "import-json",
                                               "export-markdown", "import", "backup", "backups", "restore", "check",
                                               "find", "show", "list", "trash", "untrash", "versions"}));
    // The bash completion offers every one of them.
    std::ifstream in(std::string(KORVANA_SOURCE_DIR) + "/data/korvana-db.bash-completion");
    std::stringstream completion;
    completion << in.rdbuf();
    const std::string text = completion.str();
    // The offered words sit between the opening text, 12 characters long with its quote, and the
    // next quote followed by " --".
    const std::size_t from = text.find("compgen -W \""), to = text.find("\" --", from);
    // A missing opening text must stop the test here: npos + 12 wraps round to 11, and the cut
    // below would take unrelated text.
    ASSERT_NE(from, std::string::npos);
    std::istringstream offered(text.substr(from + 12, to - from - 12));
    std::vector<std::string> words;
    // --help is offered beside the commands but is not one; the words left must match the table in
    // order as well.
    for (std::string w; offered >> w;)
        if (w != "--help") words.push_back(w);
    EXPECT_EQ(words, names);
}

// --help and -h are each command's usage, never a file to create or read.
TEST(KorvanaDbTable, EveryCommandAnswersHelpWithItsUsageAndWritesNothing) {
    const InEmptyFolder folder;
    for (const cli::Command* c : everyCommand()) {
        std::vector<std::vector<std::string>> asks = {{c->name, "--help"}, {c->name, "-h"}};
        // Commands not marked FirstIsTerm must also notice --help after a file name. For "new
        // nova.db --help", acting on the name first would create a file.
        if (c->dashes != cli::Dashes::FirstIsTerm) asks.push_back({c->name, "nova.db", "--help"});
        for (const std::vector<std::string>& words : asks) {
            SCOPED_TRACE(words[0] + " " + words[1]);
            const CommandResult r = korvanaDb(words);
            EXPECT_EQ(r.code, 0) << r.err;
            // rfind with position 0 can match only at the very start, so this is a prefix test:
            // more text, such as show's option list, may follow.
            EXPECT_EQ(r.out.rfind("uso: korvana-db " + c->name + " " + c->synopsis + "\n\n" + c->help + "\n", 0), 0u)
                << r.out;
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
    // A relative name like nova.db would land in this folder, so a single file here means one of
    // the asks was carried out.
    EXPECT_TRUE(isEmptyFolder(folder.dir().path()));
    const CommandResult show = korvanaDb({"show", "-h"});
    EXPECT_NE(show.out.find("\n  --record N  "), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("(sem BIBLIOTECA: banco.db na pasta atual"), std::string::npos) << show.out;
}

TEST(KorvanaDbTable, TheToolsHelpListsEveryCommand) {
    const CommandResult help = korvanaDb({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const cli::Command* c : everyCommand())
        EXPECT_NE(help.out.find("\n  " + c->name + " " + c->synopsis + "\n      " + c->help + "\n"), std::string::npos)
            << c->name << "\n"
            << help.out;
    EXPECT_NE(help.out.find("\n  COMANDO --help\n"), std::string::npos) << help.out;
    // With no words at all, the message and then the same text as --help go to the error stream.
    EXPECT_EQ(korvanaDb({}).err, "korvana-db: falta o comando.\n\n" + help.out);
}

// An option the creating and exporting commands do not know is refused, not
// taken for the name of the file to write.
TEST(KorvanaDbTable, CommandsThatWriteRefuseUnknownOptions) {
    const InEmptyFolder folder;
    // The one file the folder starts with; the count after the loop expects it and nothing more.
    const std::string lib = folder.dir().file("banco.db");
    writeTable(lib, {category(1, 0, "A"), snippet(1, "s", std::string("x"))});
    // The unknown option stands before the file name, after it or alone. The first element names
    // its type so that the loop can deduce the list's; bare braces could not give it.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"new", "-x"},
                                                  {"sample", "--force", "nova.db"},
                                                  {"export-json", lib, "-o"},
                                                  {"import-json", "--json", "nova.db"},
                                                  {"export-markdown", lib, "--dir"},
                                                  {"convert-paradox", "-f"},
                                                  {"backup", lib, "--to"}}) {
        SCOPED_TRACE(words[0]);
        const CommandResult r = korvanaDb(words);
        // 2 marks a wrong command line; a well-formed command that fails, such as check on a
        // missing library, gives 1.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("opção desconhecida"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nuso: korvana-db " + words[0] + " "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.dir().path()), fs::directory_iterator()), 1);
    // Such a name is written as a path.
    EXPECT_EQ(korvanaDb({"new", "./-x"}).code, 0);
    EXPECT_TRUE(fs::exists(folder.dir().file("-x")));
}

// A file name holding a line break is quoted on one line, the break written
// \n, in every command's messages.
TEST(KorvanaDbTable, AQuotedNameStaysOnItsLine) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "A"), snippet(1, "s", std::string("x"))});
    // odd holds a real line break; shown has a backslash and an n in its place, as the messages
    // must print it.
    const std::string odd = dir.file("a\nb.db"), shown = dir.file("a\\nb.db");
    // Nothing by the odd name exists, so each command fails on it. backup names the missing
    // folder, not the copia.db that would go inside.
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"check", odd}, "A biblioteca \"" + shown + "\" não existe."},
        {{"list", odd}, "A biblioteca \"" + shown + "\" não existe."},
        {{"find", "s", odd}, "A biblioteca \"" + shown + "\" não existe."},
        {{"restore", odd, dir.file("outra.db")}, "A cópia \"" + shown + "\" não existe."},
        {{"backup", lib, dir.file("a\nb/copia.db")}, "A pasta \"" + dir.file("a\\nb") + "\" não existe."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const CommandResult r = korvanaDb(c.words);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A message that quoted the name both escaped and raw would pass the check above; this one
        // catches the raw form.
        EXPECT_EQ(r.err.find("a\nb"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace korvana::testing
