/*
 * Runs korvana-db's find, list, show and check on small libraries and compares the results with
 * the window's search, with written-out paths and with the stored bytes. The find tests drive the
 * form and the command over the same database and reduce both to record numbers. The other tests
 * mostly write a table into a temporary folder and look at the exit code and the output. Expected
 * record numbers are a row's place in the list it was written from, counting from 1. Exit code 1
 * means nothing was found or something failed, 2 that the command line was wrong.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "reading/Snapshot.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// Row order fixes the record numbers the tests below spell out, so a new row belongs at the end.
// Records count categories too and differ from category IDs: "Vectors and split" has ID 4 but is
// record 10, and its snippet "vector" is record 11.
std::vector<Row> library() {
    return {
        category(1, 0, "C++"),
        snippet(1, "Split a string", std::string("std::string s;\r\nauto parts = split(s, ',');\r\n")),
        category(2, 1, "Strings"),
        snippet(2, "trim", std::string("// SPLIT-free\r\ns.erase(0, s.find_first_not_of(' '));")),
        snippet(2, "Ação única", std::string("AÇÃO ação"), std::string("notes only: zebra")),
        category(3, 0, "Python"),
        snippet(3, "split lines", std::string("text.splitlines()")),
        snippet(3, "_private", std::string("def _f(): pass  # a/b")),
        snippet(9, "Split orphan", std::string("split")),  // no category: not in the tree
        category(4, 3, "Vectors and split"),
        snippet(4, "vector", std::string("std::vector<int> v;")),
    };
}

// Splits at line feeds only: a final one adds no empty line, and a carriage return stays in its
// line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The record is the number after a line's last tab. A line without a tab is read from its start,
// as npos + 1 is 0, and std::stoi throws if no number stands there.
std::vector<int> recordsOf(const std::string& output) {
    std::vector<int> records;
    for (const std::string& l : lines(output)) records.push_back(std::stoi(l.substr(l.rfind('\t') + 1)));
    return records;
}

// The window's search, new search then find-next to the end: the record of
// every snippet it selects, in order.
std::vector<int> windowMatches(FormFixture& fx, const std::string& typed) {
    // The typed term is queued first, as the answer the search will ask for. The loop ends when
    // findNext goes false, which is so from the start if nothing matched. A selected category is
    // stepped over without ending the search, because find prints snippets alone.
    std::vector<int> found;
    fx.ui.inputAnswers.push_back(typed);
    fx.run([&] { fx.f().ProcurarClick(Sender::Procurar); });
    while (fx.ui.findNext) {
        const Node* n = fx.f().Lista.selected();
        if (n && !n->data.EhCategoria) found.push_back(n->data.Registro);
        fx.run([&] { fx.f().ProcurarClick(Sender::ProcurarProx); });
    }
    return found;
}

class FindAgrees : public ::testing::TestWithParam<const char*> {};

// No expected records are written out: the window's result is the standard, in content and in
// order, and the exit code must be 1 when it is empty.
TEST_P(FindAgrees, WithTheWindowsSearch) {
    FormFixture fx;
    fx.start(library());
    const std::vector<int> window = windowMatches(fx, GetParam());
    const CommandResult r = korvanaDb({"find", GetParam(), fx.db()});
    EXPECT_EQ(recordsOf(r.out), window) << r.out;
    EXPECT_EQ(r.code, window.empty() ? 1 : 0) << r.err;
}

// The terms vary case, outer blanks, accents and punctuation. "zebra" stands only in record 5's
// notes, and "Vectors" only in a category's name, so the window's list for it is empty and find
// must exit with 1.
INSTANTIATE_TEST_SUITE_P(Terms, FindAgrees,
                         ::testing::Values("split", "SPLIT", "  Split  ", "ção", "AÇÃO", "Ação", "zebra", "_", "a/b",
                                           "std::", "v", "nada disso", "Vectors"));

// Values another program wrote in Windows-1252 are searched as the window
// shows them: "ção" finds the name and the code whose bytes are E7 E3.
TEST(Find, AWindows1252ValueIsFoundByTheTextItShowsInTheWindowAndHere) {
    FormFixture fx;
    fx.start({category(1, 0, "Old"), snippet(1, "Fun\xE7\xE3o antiga", std::string("x")),
              snippet(1, "code", std::string("s = 'a\xE7\xE3o \x80';")), snippet(1, "other", std::string("acao"))});
    // The terms are typed in UTF-8, "ção" and the euro sign, while the stored bytes are
    // Windows-1252, where the euro sign is the single byte 80.
    for (const char* typed : {"\xC3\xA7\xC3\xA3o", "\xE2\x82\xAC"}) {
        SCOPED_TRACE(typed);
        const std::vector<int> window = windowMatches(fx, typed);
        const CommandResult r = korvanaDb({"find", typed, fx.db()});
        EXPECT_EQ(recordsOf(r.out), window) << r.out;
        // "code" (3) comes before "Função antiga" (2) in the tree, hence 3, 2. Record 4, plain
        // "acao", must not match, so accents count. The std::string makes this compare text; two
        // char pointers would compare addresses.
        const std::vector<int> expected =
            std::string(typed) == "\xE2\x82\xAC" ? std::vector<int>{3} : std::vector<int>{3, 2};
        EXPECT_EQ(window, expected);
    }
}

// Blanks alone: the window finds nothing (it beeps), and find says the
// command line is wrong, exit 2, before it reads the library.
TEST(Find, ATermOfBlanksOnlyIsAUsageError) {
    FormFixture fx;
    fx.start(library());
    for (const char* typed : {"   ", " ", "\t", " \t\n "}) {
        SCOPED_TRACE(std::string("[") + typed + "]");
        EXPECT_TRUE(windowMatches(fx, typed).empty());
        const CommandResult r = korvanaDb({"find", typed, fx.db()});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("TERMO"), std::string::npos) << r.err;
        // With a real term a missing library gives 1, so 2 here shows that the term is judged
        // first.
        EXPECT_EQ(korvanaDb({"find", typed, fx.dir.file("missing.db")}).code, 2);
    }
    // Blanks around a term are dropped, and a "-" among blanks is searched for.
    EXPECT_EQ(korvanaDb({"find", "  split  ", fx.db()}).code, 0);
    EXPECT_NE(korvanaDb({"find", " - ", fx.db()}).code, 2);
}

// The bare dash is refused while " - " above is accepted, so the refusal must look at the argument
// as given, before its blanks are dropped.
TEST(Find, APlainDashIsNoSearch) {
    FormFixture fx;
    fx.start(library());
    const CommandResult r = korvanaDb({"find", "-", fx.db()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
}

// Paths do not follow record order: 5 comes before 4 and 8 before 7. Record 9 is absent because
// its category 9 does not exist.
TEST(List, EverySnippetInTreeOrderWithItsPath) {
    TempDir dir;
    writeTable(dir.file("banco.db"), library());
    const CommandResult r = korvanaDb({"list", dir.file("banco.db")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"C++/Split a string\t2", "C++/Strings/Ação única\t5",
                                                      "C++/Strings/trim\t4", "Python/_private\t8",
                                                      "Python/split lines\t7", "Python/Vectors and split/vector\t11"}));
}

TEST(List, NamesAreEscapedAndShowReadsThePathBack) {
    TempDir dir;
    // Mixes the path's own separator and escape character with a tab, a terminal colour sequence,
    // a line break, a byte that is not valid UTF-8, and U+0085, a control character that is.
    const std::string odd = std::string("a/b\\c\td\x1b[31m\r\n") + "\xff" + "\xc2\x85";
    writeTable(dir.file("banco.db"), {category(1, 0, "x/y"), snippet(1, odd, std::string("CODE"))});
    const CommandResult r = korvanaDb({"list", dir.file("banco.db")});
    ASSERT_EQ(lines(r.out).size(), 1u);
    // The first tab ends the path, since a tab inside a name is printed as \t.
    const std::string path = r.out.substr(0, r.out.find('\t'));
    EXPECT_EQ(path, "x\\/y/a\\/b\\\\c\\td\\x1B[31m\\r\\n\\xFF\\u0085");
    // Without the cast, a byte from 0x80 up would be negative where char is signed and would count
    // as below 0x20.
    for (char c : path) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    const CommandResult shown = korvanaDb({"show", path, dir.file("banco.db")});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, "CODE");
    EXPECT_EQ(reading::splitPath(path), (std::vector<std::string>{"x/y", odd}));
}

// name becomes the end of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ShowCase {
    const char* name;
    std::string code;
    std::string lf;  // what --lf prints
};

class ShowRoundTrip : public ::testing::TestWithParam<ShowCase> {};

// The category is record 1 and the snippet record 2. Both ways of naming it must give the stored
// bytes with no line break added, and --lf may change only what it prints.
TEST_P(ShowRoundTrip, CodeByteForByte) {
    const ShowCase& c = GetParam();
    TempDir dir;
    writeTable(dir.file("banco.db"), {category(1, 0, "A"), snippet(1, "s", c.code, std::string("nota\r\n"))});
    const CommandResult exact = korvanaDb({"show", "--record", "2", dir.file("banco.db")});
    EXPECT_EQ(exact.code, 0) << exact.err;
    EXPECT_EQ(exact.out, c.code);
    EXPECT_EQ(korvanaDb({"show", "A/s", dir.file("banco.db")}).out, c.code);
    EXPECT_EQ(korvanaDb({"show", "--lf", "A/s", dir.file("banco.db")}).out, c.lf);
    EXPECT_EQ(korvanaDb({"show", "--notes", "--record", "2", dir.file("banco.db")}).out, "nota\r\n");
}

// --lf turns CR LF into LF and leaves a lone CR alone. Binary needs its lengths, 9 bytes and 8
// once the CR is gone, because a plain literal would stop at the zero byte after "x".
INSTANTIATE_TEST_SUITE_P(Codes, ShowRoundTrip,
                         ::testing::Values(ShowCase{"CrLf", "a\r\nb\r\n", "a\nb\n"},
                                           ShowCase{"LoneCrAndLf", "a\rb\nc\r", "a\rb\nc\r"}, ShowCase{"Empty", "", ""},
                                           ShowCase{"Binary", std::string("x\0y\x01\xff\t \r\n", 9),
                                                    std::string("x\0y\x01\xff\t \n", 8)},
                                           ShowCase{"Utf8AndBlanks", "  ação 🙂  \r\n\r\n", "  ação 🙂  \n\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// 1 answers a well-formed request that leads to no snippet, 2 a request that cannot be one: record
// 0, a record that is not a number, or nothing to show.
TEST(Show, RefusesWhatIsNotASnippet) {
    TempDir dir;
    writeTable(dir.file("banco.db"), library());
    const std::string lib = dir.file("banco.db");
    EXPECT_EQ(korvanaDb({"show", "--record", "1", lib}).code, 1);   // a category
    EXPECT_EQ(korvanaDb({"show", "--record", "99", lib}).code, 1);  // no such record
    EXPECT_EQ(korvanaDb({"show", "--record", "0", lib}).code, 2);
    EXPECT_EQ(korvanaDb({"show", "--record", "x", lib}).code, 2);
    EXPECT_EQ(korvanaDb({"show", "C++/Nada", lib}).code, 1);
    EXPECT_EQ(korvanaDb({"show", "C++/Strings", lib}).code, 1);  // a category's path
    EXPECT_EQ(korvanaDb({"show", "C\\q", lib}).code, 1);         // a bad escape
    EXPECT_EQ(korvanaDb({"show"}).code, 2);
    // A hidden snippet is still a record.
    EXPECT_EQ(korvanaDb({"show", "--record", "9", lib}).out, "split");
}

// The commands read one committed state and write nothing, while another
// program is in the middle of a write.
TEST(ShellCommands, ReadWhileAnotherProgramWritesAndNeverWrite) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, library());
    const std::string before = bytesOf(lib);
    sqlite3* other = nullptr;
    sqlite3_open(lib.c_str(), &other);
    // BEGIN IMMEDIATE takes the write lock at once, and the new row stays uncommitted until the
    // COMMIT below. It would sit in category 1 and match "split", so list and find would both
    // change if they saw it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO snippets (ID, DESCRICAO) VALUES (1, 'splitting');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(lines(korvanaDb({"list", lib}).out).size(), 6u);
    EXPECT_EQ(recordsOf(korvanaDb({"find", "split", lib}).out), (std::vector<int>{2, 4, 7}));
    EXPECT_EQ(korvanaDb({"show", "--record", "11", lib}).out, "std::vector<int> v;");
    EXPECT_EQ(korvanaDb({"check", lib}).code, 1);  // the orphan
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The seventh line is the row just committed.
    EXPECT_EQ(lines(korvanaDb({"list", lib}).out).size(), 7u);

    // A library the user may only read.
    const std::string now = bytesOf(lib);
    // With the folder closed to writing, no journal or other helper file can be made beside the
    // library.
    fs::permissions(dir.path(), fs::perms(0555));
    fs::permissions(lib, fs::perms(0444));
    EXPECT_EQ(lines(korvanaDb({"list", lib}).out).size(), 7u);
    // Opened again so that the temporary folder can be emptied when the test ends.
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(bytesOf(lib), now);
    // The other program's commit did change the file, which shows that comparing the bytes can
    // reveal a write.
    EXPECT_NE(before, now);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ShellCommands, TheLibraryDefaultsToTheCurrentFolderThenTheLaunchers) {
    TempDir dir;
    const fs::path here = fs::current_path();
    // KORVANA_LIBRARY must already be set when the test runs; it names the launcher's folder,
    // which is created if need be.
    const std::string launcher = std::getenv("KORVANA_LIBRARY");
    fs::create_directories(launcher);
    writeTable(launcher + "/banco.db", {category(1, 0, "L"), snippet(1, "do lançador")});
    fs::current_path(dir.path());
    // The current folder has no banco.db yet, so the launcher's is read; once both exist, the
    // current folder's wins.
    EXPECT_EQ(korvanaDb({"list"}).out, "L/do lançador\t2\n");
    writeTable(dir.file("banco.db"), {category(1, 0, "P"), snippet(1, "da pasta")});
    EXPECT_EQ(korvanaDb({"list"}).out, "P/da pasta\t2\n");
    EXPECT_EQ(korvanaDb({"show", "P/da pasta"}).code, 0);
    fs::remove(launcher + "/banco.db");
    fs::remove(dir.file("banco.db"));
    const CommandResult none = korvanaDb({"list"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("Nenhuma biblioteca"), std::string::npos) << none.err;
    // Leaves the temporary folder before dir is destroyed, and gives later tests their old current
    // folder.
    fs::current_path(here);
}

}  // namespace
}  // namespace korvana::testing
