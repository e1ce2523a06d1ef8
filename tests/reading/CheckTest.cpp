/*
 * Tests the library check at two levels: reading::checkLibrary run on a Snapshot, and the check
 * command run through korvanaDb, judged by exit code and text. Libraries are built in a TempDir
 * from a list of rows, and a row's place in that list, counted from 1, is its record number in the
 * report. Some tests then change the file by SQL or raw bytes to reach states the rows don't give.
 * Exit code 0 means healthy, 1 findings or an unreadable file, 2 wrong arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "backup/Backup.h"
#include "reading/Check.h"
#include "support/DeepStack.h"
#include "support/Files.h"
#include "support/OtherProgram.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;
using reading::HiddenWhy;

// One library and what the check must say of it. The hidden list must be in report order and must
// not be empty, since the test reads its first entry.
struct HiddenCase {
    const char* name;
    std::vector<Row> rows;
    // record number -> why it does not show
    std::vector<std::pair<int, HiddenWhy>> hidden;
    const char* words;  // in the line of the first hidden record
};

class CheckFinds : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(CheckFinds, EachHiddenRecordAndWhy) {
    const HiddenCase& c = GetParam();
    TempDir dir;
    writeTable(dir.file("banco.db"), c.rows);
    const std::string before = bytesOf(dir.file("banco.db"));
    reading::Snapshot snapshot(dir.file("banco.db"));
    const reading::CheckReport report = reading::checkLibrary(snapshot);
    // Stops the test on a different count, so the indexing below stays in range.
    ASSERT_EQ(report.hidden.size(), c.hidden.size());
    for (std::size_t i = 0; i < c.hidden.size(); ++i) {
        EXPECT_EQ(report.hidden[i].recordNumber, c.hidden[i].first) << i;
        EXPECT_EQ(report.hidden[i].why, c.hidden[i].second) << report.hidden[i].line;
    }
    EXPECT_NE(report.hidden[0].line.find(c.words), std::string::npos) << report.hidden[0].line;
    EXPECT_FALSE(report.healthy());
    // Hidden records are a matter of the rows, not of file damage: the report is unhealthy while
    // its integrity list stays empty.
    EXPECT_TRUE(report.integrity.empty());

    const CommandResult r = korvanaDb({"check", dir.file("banco.db")});
    EXPECT_EQ(r.code, 1);
    // The command must print the same line the library call produced.
    EXPECT_NE(r.out.find(report.hidden[0].line), std::string::npos) << r.out;
    EXPECT_EQ(bytesOf(dir.file("banco.db")), before);
    EXPECT_FALSE(fs::exists(dir.file("banco.db-journal")));
}

std::vector<HiddenCase> hiddenCases() {
    // In ParentLaterInTheFile, Y also comes before its parent Z, yet only X is expected: Z has
    // PARENTID 0, and a direct child of a top category shows wherever it lies. In CycleOfTwo, D
    // hangs from the cycle without being on it, so its reason is ParentHidden, not Cycle.
    return {
        {"SnippetOfAGoneCategory",
         {category(1, 0, "A"), snippet(9, "órfão")},
         {{2, HiddenWhy::CategoryMissing}},
         "sua categoria (ID 9) não existe"},
        {"CategoryWithoutParent",
         {category(1, 0, "A"), category(2, 5, "Sem mãe"), snippet(2, "dentro")},
         {{2, HiddenWhy::ParentMissing}, {3, HiddenWhy::CategoryHidden}},
         "a categoria-mãe (ID 5) não existe"},
        {"CategoryIsItsOwnParent",
         {category(1, 0, "A"), category(3, 3, "Eu mesma")},
         {{2, HiddenWhy::Cycle}},
         "própria categoria-mãe"},
        {"CycleOfTwo",
         {category(1, 0, "A"), category(2, 3, "B"), category(3, 2, "C"), category(4, 3, "D")},
         {{2, HiddenWhy::Cycle}, {3, HiddenWhy::Cycle}, {4, HiddenWhy::ParentHidden}},
         "ciclo de categorias-mãe: \"B\" → \"C\" → \"B\""},
        {"ParentLaterInTheFile",
         {category(5, 2, "X"), category(2, 1, "Y"), category(1, 0, "Z")},
         {{1, HiddenWhy::ParentLater}},
         "vem depois dela no arquivo"},
    };
}

// GoogleTest puts the case name into the test name, so names must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Fixtures, CheckFinds, ::testing::ValuesIn(hiddenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Identifiers stored as text that is not a number stop the window's rebuild.
TEST(Check, AnIdentifierThatIsNotANumber) {
    TempDir dir;
    writeTable(dir.file("banco.db"),
               {category(1, 0, "A"), snippet(1, "antes"), snippet(1, "quebrado"), snippet(1, "depois")});
    // SQLite stores text it cannot convert to a number as text, even in an integer column.
    execOn(dir.file("banco.db"), "UPDATE snippets SET ID = 'um' WHERE DESCRICAO = 'quebrado'");
    reading::Snapshot snapshot(dir.file("banco.db"));
    const reading::CheckReport report = reading::checkLibrary(snapshot);
    ASSERT_EQ(report.hidden.size(), 4u);  // pass 1 stops: no node at all
    EXPECT_EQ(report.hidden[2].why, HiddenWhy::NotANumber);
    EXPECT_NE(report.hidden[2].line.find("o ID \"um\" não é um número"), std::string::npos) << report.hidden[2].line;
    // The stop at record 3 hides the records before it as well as the one after; with all four
    // hidden, index i is record i + 1.
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(report.hidden[i].why, HiddenWhy::RebuildStopped);
        EXPECT_NE(report.hidden[i].line.find("para no registro 3"), std::string::npos) << report.hidden[i].line;
    }
    // Let go of the file before changing it; the second check reads the new rows through a
    // snapshot of its own.
    snapshot.release();
    // The ID is mended first, leaving the category's PARENTID as the only value that is not a
    // number.
    execOn(dir.file("banco.db"), "UPDATE snippets SET ID = 1 WHERE DESCRICAO = 'quebrado'; "
                                 "UPDATE snippets SET PARENTID = 'x' WHERE CATEGORIA = 'A'");
    reading::Snapshot again(dir.file("banco.db"));
    const reading::CheckReport second = reading::checkLibrary(again);
    ASSERT_FALSE(second.hidden.empty());
    EXPECT_EQ(second.hidden[0].why, HiddenWhy::NotANumber);
    EXPECT_NE(second.hidden[0].line.find("PARENTID \"x\""), std::string::npos) << second.hidden[0].line;
}

// Every category listed before its parent: each one hidden, and the walk up
// the parents meets each record once, not once for each record below it.
TEST(Check, ChainsListedChildFirstTakeLinearSteps) {
    constexpr int kCategories = 20'000;
    struct Case {
        const char* name;
        bool cycle;  // the top category's parent is the last one
    };
    for (const Case c : {Case{"chain", false}, Case{"cycle", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<Row> rows;
        // Record k holds the category of ID kCategories + 1 - k, whose parent comes after it.
        for (int k = 1; k <= kCategories; ++k) {
            const int id = kCategories + 1 - k;
            // ID 1 is the top: its parent is 0 in the chain and 20000 in the cycle. Any other ID
            // points to the one below it, so record 1 (ID 20000) has its parent in record 2.
            rows.push_back(category(id, id == 1 ? (c.cycle ? kCategories : 0) : id - 1, 'c' + std::to_string(id)));
        }
        TempDir dir;
        writeTable(dir.file("banco.db"), rows);
        reading::Snapshot snapshot(dir.file("banco.db"));
        const reading::CheckReport report = reading::checkLibrary(snapshot);
        if (c.cycle) {
            ASSERT_EQ(report.hidden.size(), std::size_t(kCategories));
            for (const auto& f : report.hidden) ASSERT_EQ(f.why, HiddenWhy::Cycle) << f.line;
            // Each line names the start of the cycle only, and its length.
            const std::string& line = report.hidden[0].line;
            EXPECT_NE(line.find("\"c20000\" → \"c19999\" → "), std::string::npos) << line;
            EXPECT_NE(line.find("… (20000 categorias no ciclo) → \"c20000\""), std::string::npos) << line;
            // Naming all 20,000 categories would take over 100,000 bytes.
            EXPECT_LT(line.size(), 400u) << line;
        } else {
            // The top category and its child (placed after the top) show.
            ASSERT_EQ(report.hidden.size(), std::size_t(kCategories - 2));
            for (const auto& f : report.hidden)
                ASSERT_TRUE(f.why == HiddenWhy::ParentHidden || f.why == HiddenWhy::ParentLater) << f.line;
            // The last hidden record is 19998, with ID 3: its parent, ID 2, shows but comes later
            // in the file.
            EXPECT_EQ(report.hidden.back().why, HiddenWhy::ParentLater);
        }
        // The bound is 500,000 steps; walking up afresh from each record of the chain would take
        // about 200 million.
        EXPECT_LE(report.parentSteps, std::uint64_t(25) * kCategories);
    }
}

// A library nested a million deep: the check builds and drops the tree on
// the default stack.
TEST(Check, AMillionDeep) {
    constexpr int kDepth = 1'000'000;
    std::vector<Row> rows;
    rows.reserve(kDepth + 1);
    for (int level = 1; level <= kDepth; ++level) rows.push_back(category(level, level - 1, "c"));
    rows.push_back(snippet(kDepth, "fundo"));
    TempDir dir;
    writeTable(dir.file("banco.db"), rows);
    // Snapshot and report live inside the lambda, so their destruction runs on that stack too.
    onDefaultStack([&] {
        reading::Snapshot snapshot(dir.file("banco.db"));
        const reading::CheckReport report = reading::checkLibrary(snapshot);
        // Each parent comes directly before its child here, so depth alone must hide nothing.
        EXPECT_TRUE(report.hidden.empty());
        EXPECT_EQ(report.categories, kDepth);
        EXPECT_LE(report.parentSteps, std::uint64_t(kDepth));
    });
}

// The later of two categories sharing an ID takes the children, and the repetition must give exit
// code 1.
TEST(Check, RepeatedIdentifiersAreNamed) {
    TempDir dir;
    writeTable(dir.file("banco.db"), {category(1, 0, "Beta"), category(1, 0, "Alfa"), snippet(1, "s")});
    const CommandResult r = korvanaDb({"check", dir.file("banco.db")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("ID repetido: o ID 1 é de 2 categorias: \"Beta\" (registro 1), \"Alfa\" (registro 2); "
                         "as subcategorias e snippets desse ID aparecem todos sob \"Alfa\" (registro 2)"),
              std::string::npos)
        << r.out;
}

TEST(Check, AHealthyLibraryWithItsNewestBackup) {
    TempDir dir;
    const std::string lib = dir.file("banco.db");
    writeTable(lib, {category(1, 0, "A\tB"), snippet(1, "s"), category(2, 1, "C")});
    const fs::path root = fs::path(dataHome()) / "korvana" / "backups";
    // Must run before the backup below, while this library still has no copy.
    const CommandResult none = korvanaDb({"check", lib});
    EXPECT_EQ(none.code, 0) << none.out << none.err;
    EXPECT_NE(none.out.find("Nenhuma cópia automática desta biblioteca"), std::string::npos) << none.out;

    // A copy dated yesterday fixes the wording to "feita ontem".
    const backup::Date yesterday = backup::today() - std::chrono::days(1);
    ASSERT_EQ(backup::dailyBackup(lib, root, yesterday).kind, backup::DailyResult::Made);
    const CommandResult r = korvanaDb({"check", lib});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("3 registros, 2 categorias e 1 snippets"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Integridade do arquivo (integrity_check do SQLite): ok."), std::string::npos);
    EXPECT_NE(r.out.find("Todos os registros aparecem na árvore."), std::string::npos);
    EXPECT_NE(r.out.find("Cópia automática mais recente: " + backup::dateText(yesterday) + ", feita ontem"),
              std::string::npos)
        << r.out;

    // A failed automatic copy is reported; the library itself is still healthy.
    const fs::path folder = root / backup::backupFolderName(lib);
    // The first line of the note comes back as the time in brackets, the second as the reason.
    writeBytes((folder / "falha.txt").string(), "2026-12-16 10:00:00\nDisco cheio\n");
    const CommandResult failed = korvanaDb({"check", lib});
    EXPECT_EQ(failed.code, 0);
    EXPECT_NE(failed.out.find("A última cópia automática falhou (2026-12-16 10:00:00): Disco cheio"), std::string::npos)
        << failed.out;
    // The backups lie under dataHome(), outside the TempDir, so they are removed here.
    fs::remove_all(folder);
}

TEST(Check, ADamagedFileFailsTheIntegrityCheck) {
    TempDir dir;
    std::vector<Row> rows{category(1, 0, "A")};
    // The 300 texts of 600 bytes come to 180,000 bytes, well past the last offset overwritten
    // below, 20,679.
    for (int i = 0; i < 300; ++i) rows.push_back(snippet(1, 's' + std::to_string(i), std::string(600, 'c')));
    writeTable(dir.file("banco.db"), rows);
    std::string bytes = bytesOf(dir.file("banco.db"));
    // Scramble an interior page of the table.
    for (std::size_t i = 4096 * 5 + 8; i < 4096 * 5 + 200; ++i) bytes[i] = char(0x5A);
    writeBytes(dir.file("banco.db"), bytes);
    const CommandResult r = korvanaDb({"check", dir.file("banco.db")});
    EXPECT_EQ(r.code, 1);
    // Damage may be met by the integrity check, which reports on standard output, or earlier as a
    // read error on standard error; either passes.
    EXPECT_TRUE(r.out.find("danificado") != std::string::npos || r.err.find("korvana-db:") != std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(bytesOf(dir.file("banco.db")), bytes);
}

TEST(Check, NotALibrary) {
    TempDir dir;
    writeBytes(dir.file("banco.db"), "texto");
    const CommandResult r = korvanaDb({"check", dir.file("banco.db")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("korvana-db: "), std::string::npos);
    // A missing file gives 1, like an unreadable one; a surplus argument gives 2.
    EXPECT_EQ(korvanaDb({"check", dir.file("nada.db")}).code, 1);
    EXPECT_EQ(korvanaDb({"check", "a", "b"}).code, 2);
}

}  // namespace
}  // namespace korvana::testing
