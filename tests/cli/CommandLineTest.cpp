// The one parser of korvana-db over a small table of its own: what reaches a
// handler, what is refused before it, and the help it prints from the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "support/CapturedRun.h"

namespace korvana::testing {
namespace {

using cli::Dashes;
using cli::Invocation;
using cli::Terminal;

// Overwritten by every call of run() below, so a test must read it before it runs the next command
// line.
Invocation lastSeen;  // what the last handler was given

int remember(const Invocation& in, const Terminal&) {
    lastSeen = in;
    return 0;
}

// Built on the first call and shared by the tests afterwards. Its entries differ in how they treat
// dashes: put refuses unknown ones, grep takes its first word as a term, and path gives advice of
// its own about escaping. The last two entries throw instead of calling remember, so lastSeen
// stays as run() set it.
const cli::Table& table() {
    static const cli::Table t = {
        "Uma ferramenta de teste.",
        {{"Grupo",
          {{"put",
            "ARQUIVO [DESTINO]",
            "grava o ARQUIVO",
            1,
            2,
            {{"--value", "V", "o valor", "usa o valor V"}, {"--flag", nullptr, nullptr, "liga a opção"}},
            Dashes::Refused,
            "nota do put",
            remember},
           {"grep", "TERMO [ARQUIVO]", "procura o TERMO", 1, 2, {}, Dashes::FirstIsTerm, "", remember},
           {"path", "CAMINHO", "mostra o CAMINHO", 1, 1, {}, Dashes::PathEscape, "", remember},
           {"fail",
            "",
            "falha",
            0,
            0,
            {},
            Dashes::Refused,
            "",
            [](const Invocation&, const Terminal&) -> int { throw std::runtime_error("não deu"); }},
           {"refuse",
            "",
            "recusa",
            0,
            0,
            {},
            Dashes::Refused,
            "",
            [](const Invocation&, const Terminal&) -> int { throw cli::UsageError("assim não"); }}},
          "nota do grupo"}},
        "Fim da ajuda.",
    };
    return t;
}

struct Ran {
    int code;
    std::string out, err;
    bool handled;  // a handler ran
};

// Puts a marker in lastSeen, runs the parser with captured output, then looks whether the marker
// is still there. Since remember is what replaces it, handled tells of the recording handlers: for
// fail and refuse, which throw, it stays false. A command line whose sole argument was "(none)"
// would also read as not handled.
Ran run(std::vector<std::string> words) {
    lastSeen = Invocation{{"(none)"}, {}};
    const CommandResult r = runCaptured(std::move(words), [](int argc, char** argv, std::FILE* out, std::FILE* err) {
        return cli::run(table(), argc, argv, {out, err});
    });
    const bool handled = lastSeen.arguments != std::vector<std::string>{"(none)"};
    return {r.code, r.out, r.err, handled};
}

TEST(CommandLine, OptionsAnywhereReachTheHandlerApartFromTheArguments) {
    // The word after --value is its value even when it begins with a dash: "-v1" is consumed there
    // instead of being refused as an unknown option, and "b" after it is an argument again. That
    // leaves a and b, within the two arguments put allows.
    const Ran put = run({"put", "--flag", "a", "--value", "-v1", "b", "--value", "v2"});
    ASSERT_EQ(put.code, 0) << put.err;
    EXPECT_EQ(lastSeen.arguments, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(lastSeen.has("--flag"));
    ASSERT_NE(lastSeen.value("--value"), nullptr);
    EXPECT_EQ(*lastSeen.value("--value"), "v2");  // the last one given
    EXPECT_EQ(lastSeen.value("--other"), nullptr);
    // A lone "-" is an argument (a file named so), not an option.
    EXPECT_EQ(run({"put", "-"}).code, 0);
    EXPECT_EQ(lastSeen.arguments, std::vector<std::string>{"-"});
}

TEST(CommandLine, RefusesWhatTheTableDoesNotAllowBeforeAnyHandlerRuns) {
    const struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"put"}, "korvana-db: argumentos errados. Uso: korvana-db put ARQUIVO [DESTINO]\n"},
        {{"put", "a", "b", "c"}, "korvana-db: argumentos errados. Uso: korvana-db put ARQUIVO [DESTINO]\n"},
        {{"put", "a", "--value"},
         "korvana-db: falta o valor depois de --value\nuso: korvana-db put ARQUIVO [DESTINO]\n"},
        {{"put", "-x"},
         "korvana-db: opção desconhecida: \"-x\" (um arquivo de nome assim se escreve \"./-x\")\n"
         "uso: korvana-db put ARQUIVO [DESTINO]\n"},
        {{"grep", "t", "--lib"},
         "korvana-db: opção desconhecida: \"--lib\" (um arquivo de nome assim se escreve \"./--lib\")\n"
         "uso: korvana-db grep TERMO [ARQUIVO]\n"},
        {{"path", "-a"},
         "korvana-db: opção desconhecida: \"-a\" (um CAMINHO que comece por \"-\" se escreve com \\x2D no lugar do "
         "\"-\")\nuso: korvana-db path CAMINHO\n"},
        {{"put", "a", "--\x1b[2J"},
         "korvana-db: opção desconhecida: \"--\\x1B[2J\" (um arquivo de nome assim se escreve \"./--\\x1B[2J\")\n"
         "uso: korvana-db put ARQUIVO [DESTINO]\n"},
        {{"refuse"}, "korvana-db: assim não\n"},
    };
    // The last word names the failing case, since it is the one that differs between most of the
    // put lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        const Ran r = run(c.words);
        // Code 2 stands for a wrong command line, whether the parser finds it or a handler throws
        // UsageError, as refuse does.
        EXPECT_EQ(r.code, 2);
        // The whole text is compared, so the escaping counts too: the byte 0x1B in the option
        // comes back as the four characters \x1B and does not reach the terminal as a control
        // sequence.
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(r.handled, false);
    }
    // An ordinary exception from a handler ends with 1 instead of 2, which lets a script tell a
    // failed operation from a misused command. Its message gets the same prefix and no usage line.
    const Ran failed = run({"fail"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.err, "korvana-db: não deu\n");
}

TEST(CommandLine, ATermMayBeginWithADashAndIsHelpOnlyAlone) {
    // The word after grep is the term, whatever it looks like. With a second word behind it even
    // --help is searched for; the same word alone asks for help, as -h does below.
    EXPECT_EQ(run({"grep", "-x", "arquivo"}).code, 0);
    EXPECT_EQ(lastSeen.arguments, (std::vector<std::string>{"-x", "arquivo"}));
    EXPECT_EQ(run({"grep", "--help", "arquivo"}).code, 0);
    EXPECT_EQ(lastSeen.arguments, (std::vector<std::string>{"--help", "arquivo"}));
    const Ran help = run({"grep", "-h"});
    EXPECT_FALSE(help.handled);
    // rfind with position 0 can match at the start alone, so this checks that the help begins with
    // the usage line and leaves the rest open.
    EXPECT_EQ(help.out.rfind("uso: korvana-db grep TERMO [ARQUIVO]\n", 0), 0u) << help.out;
}

TEST(CommandLine, EveryCommandsHelpComesFromItsEntry) {
    // Help is honoured before the arguments are counted: the first and third lines give put no
    // ARQUIVO, which without --help would be refused with code 2.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"put", "--help"}, {"put", "a", "-h"}, {"put", "--value", "v", "--help"}}) {
        const Ran r = run(words);
        EXPECT_EQ(r.code, 0);
        EXPECT_FALSE(r.handled);
        EXPECT_TRUE(r.err.empty()) << r.err;
        // The option column is as wide as its longest entry: "--value V" has 9 characters, so
        // "--flag" gets 3 spaces of padding before the 2 that separate the columns.
        EXPECT_EQ(r.out, "uso: korvana-db put ARQUIVO [DESTINO]\n\ngrava o ARQUIVO\n\nOpções:\n"
                         "  --value V  usa o valor V\n"
                         "  --flag     liga a opção\n"
                         "\nnota do put\n");
    }
    // With no options and an empty note, both sections disappear along with their blank lines.
    EXPECT_EQ(run({"path", "--help"}).out, "uso: korvana-db path CAMINHO\n\nmostra o CAMINHO\n");
}

TEST(CommandLine, TheToolsHelpListsEveryCommandOfTheTable) {
    const std::string help = run({"--help"}).out;
    // Each fragment is looked for anywhere in the text, so their order is not checked. The one for
    // fail also shows that an empty argument text leaves no space after the name.
    for (const char* line : {"  put ARQUIVO [DESTINO]\n      grava o ARQUIVO\n      --value V  usa o valor V\n",
                             "  grep TERMO [ARQUIVO]\n      procura o TERMO\n", "  fail\n      falha\n",
                             "  nota do grupo\n", "\nGrupo:\n", "  --help\n      mostra esta ajuda\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    EXPECT_EQ(help.rfind("Uso: korvana-db COMANDO ARGUMENTOS\n\nUma ferramenta de teste.\n", 0), 0u) << help;
    for (const std::vector<std::string>& words : {std::vector<std::string>{"-h"}, {"help"}, {"ajuda"}})
        EXPECT_EQ(run(words).out, help);
    // No command, or one the table does not know: the reason, then the same help, on err.
    const Ran none = run({});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err, "korvana-db: falta o comando.\n\n" + help);
    // The command is looked up before --help is considered, so an unknown name is still an error
    // with code 2.
    const Ran unknown = run({"voar", "--help"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err, "korvana-db: comando desconhecido: \"voar\".\n\n" + help);
    EXPECT_TRUE(unknown.out.empty());
}

}  // namespace
}  // namespace korvana::testing
