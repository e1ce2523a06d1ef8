// The generator's promises: the same file for the same seed, categories
// before what hangs under them, the advertised shape, and a library the
// program rebuilds without a complaint.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "LibraryGenerator.h"
#include "form/Form.h"
#include "support/FakePlatform.h"
#include "support/TestTable.h"

namespace korvana::bench {
namespace {

using korvana::testing::readTable;
using korvana::testing::Row;
using korvana::testing::TempDir;

// Compares two tables record by record and in order, so the same rows in another order count as
// different. It looks at field values, not at the bytes of the database files.
bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
    // Equal sizes make b[i] valid for each i below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].parentId != b[i].parentId || a[i].categoria != b[i].categoria ||
            a[i].descricao != b[i].descricao || a[i].codigo != b[i].codigo || a[i].notas != b[i].notas)
            return false;
    return true;
}

TEST(Generator, SameSeedSameFileOtherSeedOtherFile) {
    TempDir dir;
    LibraryOptions options;
    options.records = 600;
    generateLibrary(dir.file("a.db"), options);
    generateLibrary(dir.file("b.db"), options);
    // Only the seed differs from here on, so a difference in c.db can come from nothing else.
    options.seed += 1;
    generateLibrary(dir.file("c.db"), options);
    EXPECT_TRUE(sameRows(readTable(dir.file("a.db")), readTable(dir.file("b.db"))));
    EXPECT_FALSE(sameRows(readTable(dir.file("a.db")), readTable(dir.file("c.db"))));
}

TEST(Generator, ShapeOfTheLibrary) {
    TempDir dir;
    LibraryOptions options;
    options.records = 5000;
    const LibraryInfo info = generateLibrary(dir.file("lib.db"), options);
    const std::vector<Row> rows = readTable(dir.file("lib.db"));
    ASSERT_EQ(rows.size(), 5000u);

    // Doubles as the set of categories already seen: an ID missing here has not been written yet.
    std::map<std::int64_t, int> depth;  // category ID -> depth, filled in file order
    std::map<std::int64_t, int> snippetsIn;
    std::int64_t codeBytes = 0;
    int categories = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // ASSERT leaves the test on failure, which makes the dereferences below valid.
        ASSERT_TRUE(r.id && r.parentId && r.descricao) << "record " << i + 1;
        // A description of "-" marks a category; other records are snippets.
        if (*r.descricao == "-") {
            ++categories;
            ASSERT_TRUE(r.categoria && !r.categoria->empty());
            EXPECT_FALSE(r.codigo || r.notas);
            EXPECT_EQ(depth.count(*r.id), 0u) << "identifiers are unique";
            if (*r.parentId == 0) {
                depth[*r.id] = 1;
            } else {
                // Checked before the lookup below, because operator[] would insert a missing
                // parent with depth 0 and hide the wrong order.
                ASSERT_EQ(depth.count(*r.parentId), 1u) << "parent written first, record " << i + 1;
                depth[*r.id] = depth[*r.parentId] + 1;
                EXPECT_LE(depth[*r.id], 6);
            }
        } else {
            // A snippet carries its category's ID in its own id field, with parentId 0, so
            // snippets of one category share an id.
            ASSERT_EQ(depth.count(*r.id), 1u) << "category written first, record " << i + 1;
            EXPECT_EQ(*r.parentId, 0);
            EXPECT_EQ(r.categoria, "");
            EXPECT_FALSE(r.descricao->empty());
            ++snippetsIn[*r.id];
            if (r.codigo) codeBytes += std::int64_t(r.codigo->size());
        }
    }
    EXPECT_EQ(categories, 100);  // 2 %
    EXPECT_EQ(info.categories, categories);
    int deepest = 0;
    for (const auto& [id, d] : depth) deepest = std::max(deepest, d);
    EXPECT_EQ(deepest, 6);
    EXPECT_EQ(info.maxDepth, 6);
    // The default is min(5000, RECORDS / 2), here min(5000, 2500).
    EXPECT_EQ(snippetsIn[info.bigCategoryId], 2500);
    // bigCategoryRecord counts from 1, the vector from 0.
    EXPECT_EQ(rows[std::size_t(info.bigCategoryRecord) - 1].categoria, std::string(kBigCategoryName));
    EXPECT_EQ(info.codeBytes, codeBytes);
    // With 100 categories the divisor is 4900 snippets, so the bounds below allow between
    // 2,205,000 and 3,920,000 bytes of code.
    const double average = double(codeBytes) / (5000 - categories);
    EXPECT_GT(average, 450);
    EXPECT_LT(average, 800);
}

TEST(Generator, NeverWritesOverAFile) {
    TempDir dir;
    LibraryOptions options;
    options.records = 50;
    generateLibrary(dir.file("lib.db"), options);
    const auto before = readTable(dir.file("lib.db"));
    // Another seed would give other rows, so an overwrite would show up in the comparison below.
    options.seed += 7;
    EXPECT_ANY_THROW(generateLibrary(dir.file("lib.db"), options));
    EXPECT_TRUE(sameRows(before, readTable(dir.file("lib.db"))));
}

TEST(Generator, TheProgramBuildsItsTreeAndNeverFindsTheAbsentTerm) {
    TempDir dir;
    LibraryOptions options;
    options.records = 3000;
    const LibraryInfo info = generateLibrary(dir.file("banco.db"), options);
    korvana::testing::FakePlatform ui;
    TForm1 form(ui, dir.file("config.ini"));
    // The platform and the form refer to each other; this second half of the link is set before
    // the form does any work.
    ui.form = &form;
    form.Table1.setPath(dir.file("banco.db"));
    form.Table1.open();
    form.MontaArvore();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());
    // The list holds one entry for each record, categories and snippets alike.
    EXPECT_EQ(form.Lista.count(), 3000);
    EXPECT_EQ(form.TotalSnippets, info.snippets);
    // Queued before the click, as the search takes its term from the platform's prepared answers.
    ui.inputAnswers.push_back(kAbsentTerm);
    form.ProcurarClick(Sender::Procurar);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_FALSE(ui.findNext);
}

}  // namespace
}  // namespace korvana::bench
