// Which language a snippet is in: the first lines, the name, the categories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/DataFolder.h"
#include "highlight/Languages.h"

namespace korvana::highlight {
namespace {

// The table is loaded on the first call and shared by every row. If loading throws, the static
// stays uninitialised and the next call tries again.
const LanguageTable& table() {
    static const LanguageTable t = LanguageTable::load(languageTablePath(KORVANA_DATA_DIR));
    return t;
}

// The categories go from the nearest to the outermost, and an earlier one that names a language
// wins over a later one.
struct Case {
    const char* what;
    std::string code, name;
    std::vector<std::string> categories;
    const char* expected;  // id, or nullptr for plain text
};

TEST(LanguageDetection, TableOfCases) {
    // Several rows set two hints against each other to fix their precedence. A shebang beats both
    // the extension (x.py with #!/bin/sh is sh) and the category, a mode line beats the category,
    // and so does a known extension (split.py under C++ is python). The category decides only when
    // the text and the name give no answer.
    const std::vector<Case> cases = {
        {"shebang through env", "#!/usr/bin/env python3\nprint(1)\n", "script", {"Shell"}, "python"},
        {"shebang with a version", "#!/usr/bin/python3.11\n", "x", {}, "python"},
        {"env with options", "#!/usr/bin/env -S bash -e\n", "x", {}, "sh"},
        {"plain shebang", "#!/bin/sh\necho oi\n", "x.py", {}, "sh"},
        {"emacs mode line", "-- -*- mode: sql -*-\nSELECT 1;\n", "consulta", {"Python"}, "sql"},
        {"emacs bare mode", "# -*- python -*-\n", "x", {}, "python"},
        {"vim mode line", "echo oi\n# vim: ft=sh\n", "x", {}, "sh"},
        {"vim set filetype", "// vim: set filetype=cpp :\n", "x", {}, "cpp"},
        {"a mode line too far down", "1\n2\n3\n4\n5\n# vim: ft=sh\n", "x", {}, nullptr},
        {"shebang only on the first line", "x\n#!/bin/sh\n", "x", {}, nullptr},
        {"extension", "x = 1\n", "split.py", {"C++"}, "python"},
        {"extension folded", "", "CONSULTA.SQL", {}, "sql"},
        {"whole file name", "FROM debian\n", "Dockerfile", {}, "dockerfile"},
        {"CMakeLists.txt is CMake", "", "CMakeLists.txt", {}, "cmake"},
        {"unknown extension falls to the category", "", "notas.xyz", {"Python"}, "python"},
        {"a dotted name that is no extension", "", "Versão 2.0 final", {"SQL"}, "sql"},
        {"category", "int x;", "Somar", {"C++"}, "cpp"},
        {"ancestor category", "", "Somar", {"Strings", "Contêineres", "C++"}, "cpp"},
        {"nearest category first", "", "x", {"SQL", "Python"}, "sql"},
        {"alias", "", "x", {"Cpp"}, "cpp"},
        {"C#", "", "x", {"C#"}, "csharp"},
        {"Delphi is Pascal", "", "x", {"Delphi"}, "pascal"},
        {"JS", "", "x", {"JS"}, "javascript"},
        {"case folded", "", "x", {"javascript"}, "javascript"},
        {"accents folded", "", "x", {"Configuração"}, "ini"},
        {"accent added", "", "x", {"Pýthon"}, "python"},
        {"spaces trimmed", "", "x", {"  Bash "}, "sh"},
        {"Windows-1252 name", "", "x", {std::string("Configura\xe7\xe3o")}, "ini"},
        {"nothing answers", "texto\n", "Lembrete", {"Diversos", "Coisas"}, nullptr},
        {"empty", "", "", {}, nullptr},
    };
    for (const Case& c : cases) {
        const Language* l = table().detect(c.code, c.name, c.categories);
        // A null result means plain text, so the messages test the pointer before reading the id;
        // a wrong answer must be reported, not crash the run.
        if (!c.expected)
            EXPECT_EQ(l, nullptr) << c.what << ": " << (l ? l->id : "");
        else
            EXPECT_TRUE(l && l->id == c.expected) << c.what << ": " << (l ? l->id : "plain");
    }
}

TEST(LanguageDetection, FoldsCaseAndAccents) {
    // Only the outer spaces go; those between words stay. Accents are dropped after or along with
    // the case, so capital and small accented letters end up the same.
    EXPECT_EQ(foldName("  Ação Émile ÇÃO "), "acao emile cao");
    // Signs survive folding, otherwise "C++" would shrink to "c" and could not be told from a
    // language of that name.
    EXPECT_EQ(foldName("C++"), "c++");
}

TEST(LanguageTable, RefusesAMalformedLine) {
    // The line has two tab-separated fields, whereas the accepted one below has seven.
    EXPECT_THROW(LanguageTable::parse("cpp\tcpp.lang\n"), std::runtime_error);
    EXPECT_THROW(LanguageTable::load("/nonexistent/languages.tsv"), std::runtime_error);
    // The comment and the blank line are skipped, so a single language remains. Its fourth field
    // lists extensions separated by commas, and its last one holds a further name that a category
    // may use.
    const LanguageTable t = LanguageTable::parse("# comment\n\nx\tx.lang\tX\tx1,x2\t-\t-\tequis\n");
    ASSERT_EQ(t.languages().size(), 1u);
    // Comparing addresses shows that the lookup returns the table's own entry, not a copy. The
    // extension is the second of the list and in the other case, so both splitting and folding are
    // exercised.
    EXPECT_EQ(t.fromFileName("a.X2"), &t.languages()[0]);
    EXPECT_EQ(t.fromCategory("Équis"), &t.languages()[0]);
    // The language file's name is not a name for the language: only the names meant for categories
    // answer here.
    EXPECT_EQ(t.fromCategory("x.lang"), nullptr);
}

TEST(DataFolder, FoundBesideTheExecutable) {
    // A place with no data folder beside it gives an empty string, not an exception, and so does
    // an empty path.
    EXPECT_EQ(dataFolderFor("/nonexistent/bin"), "");
    EXPECT_EQ(dataFolderFor(""), "");
    // The source tree's data folder sits as share/korvana would.
    const std::string data = KORVANA_DATA_DIR;
    EXPECT_FALSE(languageFolders(data).empty());
    EXPECT_EQ(languageFolders(data).front(), data + "/highlight");
}

}  // namespace
}  // namespace korvana::highlight
