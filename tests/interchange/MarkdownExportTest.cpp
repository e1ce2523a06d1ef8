/*
 * Checks the export of a snippet library to Markdown from its smallest parts up: portable file
 * names, the text of one document, then whole exports read back from disk. The export tests share
 * a fixture with a temporary folder, where a library is written to banco.db, exported into a
 * folder beside it and compared by paths and bytes. Two tests in between ask the library tree for
 * its report instead of exporting. Tests of refused input take a listing of the folder first and
 * expect the same listing afterwards. Those that rely on missing write bits skip themselves when
 * run as root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "InterchangeSupport.h"
#include "highlight/DataFolder.h"
#include "highlight/Languages.h"
#include "interchange/InterchangeError.h"
#include "interchange/LibraryTree.h"
#include "interchange/MarkdownExport.h"
#include "interchange/OutputFiles.h"
#include "interchange/SafeNames.h"
#include "store/RecordStream.h"
#include "store/SampleLibrary.h"
#include "support/DeepStack.h"
#include "support/OtherProgram.h"
#include "support/TestTable.h"
#include "text/Text.h"

namespace korvana::testing {
namespace {

// The folder `depth` levels down a chain of folders each named `name`, open
// (-1 when one is missing); opened a level at a time, as a path that long
// could not be.
int openNested(const std::string& top, const std::string& name, int depth) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; level <= depth && fd >= 0; ++level) {
        // The next level is opened relative to its parent before the parent is closed, so two
        // descriptors at most are held at any depth. When a level is missing, next is -1: the
        // parent is still closed, the loop ends and -1 goes back with nothing left open. A
        // descriptor that does come back is the caller's to close.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    return fd;
}

using namespace korvana::interchange;
namespace fs = std::filesystem;

bool validUtf8(const std::string& s) {
    // The loop has no step of its own: decodeUtf8 takes i by reference and moves it past the
    // character it read. A negative result means malformed bytes, and an empty string counts as
    // valid.
    for (std::size_t i = 0; i < s.size();)
        if (korvana::decodeUtf8(s, i) < 0) return false;
    return true;
}

// Each case holds a raw name, the suffix to add and the exact result. A reserved or control
// character, or a malformed byte, turns into one underscore, as does a leading dot and each dot or
// space at the end. A device name gets an underscore in front in any case and also before an
// extension, but "Nul " needs none, because its last space has already become an underscore. COM10
// is no device name and stays as it is.
TEST(SafeNames, EveryNameBecomesAValidPortableName) {
    const std::string acute = "\xc3\xa9";
    // 300 copies of a two-byte letter make 600 bytes, far beyond the 255 allowed below, so the
    // name has to be cut.
    std::string longName;
    for (int i = 0; i < 300; ++i) longName += acute;
    const struct {
        std::string name, suffix, want;
    } cases[] = {
        {"a/b", ".md", "a_b.md"},
        {"a\\b:c*d?e\"f<g>h|i", "", "a_b_c_d_e_f_g_h_i"},
        {"tab\there\x01", ".md", "tab_here_.md"},
        {"inv\xff"
         "alid",
         ".md", "inv_alid.md"},
        {"CON", ".md", "_CON.md"},
        {"con.txt", ".md", "_con.txt.md"},
        {"Nul ", "", "Nul_"},
        {"NUL .txt", "", "_NUL .txt"},
        {"com7", "", "_com7"},
        {"LPT1.x", ".md", "_LPT1.x.md"},
        {"COM10", "", "COM10"},
        {".", "", "_"},
        {"..", "", "__"},
        {".oculto", ".md", "_oculto.md"},
        {"fim. ", "", "fim__"},
        {"", ".md", "sem nome.md"},
        {"Ol\xc3\xa1 mundo", ".md", "Ol\xc3\xa1 mundo.md"},
        // Windows also reserves COM and LPT with a superscript digit.
        {"COM\xc2\xb9", "", "_COM\xc2\xb9"},
        {"com\xc2\xb2", ".md", "_com\xc2\xb2.md"},
        {"LPT\xc2\xb3.txt", ".md", "_LPT\xc2\xb3.txt.md"},
        {"clock$", "", "_clock$"},
        {"COM\xc2\xb9\xc2\xb9", "", "COM\xc2\xb9\xc2\xb9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeFileName(c.name, c.suffix), c.want);
    }
    // The ending " (12).md" takes 8 of the 255 bytes and leaves 247 for the name. That is an odd
    // number, so a cut by bytes alone would split a two-byte letter; 123 whole letters give 246 +
    // 8 = 254 bytes. The lower bound of 250 catches a cut that throws away more than it must.
    const std::string cut = safeFileName(longName, ".md", 12);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_GE(cut.size(), 250u);
    EXPECT_TRUE(cut.ends_with(" (12).md"));
    EXPECT_TRUE(validUtf8(cut));
}

TEST(SafeNames, SiblingsDifferingOnlyInCaseGetDistinctNames) {
    // One SiblingNames stands for one folder and remembers what it has handed out, so the order of
    // the claims below decides which name gets a number.
    SiblingNames names;
    EXPECT_EQ(names.claim("Foo", ".md"), "Foo.md");
    EXPECT_EQ(names.claim("foo", ".md"), "foo (2).md");
    EXPECT_EQ(names.claim("FOO", ".md"), "FOO (3).md");
    // "foo (2).md" was handed out two claims earlier, so a name that already looks numbered gets a
    // number of its own after it.
    EXPECT_EQ(names.claim("foo (2)", ".md"), "foo (2) (2).md");
    EXPECT_EQ(names.claim("A\xc3\xa7\xc3\xa3o", ""), "A\xc3\xa7\xc3\xa3o");
    // The same word in capitals: case is ignored for accented letters too, not just for ASCII.
    EXPECT_EQ(names.claim("A\xc3\x87\xc3\x83O", ""), "A\xc3\x87\xc3\x83O (2)");
    EXPECT_EQ(names.claim("a/b", ""), "a_b");
    // Names are compared after they are made safe. "a/b" has already become "a_b", so the literal
    // "a_b" comes second.
    EXPECT_EQ(names.claim("a_b", ""), "a_b (2)");
    // A folder and a file may not share a name either.
    EXPECT_EQ(names.claim("x.md", ""), "x.md");
    // The comparison covers the whole name with its suffix, so "x" plus ".md" meets the folder
    // "x.md". The number goes before the suffix to keep the extension.
    EXPECT_EQ(names.claim("x", ".md"), "x (2).md");
}

// In each pair the second name must be seen as a repeat of the first and yet keep its own spelling
// in the result. The folded form serves for comparing only and is not what gets written.
TEST(SafeNames, NamesOneWhereUnicodeCaseOrNormalisationDoesNotCountAreDistinct) {
    const struct {
        std::string first, second;
    } cases[] = {
        {"\xd0\x96", "\xd0\xb6"},                                  // Ж ж
        {"\xc7\x85", "\xc7\x86"},                                  // ǅ ǆ
        {"\xc7\x84", "\xc7\x85"},                                  // Ǆ ǅ
        {"caf\xc3\xa9", "cafe\xcc\x81"},                           // composed, decomposed
        {"CAF\xc3\x89", "cafe\xcc\x81"},                           // and with case
        {"\xce\xa3\xce\xb9\xcf\x83", "\xcf\x83\xce\xb9\xcf\x82"},  // Σισ σις
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        // A new set for each pair keeps the names of one case from colliding with those of
        // another; the Cyrillic and the "café" spellings would otherwise meet.
        SiblingNames names;
        EXPECT_EQ(names.claim(c.first, ".md"), c.first + ".md");
        EXPECT_EQ(names.claim(c.second, ".md"), c.second + " (2).md");
    }
    // Different letters stay apart.
    SiblingNames names;
    EXPECT_EQ(names.claim("\xd0\x96", ""), "\xd0\x96");
    EXPECT_EQ(names.claim("\xd0\x97", ""), "\xd0\x97");
}

// ASCII names take a short way to their folded form; Unicode's long way,
// taken for any name with one non-ASCII character, agrees on every byte.
TEST(SafeNames, AsciiFoldsAsTheUnicodeRuleFoldsIt) {
    const std::string accent = "\xc3\xa9";  // é, which makes the name go the long way
    // Runs through ASCII from 1 to 127, leaving out the zero byte. Fixed letters stand around the
    // tested character, so it is folded in the middle of a name.
    for (int c = 1; c < 0x80; ++c) {
        const std::string ascii = "Ab" + std::string(1, char(c)) + "Z";
        // On the left the accent sends the whole name the long way; on the right the ASCII part is
        // folded alone, by the short way. Equal results mean both ways agree on that character,
        // whose code is printed on failure.
        EXPECT_EQ(foldForFileSystem(ascii + accent), foldForFileSystem(ascii) + foldForFileSystem(accent)) << c;
    }
    EXPECT_EQ(foldForFileSystem("Readme.MD"), "readme.md");
}

// A lone CR, a lone LF and a CR LF pair each count as one line end, so "\r\r" gives two and "\r\n"
// one, while "\n\r" gives two because the pair is in the other order. A line end is added only
// when the text does not already finish with one.
TEST(MarkdownDocument, LineEndsBecomeLfAndTheBlockEndsOnALineOfItsOwn) {
    const struct {
        std::string code, body;
    } cases[] = {
        {"a", "a\n"},           {"a\n", "a\n"},         {"a\r", "a\n"}, {"a\r\n", "a\n"}, {"a\rb", "a\nb\n"},
        {"a\r\rb", "a\n\nb\n"}, {"a\r\n\r\n", "a\n\n"}, {"\r", "\n"},   {"\n\r", "\n\n"}, {"x``y```", "x``y```\n"},
    };
    for (const auto& c : cases) {
        // A fence must be longer than the longest run of backticks in the code, or that run could
        // close it. Three is the longest run in these cases, so four are enough; the run of two in
        // the last case changes nothing.
        const std::string fence = c.code.find("```") != std::string::npos ? "````" : "```";
        EXPECT_EQ(markdownDocument("n", c.code, ""), "# n\n\n" + fence + "\n" + c.body + fence + "\n") << c.code;
    }
}

TEST(MarkdownDocument, FencesOutlastTheCodeAndTheHeadingShowsTheName) {
    // Four backticks in the code call for a fence of five. In the heading the square brackets are
    // escaped and the round ones are not, since without its brackets "(b)" no longer makes a link.
    EXPECT_EQ(markdownDocument("*x* <b> #1 [a](b)", "a\r\n```` b\r\nc", ""), "# \\*x\\* \\<b\\> \\#1 \\[a\\](b)\n\n"
                                                                             "`````\na\n```` b\nc\n`````\n");
    // Empty code still gets its fence, with no blank line inside, so the notes stay the second
    // block. When the notes are empty, as in the case above, their heading is left out as well.
    EXPECT_EQ(markdownDocument("n", "", "linha 1\r\nlinha 2\r\n"),
              "# n\n\n```\n```\n\n## Notas\n\n```\nlinha 1\nlinha 2\n```\n");
    // An empty name gets a placeholder in the heading. A single backtick or a row of tildes does
    // not lengthen a fence made of three backticks.
    EXPECT_EQ(markdownDocument("", "`", "~~~"), "# (sem nome)\n\n```\n`\n```\n\n## Notas\n\n```\n~~~\n```\n");
}

// GoogleTest builds a new fixture for each test, so every test starts with a temporary folder of
// its own and the fixed names such as banco.db do not clash.
class MarkdownExport : public ::testing::Test {
protected:
    TempDir dir;
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }
    // A record is its ID, parent ID, category name, description, code and notes, in that order. A
    // description of "-" marks a category. A snippet has a null category name, and its ID is that
    // of the category it belongs to, which is why several snippets may share one ID.
    void writeLibrary(const std::vector<StoredRecord>& rows) {
        RecordWriter w(at("banco.db"));
        for (const auto& r : rows) w.append(r);
        w.finish();
    }
};

// Category 1 becomes C_D and category 2, a child of 1, becomes C_D/_con. Snippets x and X both
// belong to category 1 and differ only in case, so the later one is numbered. The snippet ".."
// belongs to category 2 and becomes "__.md".
TEST_F(MarkdownExport, WritesTheTreeAsFoldersWithSafeUniqueNames) {
    writeLibrary({
        {num(1), num(0), txt("C/D"), txt("-"), nul(), nul()},
        {num(2), num(1), txt("con"), txt("-"), nul(), nul()},
        {num(1), num(0), nul(), txt("x"), txt("print(1)\r\n"), txt("nota")},
        {num(1), num(0), nul(), txt("X"), txt("a ``` b"), nul()},
        {num(2), num(0), nul(), txt(".."), nul(), nul()},
        {num(9), num(0), nul(), txt("perdido"), nul(), nul()},
    });
    const auto result = exportMarkdown(at("banco.db"), at("md"));
    EXPECT_EQ(result.folders, 2);
    EXPECT_EQ(result.files, 3);
    // "perdido" points to category 9, which does not exist. It is reported as hidden and gets no
    // file, so 3 files come from 4 snippets.
    ASSERT_EQ(result.tree.hidden.size(), 1u);
    std::set<std::string> names;
    for (const auto& [path, bytes] : folderContents(at("md"))) names.insert(path);
    EXPECT_EQ(names, (std::set<std::string>{"C_D", "C_D/_con", "C_D/_con/__.md", "C_D/x.md", "C_D/X (2).md"}));
    EXPECT_EQ(bytesOf(at("md/C_D/x.md")), "# x\n\n```\nprint(1)\n```\n\n## Notas\n\n```\nnota\n```\n");
    // The heading keeps the stored name without the number, which belongs to the file name alone.
    // Null notes add no section.
    EXPECT_EQ(bytesOf(at("md/C_D/X (2).md")), "# X\n\n````\na ``` b\n````\n");
    // Nothing else was left beside it.
    EXPECT_EQ(folderContents(dir.path()).size(), names.size() + 2);
}

// Shows where the language after a fence comes from: a telling name or first line wins over the
// category, and otherwise the categories are searched upwards. "dividir" sits in Strings, which
// names no language, so it takes that of C++ one level higher.
TEST_F(MarkdownExport, EachCodeFenceNamesTheSnippetsLanguage) {
    writeLibrary({
        {num(1), num(0), txt("C++"), txt("-"), nul(), nul()},
        {num(2), num(1), txt("Strings"), txt("-"), nul(), nul()},
        {num(3), num(0), txt("Diversos"), txt("-"), nul(), nul()},
        {num(2), num(0), nul(), txt("dividir"), txt("int x;"), txt("nota")},    // the category above
        {num(1), num(0), nul(), txt("conta.py"), txt("x = 1"), nul()},          // its name first
        {num(1), num(0), nul(), txt("roda"), txt("#!/bin/bash\necho"), nul()},  // its first line first
        {num(3), num(0), nul(), txt("lembrete"), txt("texto"), nul()},          // plain text
    });
    const highlight::LanguageTable languages =
        highlight::LanguageTable::load(highlight::languageTablePath(KORVANA_DATA_DIR));
    // The language table is the optional last argument; the tests that leave it out get fences
    // without a language. The empty third argument is the place of the callback that
    // ReadsOneSnapshotAndNeverChangesTheLibrary uses.
    exportMarkdown(at("banco.db"), at("md"), {}, &languages);
    // Only the code's fence names a language. The notes keep a plain one.
    EXPECT_EQ(bytesOf(at("md/C++/Strings/dividir.md")),
              "# dividir\n\n```cpp\nint x;\n```\n\n## Notas\n\n```\nnota\n```\n");
    EXPECT_EQ(bytesOf(at("md/C++/conta.py.md")), "# conta.py\n\n```python\nx = 1\n```\n");
    EXPECT_EQ(bytesOf(at("md/C++/roda.md")), "# roda\n\n```sh\n#!/bin/bash\necho\n```\n");
    EXPECT_EQ(bytesOf(at("md/Diversos/lembrete.md")), "# lembrete\n\n```\ntexto\n```\n");
}

TEST_F(MarkdownExport, CodeAndNotesOfEveryStoredKindReachTheirOwnFile) {
    // Other programs store numbers and blobs in the text fields; a hidden
    // record and a category between the snippets have texts of their own
    // that must not shift anyone's.
    writeLibrary({
        {num(1), num(0), txt("A"), txt("-"), txt("codigo da categoria"), txt("notas da categoria")},
        {num(1), num(0), nul(), txt("inteiro"), num(42), num(-7)},
        {num(9), num(0), nul(), txt("escondido"), txt("nunca"), txt("visto")},
        {num(1), num(0), nul(), txt("real"), StoredValue::ofReal(1.5), nul()},
        {num(1), num(0), nul(), txt("blob"), StoredValue::ofBlob(std::string("b\0c", 3)), txt("")},
        {num(1), num(0), nul(), txt("vazio"), nul(), txt("so notas")},
    });
    const auto result = exportMarkdown(at("banco.db"), at("md"));
    // Four files from six records: the category becomes a folder and its own code and notes are
    // not written, and "escondido" belongs to category 9, which does not exist.
    EXPECT_EQ(result.files, 4);
    EXPECT_EQ(bytesOf(at("md/A/inteiro.md")), "# inteiro\n\n```\n42\n```\n\n## Notas\n\n```\n-7\n```\n");
    EXPECT_EQ(bytesOf(at("md/A/real.md")), "# real\n\n```\n1.5\n```\n");
    // The length is given because a string built from the literal alone would end at the zero
    // byte. It adds up as 8 bytes of heading and blank line, 4 of opening fence, 4 for the three
    // code bytes and their line end, and 4 of closing fence. The empty notes leave no section,
    // just as null notes do.
    EXPECT_EQ(bytesOf(at("md/A/blob.md")), std::string("# blob\n\n```\nb\0c\n```\n", 20));
    EXPECT_EQ(bytesOf(at("md/A/vazio.md")), "# vazio\n\n```\n```\n\n## Notas\n\n```\nso notas\n```\n");
}

TEST_F(MarkdownExport, TheSameLibraryGivesTheSameFilesIntoAnEmptyFolder) {
    writeSampleLibrary(at("banco.db"));
    // "one" exists and is empty while "two" does not exist yet. Both are accepted as destinations
    // and must end up with the same content.
    fs::create_directory(at("one"));
    exportMarkdown(at("banco.db"), at("one"));
    exportMarkdown(at("banco.db"), at("two"));
    const auto one = folderContents(at("one"));
    // Without this check, two exports that wrote nothing would also compare equal.
    EXPECT_GT(one.size(), 10u);
    EXPECT_EQ(one, folderContents(at("two")));
}

TEST_F(MarkdownExport, RefusesAFolderThatIsNotEmptyOrAFileAndWritesNothing) {
    writeSampleLibrary(at("banco.db"));
    fs::create_directory(at("full"));
    writeBytes(at("full/mine.txt"), "mine");
    writeBytes(at("file"), "mine");
    // Taken once the obstacles are in place, so the comparison at the end covers the user's own
    // files as well. It also shows that the failed export from missing.db did not create "new".
    const auto before = folderContents(dir.path());
    EXPECT_THROW(exportMarkdown(at("banco.db"), at("full")), InterchangeError);
    EXPECT_THROW(exportMarkdown(at("banco.db"), at("file")), InterchangeError);
    EXPECT_THROW(exportMarkdown(at("missing.db"), at("new")), InterchangeError);
    EXPECT_EQ(folderContents(dir.path()), before);
}

TEST_F(MarkdownExport, ReadsOneSnapshotAndNeverChangesTheLibrary) {
    writeLibrary({
        {num(1), num(0), txt("A"), txt("-"), nul(), nul()},
        {num(1), num(0), nul(), txt("senha do banco"), txt("segredo"), nul()},
        {num(1), num(0), nul(), txt("receita de bolo"), txt("farinha"), nul()},
    });
    // In WAL mode SQLite lets another connection commit while a reader keeps its snapshot. With a
    // rollback journal, the DELETE made during the export could be held up by the reader's lock.
    // The mode is stored in the database file, so it can be checked again at the end.
    execOn(at("banco.db"), "PRAGMA journal_mode = WAL");
    // The open Korvana removes a record while the export runs.
    exportMarkdown(at("banco.db"), at("md"),
                   [&] { execOn(at("banco.db"), "DELETE FROM snippets WHERE DESCRICAO = 'senha do banco'"); });
    // The record is gone from the library by now, but the export's read had begun before the
    // DELETE and still sees it.
    EXPECT_EQ(bytesOf(at("md/A/senha do banco.md")), "# senha do banco\n\n```\nsegredo\n```\n");
    EXPECT_EQ(bytesOf(at("md/A/receita de bolo.md")), "# receita de bolo\n\n```\nfarinha\n```\n");
    // Still in WAL mode: bytes 18 and 19 of the header are 2.
    const std::string header = bytesOf(at("banco.db")).substr(0, 20);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
}

TEST_F(MarkdownExport, ALibraryTheProgramCannotShowStopsWithTheRebuildsError) {
    writeLibrary({
        {num(1), num(0), txt("A"), txt("-"), nul(), nul()},
        {txt("palavra"), num(0), txt("B"), txt("-"), nul(), nul()},
        {num(1), num(0), nul(), txt("s"), txt("c"), nul()},
    });
    const auto before = folderContents(dir.path());
    // A try block instead of EXPECT_THROW, because the message is checked too. It must carry both
    // the explanation for the user and the underlying conversion error. ADD_FAILURE marks the way
    // on which nothing was thrown.
    try {
        exportMarkdown(at("banco.db"), at("md"));
        ADD_FAILURE() << "exported";
    } catch (const InterchangeError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("não consegue montar a árvore"), std::string::npos) << m;
        EXPECT_NE(m.find("Could not convert"), std::string::npos) << m;
    }
    // Even the destination folder must not appear when the tree cannot be built.
    EXPECT_EQ(folderContents(dir.path()), before);
}

TEST(LibraryTreeReport, NamesTheRealCauseAndWholeIdentifiers) {
    TempDir dir;
    const std::string library = dir.file("banco.db");
    {
        // The block ends the writer's life before LibraryTree opens the same file.
        RecordWriter w(library);
        w.append({num(1), num(0), txt("A"), txt("-"), nul(), nul()});
        // 2 to the power of 40 does not fit in 32 bits, so the rebuild stops at this record and
        // the snippet after it is never reached.
        w.append({num(std::int64_t(1) << 40), num(0), txt("Grande"), txt("-"), nul(), nul()});
        w.append({num(1), num(0), nul(), txt("s"), nul(), nul()});
        w.finish();
    }
    const TreeReport report = LibraryTree(library).report();
    ASSERT_FALSE(report.rebuildError.empty());
    std::string all;
    for (const std::string& line : describe(report)) all += line + "\n";
    // The low 32 bits of 1099511627776 are all zero, so an ID narrowed to 32 bits on its way to
    // the report would appear as "ID 0". The next check looks for exactly that.
    EXPECT_NE(all.find("ID 1099511627776"), std::string::npos) << all;
    EXPECT_EQ(all.find("ID 0"), std::string::npos) << all;
    // The snippet's category 1 does come before it, so a missing category would be the wrong
    // reason to give. The right one is that the rebuild had stopped.
    EXPECT_EQ(all.find("não está na árvore antes dela"), std::string::npos) << all;
    EXPECT_NE(all.find("porque a montagem parou"), std::string::npos) << all;
}

// The counts come from the tree when it shows every record, and from the
// file otherwise: both must equal what the file holds.
TEST(LibraryTreeReport, CountsEachKindWhetherOrNotEveryRecordShows) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::size_t hidden;
    };
    // The second case has six records, four categories and two snippets, with two records hidden.
    // The counts must still say 6, 4 and 2, as hidden records are counted too.
    const std::vector<Case> cases = {
        {"every record shown",
         {category(1, 0, "A"), category(2, 1, "B"), snippet(2, "s1"), snippet(1, "s2"), category(3, 0, "C")},
         0},
        {"a snippet of a missing category and a category of a missing parent",
         {category(1, 0, "A"), snippet(9, "perdido"), category(3, 4, "antes da mae"), category(4, 0, "D"),
          snippet(1, "s"), category(5, 77, "sem mae")},
         2},
        {"an empty library", {}, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string library = dir.file("banco.db");
        writeTable(library, c.rows);
        int categories = 0;
        // Adds one for each row whose description is "-". A null description compares unequal and
        // so counts as a snippet, as does any other text.
        for (const Row& r : c.rows) categories += r.descricao == std::optional<std::string>("-");
        const TreeReport report = LibraryTree(library).report();
        EXPECT_EQ(report.records, int(c.rows.size())) << c.what;
        EXPECT_EQ(report.categories, categories) << c.what;
        EXPECT_EQ(report.snippets, int(c.rows.size()) - categories) << c.what;
        EXPECT_EQ(report.hidden.size(), c.hidden) << c.what;
    }
}

TEST_F(MarkdownExport, FillsTheFolderItselfKeepingItsPermissionsAndGroup) {
    writeSampleLibrary(at("banco.db"));
    fs::create_directory(at("md"));
    // Octal 2700 is the setgid bit with full access for the owner alone, a mode that a folder
    // newly made with default settings would hardly have.
    ASSERT_EQ(::chmod(at("md").c_str(), 02700), 0);
    struct stat before {};
    ASSERT_EQ(::stat(at("md").c_str(), &before), 0);
    exportMarkdown(at("banco.db"), at("md"));
    struct stat after {};
    ASSERT_EQ(::stat(at("md").c_str(), &after), 0);
    // The same inode means that the given folder was filled, not replaced by a new one under its
    // name. A replacement could lose the mode and group compared below.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The folders inside take the setgid group as anything made there does.
    bool sawFolder = false;
    for (const auto& e : fs::directory_iterator(at("md"))) {
        // A leading dot marks a working folder of the export. Snippet and category names cannot
        // cause one, since safeFileName turns a leading dot into an underscore.
        EXPECT_NE(e.path().filename().string()[0], '.') << "left " << e.path();
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) {
            sawFolder = true;
            EXPECT_TRUE(st.st_mode & S_ISGID);
        }
    }
    // Makes sure that the setgid check in the loop ran at least once.
    EXPECT_TRUE(sawFolder);
}

TEST_F(MarkdownExport, AsAnOrdinaryUserAReadOnlyFolderStopsItAndALockedParentDoesNot) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through missing write bits; run as an ordinary user";
    writeSampleLibrary(at("banco.db"));
    fs::create_directory(at("ro"));
    ASSERT_EQ(::chmod(at("ro").c_str(), 0555), 0);
    // The folder is empty and so would be accepted, but without its write bit nothing can be
    // created in it.
    EXPECT_THROW(exportMarkdown(at("banco.db"), at("ro")), InterchangeError);
    EXPECT_TRUE(fs::is_empty(at("ro")));
    ASSERT_EQ(::chmod(at("ro").c_str(), 0755), 0);

    // Here the parent is read-only and md itself is writable. The export succeeds only if it does
    // all its work inside md, because a temporary sibling or a rename in "locked" would be
    // refused.
    fs::create_directories(at("locked/md"));
    ASSERT_EQ(::chmod(at("locked").c_str(), 0555), 0);
    const auto result = exportMarkdown(at("banco.db"), at("locked/md"));
    EXPECT_GT(result.files, 0);
    EXPECT_EQ(folderContents(at("locked")).count("md"), 1u);
    ::chmod(at("locked").c_str(), 0755);
}

TEST_F(MarkdownExport, ATreeDeeperThanAnyPathExportsWhole) {
    // 200 levels of 37-byte names: a path of about 7,600 bytes.
    std::vector<StoredRecord> rows;
    const std::string name(37, 'n');
    // Category 1 has parent 0, the top, and each later one is the child of the one before. The
    // snippet hangs on the last, so its file lies at the very bottom.
    for (int level = 1; level <= 200; ++level)
        rows.push_back({num(level), num(level - 1), txt(name), txt("-"), nul(), nul()});
    rows.push_back({num(200), num(0), nul(), txt("fundo"), txt("no fim"), nul()});
    writeLibrary(rows);
    const auto result = exportMarkdown(at("banco.db"), at("md"));
    EXPECT_EQ(result.folders, 200);
    EXPECT_EQ(result.files, 1);
    const int fd = openNested(at("md"), name, 200);
    ASSERT_GE(fd, 0);
    struct stat st {};
    // Looked up relative to the deepest folder, as the whole path would be longer than Linux
    // accepts in one call.
    EXPECT_EQ(::fstatat(fd, "fundo.md", &st, 0), 0);
    ::close(fd);
    // Too deep for path-based removal.
    const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_TRUE(removeTreeAt(root, "md"));
    ::close(root);
}

TEST_F(MarkdownExport, ATreeNestedDeeperThanTheOpenFilesLimitExportsAndIsRemoved) {
    // A folder a level, deeper than a process may hold folders open (the
    // usual limits are 1024 to 20,000): the export and the removal each hold
    // a few open at a time and recurse nowhere, on the default stack. Not
    // deeper: the file system itself takes seconds to remove such a chain.
    constexpr int kDepth = 25'000;
    std::vector<StoredRecord> rows;
    rows.reserve(kDepth + 1);
    for (int level = 1; level <= kDepth; ++level)
        rows.push_back({num(level), num(level - 1), txt("n"), txt("-"), nul(), nul()});
    rows.push_back({num(kDepth), num(0), nul(), txt("fundo"), txt("no fim"), nul()});
    writeLibrary(rows);
    // A walk that called itself once per level would need 25,000 frames, which the default stack
    // size is there to catch.
    onDefaultStack([&] {
        const auto result = exportMarkdown(at("banco.db"), at("md"));
        EXPECT_EQ(result.folders, kDepth);
        EXPECT_EQ(result.files, 1);
        const int fd = openNested(at("md"), "n", kDepth);
        // A failed ASSERT returns only from this lambda, not from the whole test.
        ASSERT_GE(fd, 0);
        struct stat st {};
        EXPECT_EQ(::fstatat(fd, "fundo.md", &st, 0), 0);
        ::close(fd);
        const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_TRUE(removeTreeAt(root, "md"));
        // After the removal the name must be gone. Not following links makes this a check of the
        // entry itself, so even a dangling link would count as left behind.
        EXPECT_NE(::fstatat(root, "md", &st, AT_SYMLINK_NOFOLLOW), 0);
        ::close(root);
    });
}

TEST_F(MarkdownExport, AsAnOrdinaryUserRemovingATreeRemovesAllItCanAndSaysWhatStayed) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through missing write bits; run as an ordinary user";
    // A folder that cannot be opened, one whose entries cannot be removed
    // (they are left whole), each beside folders that can go: the walk
    // skips them, ends, and says something stayed.
    fs::create_directories(at("t/a/locked/x"));
    fs::create_directories(at("t/a/shut"));
    fs::create_directories(at("t/b/c"));
    writeBytes(at("t/a/locked/x/f"), "f");
    writeBytes(at("t/a/shut/g"), "g");
    writeBytes(at("t/b/c/h"), "h");
    writeBytes(at("t/a/i"), "i");
    // Mode 0555 lets the walk open and list "locked" but not remove its entries, while mode 0 on
    // "shut" does not even let it be opened.
    ASSERT_EQ(::chmod(at("t/a/locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(at("t/a/shut").c_str(), 0), 0);
    const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_FALSE(removeTreeAt(root, "t"));
    ::close(root);
    EXPECT_FALSE(fs::exists(at("t/b")));
    EXPECT_FALSE(fs::exists(at("t/a/i")));
    // The folder x is itself writable, so f could have been deleted. That it is still there shows
    // the walk does not enter a folder it cannot empty.
    EXPECT_TRUE(fs::exists(at("t/a/locked/x/f")));
    ::chmod(at("t/a/locked").c_str(), 0755);
    ::chmod(at("t/a/shut").c_str(), 0755);
    // Checked only after the mode is restored, since g cannot be reached through a folder without
    // search permission.
    EXPECT_TRUE(fs::exists(at("t/a/shut/g")));
    const int again = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    // With the permissions back, a second call finishes what the first had to leave and reports
    // success.
    EXPECT_TRUE(removeTreeAt(again, "t"));
    ::close(again);
    EXPECT_FALSE(fs::exists(at("t")));
}

// Returns an ID that belonged to a real process and no longer does. The child leaves through
// _exit, so it runs none of the test program's exit handlers, and waitpid reaps it; until then
// even an ended process would keep its ID.
pid_t deadProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(MarkdownExport, ALaterRunRemovesWhatADeadRunLeftAndNothingOfALiveOne) {
    writeSampleLibrary(at("banco.db"));
    fs::create_directories(at("md/.korvana-export." + std::to_string(deadProcess()) + "-1.parcial/Geral"));
    writeBytes(at("md/.korvana-export." + std::to_string(deadProcess()) + "-1.parcial/Geral/x.md"), "x");
    exportMarkdown(at("banco.db"), at("md"));
    for (const auto& e : fs::directory_iterator(at("md")))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left " << e.path();

    // One of a run still going (this process) stays, and the folder is not empty.
    fs::create_directories(at("busy/.korvana-export." + std::to_string(::getpid()) + "-999.parcial"));
    // The ID in the name is that of this test, which is alive, so the leftover is kept and counts
    // as content. The export then refuses the folder like any other that is not empty.
    EXPECT_THROW(exportMarkdown(at("banco.db"), at("busy")), InterchangeError);
    EXPECT_EQ(folderContents(at("busy")).size(), 1u);
}

}  // namespace
}  // namespace korvana::testing
