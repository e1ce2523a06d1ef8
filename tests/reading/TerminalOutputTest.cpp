// What korvana-db's reading commands print: nothing from a library or from
// SQLite reaches the terminal unescaped; every category of a name is
// followed; a stopped rebuild and an unreadable copies folder are errors;
// help is help.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "backup/Backup.h"
#include "support/Files.h"
#include "support/OtherProgram.h"
#include "support/Sql.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// An escape sequence that sets the terminal's title, and a right-to-left
// override that turns what follows around.
const std::string kHostile = "\x1b]0;TITLE\x07\xe2\x80\xae";
const std::string kEscaped = "\\x1B]0;TITLE\\x07\\u202E";

// Nothing a terminal acts on: no C0 control but line feed and tab, no DEL,
// no C1 control, no bidirectional control.
::testing::AssertionResult safeForTerminal(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        const auto third = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0;
        const bool bad = (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f ||
                         (c == 0xc2 && next >= 0x80 && next <= 0x9f) ||
                         (c == 0xe2 && next == 0x80 && third >= 0xaa && third <= 0xae) ||
                         (c == 0xe2 && next == 0x81 && third >= 0xa6 && third <= 0xa9);
        if (bad) return ::testing::AssertionFailure() << "raw byte at " << i << " of: " << s;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A view over a table whose column the view names was dropped behind its
// back: every read fails with SQLite's "no such column: <that name>".
void writeViewOfAMissingColumn(const std::string& path) {
    exec(path,
         "CREATE TABLE base(ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS, \"" + kHostile +
             "\");"
             "CREATE VIEW snippets AS SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, base.\"" +
             kHostile +
             "\" AS NOTAS FROM base;"
             "INSERT INTO base VALUES (1, 0, 'A', '-', NULL, NULL, NULL);"
             "PRAGMA writable_schema = ON;"
             "UPDATE sqlite_schema SET sql = 'CREATE TABLE base(ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS)' "
             "WHERE name = 'base';");
}

struct HostileCase {
    const char* name;
    std::vector<std::string> args;  // LIB stands for the library, OUT for a new file
};

class EscapesNeverReachTheTerminal : public ::testing::TestWithParam<HostileCase> {};
class EscapesInSQLitesWords : public ::testing::TestWithParam<HostileCase> {};

std::vector<std::string> argsFor(const HostileCase& c, const std::string& lib, const std::string& out) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "LIB" ? lib : a == "OUT" ? out : a);
    return args;
}

// SQLite's own words hold the hostile name.
TEST_P(EscapesInSQLitesWords, NeverReachTheTerminal) {
    TempDir dir;
    writeViewOfAMissingColumn(dir.file("banco.db"));
    const CommandResult r = korvanaDb(argsFor(GetParam(), dir.file("banco.db"), dir.file("copia.db")));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(safeForTerminal(r.out));
    EXPECT_TRUE(safeForTerminal(r.err));
    EXPECT_NE(r.err.find("no such column: base." + kEscaped), std::string::npos) << r.err;
}

// The library's file name and its records' names hold it.
TEST_P(EscapesNeverReachTheTerminal, InFileNamesAndRecords) {
    TempDir dir;
    const std::string lib = dir.file("banco" + kHostile + ".db");
    writeTable(lib, {category(1, 0, "C" + kHostile), snippet(1, "s" + kHostile, std::string("code")),
                     snippet(7, "órfão" + kHostile)});
    const CommandResult r = korvanaDb(argsFor(GetParam(), lib, dir.file("copia" + kHostile + ".db")));
    EXPECT_TRUE(safeForTerminal(r.err));
    if (GetParam().args[0] != "show") {
        EXPECT_TRUE(safeForTerminal(r.out));
    }
    EXPECT_NE((r.out + r.err).find(kEscaped), std::string::npos) << r.out << r.err;
}

// Every command that reads the library.
std::vector<HostileCase> readers() {
    return {HostileCase{"List", {"list", "LIB"}},
            HostileCase{"Check", {"check", "LIB"}},
            HostileCase{"Find", {"find", "s", "LIB"}},
            HostileCase{"FindNothing", {"find", "nada" + kHostile, "LIB"}},
            HostileCase{"ShowMissing", {"show", "C" + kHostile + "/nada" + kHostile, "LIB"}},
            HostileCase{"Backup", {"backup", "LIB", "OUT"}}};
}

INSTANTIATE_TEST_SUITE_P(Readers, EscapesInSQLitesWords, ::testing::ValuesIn(readers()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<HostileCase> everyCommand() {
    std::vector<HostileCase> all = readers();
    all.push_back(HostileCase{"Backups", {"backups", "LIB"}});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Commands, EscapesNeverReachTheTerminal, ::testing::ValuesIn(everyCommand()),
                         [](const auto& info) { return std::string(info.param.name); });

// The escaped path list prints is the one show reads back.
TEST(TerminalOutput, AnEscapedPathReadsBack) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "C" + kHostile), snippet(1, "s/" + kHostile + "\xc2\x9b", std::string("code"))});
    const CommandResult list = korvanaDb({"list", lib});
    EXPECT_EQ(list.out, "C" + kEscaped + "/s\\/" + kEscaped + "\\u009B\t2\n");
    const CommandResult show = korvanaDb({"show", list.out.substr(0, list.out.find('\t')), lib});
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_EQ(show.out, "code");
}

// A failed automatic copy recorded with SQLite's words on a second line and
// a file name in it: one line, the name as it is.
TEST(TerminalOutput, TheFailureLineIsOneLineWithPlainPaths) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "A")});
    const fs::path folder = fs::path(dataHome()) / "korvana" / "backups" / backup::backupFolderName(lib);
    fs::create_directories(folder);
    writeBytes(
        (folder / "falha.txt").string(),
        "2026-12-16 10:00:00\nNão foi possível criar um arquivo em \"/mnt/usb/cópias\".\nNo space left on device\n");
    const std::string expected = "A última cópia automática falhou (2026-12-16 10:00:00): Não foi possível criar um "
                                 "arquivo em \"/mnt/usb/cópias\". No space left on device";
    for (const char* command : {"backups", "check"}) {
        const CommandResult r = korvanaDb({command, lib});
        const std::vector<std::string> lines = linesOf(r.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << command << ": " << r.out;
    }
    fs::remove_all(folder);
}

// A name or a term in a sentence is not a path: its "/" stays as it is.
TEST(TerminalOutput, NamesAndTermsInSentencesKeepTheirSlashes) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "A"), snippet(9, "entrada/saída")});
    const CommandResult check = korvanaDb({"check", lib});
    EXPECT_NE(check.out.find("registro 2: snippet \"entrada/saída\": sua categoria (ID 9) não existe"),
              std::string::npos)
        << check.out;
    const CommandResult find = korvanaDb({"find", "nada/aqui", lib});
    EXPECT_EQ(find.code, 1);
    EXPECT_EQ(find.err, "korvana-db: nenhum snippet contém \"nada/aqui\".\n");
    const CommandResult show = korvanaDb({"show", "--record", "1/2", lib});
    EXPECT_EQ(show.code, 2);
    EXPECT_NE(show.err.find("não \"1/2\""), std::string::npos) << show.err;
}

// Copies of the same library known by another path are listed by that path.
TEST(TerminalOutput, OtherLibrariesCopiesAreNamedByTheirPlainPath) {
    TempDir dir;
    writeTable(dir.file("banco.db"), {category(1, 0, "A")});
    fs::create_directory(dir.file("antiga"));
    const std::string other = dir.file("antiga/banco.db");
    writeTable(other, {category(1, 0, "A")});
    const fs::path root = fs::path(dataHome()) / "korvana" / "backups";
    ASSERT_EQ(backup::dailyBackup(other, root, backup::today()).kind, backup::DailyResult::Made);
    const CommandResult r = korvanaDb({"backups", dir.file("banco.db")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n  " + backup::libraryIdentity(other).string() + ": "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\\/"), std::string::npos) << r.out;
    fs::remove_all(root / backup::backupFolderName(other));
}

// Two top-level categories of one name: each is followed.
TEST(TerminalOutput, ShowFollowsEveryCategoryOfAName) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "Twin"), category(2, 0, "Twin"), snippet(1, "both", std::string("first\r\n")),
                     snippet(2, "only in second twin", std::string("second")), snippet(2, "both", std::string("other")),
                     category(3, 2, "Sub"), snippet(3, "deep", std::string("deep code"))});
    const CommandResult list = korvanaDb({"list", lib});
    EXPECT_EQ(linesOf(list.out), (std::vector<std::string>{"Twin/both\t3", "Twin/both\t5",
                                                           "Twin/only in second twin\t4", "Twin/Sub/deep\t7"}));
    const CommandResult second = korvanaDb({"show", "Twin/only in second twin", lib});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "second");
    EXPECT_EQ(korvanaDb({"show", "Twin/Sub/deep", lib}).out, "deep code");
    // One path, two snippets: said, and both shown, each under its record.
    const CommandResult both = korvanaDb({"show", "Twin/both", lib});
    EXPECT_EQ(both.code, 1);
    EXPECT_NE(both.err.find("há 2 snippets com o caminho \"Twin/both\" (registros 3 e 5)"), std::string::npos)
        << both.err;
    EXPECT_EQ(both.out, "==> registro 3 <==\nfirst\r\n\n==> registro 5 <==\nother");
    EXPECT_EQ(korvanaDb({"show", "--lf", "Twin/both", lib}).out,
              "==> registro 3 <==\nfirst\n\n==> registro 5 <==\nother");
}

// Thousands of snippets at one path: the first ten, and how many there are.
TEST(TerminalOutput, ManySnippetsAtOnePathShowTheFirstTen) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    std::vector<Row> rows{category(1, 0, "A")};
    for (int i = 0; i < 5000; ++i) rows.push_back(snippet(1, "s", std::to_string(i)));
    writeTable(lib, rows);
    // The first ten in tree order, as list gives them.
    const std::vector<std::string> listed = linesOf(korvanaDb({"list", lib}).out);
    ASSERT_EQ(listed.size(), 5000u);
    std::string records, expected;
    for (std::size_t k = 0; k < 10; ++k) {
        const std::string record = listed[k].substr(listed[k].find('\t') + 1);
        records += record + ", ";
        expected +=
            std::string(k ? "\n" : "") + "==> registro " + record + " <==\n" + std::to_string(std::stoi(record) - 2);
    }
    const CommandResult r = korvanaDb({"show", "A/s", lib});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(
        r.err.find("há 5000 snippets com o caminho \"A/s\" (registros " + records + "...); seguem os 10 primeiros"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, expected);
}

// A record whose ID is not a number stops the window's rebuild: the reading
// commands say so and fail, as check does.
TEST(TerminalOutput, AStoppedRebuildIsAnErrorForListAndFind) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "A"), snippet(1, "antes"), category(2, 0, "B"), snippet(2, "depois")});
    ASSERT_EQ(korvanaDb({"list", lib}).code, 0);
    execOn(lib, "UPDATE snippets SET ID = 'dois' WHERE CATEGORIA = 'B'");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", lib}, {"find", "depois", lib}, {"find", "antes", lib}}) {
        const CommandResult r = korvanaDb(args);
        EXPECT_EQ(r.code, 1) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("não se monta inteira"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("nenhum snippet contém"), std::string::npos) << r.err;
        EXPECT_TRUE(safeForTerminal(r.err));
    }
    const CommandResult show = korvanaDb({"show", "B/depois", lib});
    EXPECT_EQ(show.code, 1);
    EXPECT_NE(show.err.find("não se monta inteira"), std::string::npos) << show.err;
    EXPECT_EQ(korvanaDb({"check", lib}).code, 1);
}

// Drops what lets root read and search through any folder, for this thread:
// the permission bits then bind as for an ordinary user.
class AsAnOrdinaryUser {
public:
    AsAnOrdinaryUser() {
        hdr_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &hdr_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = syscall(SYS_capset, &hdr_, reduced) == 0;
    }
    ~AsAnOrdinaryUser() {
        if (dropped_) syscall(SYS_capset, &hdr_, saved_);
    }
    AsAnOrdinaryUser(const AsAnOrdinaryUser&) = delete;
    AsAnOrdinaryUser& operator=(const AsAnOrdinaryUser&) = delete;
    bool binds() const { return ::geteuid() != 0 || dropped_; }

private:
    __user_cap_header_struct hdr_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

TEST(TerminalOutput, AnUnreadableCopiesFolderIsAnError) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "A")});
    const fs::path root = fs::path(dataHome()) / "korvana" / "backups";
    ASSERT_EQ(backup::dailyBackup(lib, root, backup::today()).kind, backup::DailyResult::Made);
    const fs::path folder = root / backup::backupFolderName(lib);
    fs::permissions(folder, fs::perms::none);
    CommandResult backups, check;
    {
        AsAnOrdinaryUser user;
        if (!user.binds()) {
            fs::permissions(folder, fs::perms::owner_all);
            GTEST_SKIP() << "cannot drop the capabilities that read any folder";
        }
        backups = korvanaDb({"backups", lib});
        check = korvanaDb({"check", lib});
    }
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(backups.code, 1);
    EXPECT_EQ(backups.out.find("Nenhuma cópia"), std::string::npos) << backups.out;
    EXPECT_NE(backups.err.find("Não foi possível ler a pasta das cópias automáticas \"" + folder.string() + "\".\n"),
              std::string::npos)
        << backups.err;
    EXPECT_NE(backups.err.find("Permission denied"), std::string::npos) << backups.err;
    EXPECT_EQ(check.code, 1);  // the library is whole, but its copies are out of reach
    EXPECT_NE(check.out.find("Não foi possível ler a pasta das cópias automáticas"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("Nenhuma cópia"), std::string::npos) << check.out;
    // Readable again: the copy is there.
    EXPECT_EQ(korvanaDb({"backups", lib}).code, 0);
    fs::remove_all(folder);
}

// --help is help, not a library; an option no command knows is refused, not
// taken for a path or a file.
TEST(TerminalOutput, HelpAndUnknownOptions) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "A"), snippet(1, "s", std::string("x"))});
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check", "--help"},
                                                 {"list", "--help"},
                                                 {"list", "-h"},
                                                 {"backups", "--help"},
                                                 {"show", "--help"},
                                                 {"find", "--help"},
                                                 {"backup", lib, "--help"},
                                                 {"restore", "--help"}}) {
        const CommandResult r = korvanaDb(args);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(r.out.rfind("uso: korvana-db " + args[0] + " ", 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.file("--help")));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "--bogus", lib},
                                                 {"show", "A/s", "--nota", lib},
                                                 {"list", "-x"},
                                                 {"check", "--repair"},
                                                 {"find", "s", "--lib"},
                                                 {"backup", lib, "-o"}}) {
        const CommandResult r = korvanaDb(args);
        EXPECT_EQ(r.code, 2) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("opção desconhecida"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_FALSE(fs::exists(dir.file("-o")));
    // A term may begin with a dash; a path too, written with its escape.
    EXPECT_EQ(korvanaDb({"find", "-x", lib}).code, 1);
    EXPECT_EQ(korvanaDb({"show", "A/s", lib}).out, "x");
    fs::current_path(here);
}

}  // namespace
}  // namespace korvana::testing
