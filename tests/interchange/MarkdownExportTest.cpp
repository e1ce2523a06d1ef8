#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "InterchangeSupport.h"
#include "interchange/InterchangeError.h"
#include "interchange/MarkdownExport.h"
#include "interchange/SafeNames.h"
#include "store/SampleLibrary.h"
#include "store/RecordStream.h"
#include "text/Text.h"
#include "support/TestTable.h"

namespace korvana::testing {
namespace {

using namespace korvana::interchange;
namespace fs = std::filesystem;

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();)
        if (korvana::decodeUtf8(s, i) < 0) return false;
    return true;
}

TEST(SafeNames, EveryNameBecomesAValidPortableName) {
    const std::string acute = "\xc3\xa9";
    std::string longName;
    for (int i = 0; i < 300; ++i) longName += acute;
    const struct {
        std::string name, suffix, want;
    } cases[] = {
        {"a/b", ".md", "a_b.md"},
        {"a\\b:c*d?e\"f<g>h|i", "", "a_b_c_d_e_f_g_h_i"},
        {"tab\there\x01", ".md", "tab_here_.md"},
        {"inv\xff" "alid", ".md", "inv_alid.md"},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeFileName(c.name, c.suffix), c.want);
    }
    const std::string cut = safeFileName(longName, ".md", 12);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_GE(cut.size(), 250u);
    EXPECT_TRUE(cut.ends_with(" (12).md"));
    EXPECT_TRUE(validUtf8(cut));
}

TEST(SafeNames, SiblingsDifferingOnlyInCaseGetDistinctNames) {
    SiblingNames names;
    EXPECT_EQ(names.claim("Foo", ".md"), "Foo.md");
    EXPECT_EQ(names.claim("foo", ".md"), "foo (2).md");
    EXPECT_EQ(names.claim("FOO", ".md"), "FOO (3).md");
    EXPECT_EQ(names.claim("foo (2)", ".md"), "foo (2) (2).md");
    EXPECT_EQ(names.claim("A\xc3\xa7\xc3\xa3o", ""), "A\xc3\xa7\xc3\xa3o");
    EXPECT_EQ(names.claim("A\xc3\x87\xc3\x83O", ""), "A\xc3\x87\xc3\x83O (2)");
    EXPECT_EQ(names.claim("a/b", ""), "a_b");
    EXPECT_EQ(names.claim("a_b", ""), "a_b (2)");
    // A folder and a file may not share a name either.
    EXPECT_EQ(names.claim("x.md", ""), "x.md");
    EXPECT_EQ(names.claim("x", ".md"), "x (2).md");
}

TEST(MarkdownDocument, FencesOutlastTheCodeAndTheHeadingShowsTheName) {
    EXPECT_EQ(markdownDocument("*x* <b> #1 [a](b)", "a\r\n```` b\r\nc", ""),
              "# \\*x\\* \\<b\\> \\#1 \\[a\\](b)\n\n"
              "`````\na\n```` b\nc\n`````\n");
    EXPECT_EQ(markdownDocument("n", "", "linha 1\r\nlinha 2\r\n"),
              "# n\n\n```\n```\n\n## Notas\n\n```\nlinha 1\nlinha 2\n```\n");
    EXPECT_EQ(markdownDocument("", "`", "~~~"), "# (sem nome)\n\n```\n`\n```\n\n## Notas\n\n```\n~~~\n```\n");
}

class MarkdownExport : public ::testing::Test {
protected:
    TempDir dir;
    std::string at(const char* name) const { return (dir.path() / name).string(); }
    void writeLibrary(const std::vector<StoredRecord>& rows) {
        RecordWriter w(at("banco.db"));
        for (const auto& r : rows) w.append(r);
        w.finish();
    }
};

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
    ASSERT_EQ(result.tree.hidden.size(), 1u);
    std::set<std::string> names;
    for (const auto& [path, bytes] : folderContents(at("md"))) names.insert(path);
    EXPECT_EQ(names, (std::set<std::string>{"C_D", "C_D/_con", "C_D/_con/__.md", "C_D/x.md", "C_D/X (2).md"}));
    EXPECT_EQ(bytesOf(at("md/C_D/x.md")), "# x\n\n```\nprint(1)\n```\n\n## Notas\n\n```\nnota\n```\n");
    EXPECT_EQ(bytesOf(at("md/C_D/X (2).md")), "# X\n\n````\na ``` b\n````\n");
    // Nothing else was left beside it.
    EXPECT_EQ(folderContents(dir.path()).size(), names.size() + 2);
}

TEST_F(MarkdownExport, TheSameLibraryGivesTheSameFilesIntoAnEmptyFolder) {
    writeSampleLibrary(at("banco.db"));
    fs::create_directory(at("one"));
    exportMarkdown(at("banco.db"), at("one"));
    exportMarkdown(at("banco.db"), at("two"));
    const auto one = folderContents(at("one"));
    EXPECT_GT(one.size(), 10u);
    EXPECT_EQ(one, folderContents(at("two")));
}

TEST_F(MarkdownExport, RefusesAFolderThatIsNotEmptyOrAFileAndWritesNothing) {
    writeSampleLibrary(at("banco.db"));
    fs::create_directory(at("full"));
    writeBytes(at("full/mine.txt"), "mine");
    writeBytes(at("file"), "mine");
    const auto before = folderContents(dir.path());
    EXPECT_THROW(exportMarkdown(at("banco.db"), at("full")), InterchangeError);
    EXPECT_THROW(exportMarkdown(at("banco.db"), at("file")), InterchangeError);
    EXPECT_THROW(exportMarkdown(at("missing.db"), at("new")), InterchangeError);
    EXPECT_EQ(folderContents(dir.path()), before);
}

}  // namespace
}  // namespace korvana::testing
