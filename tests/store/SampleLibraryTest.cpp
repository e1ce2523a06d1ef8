// The sample library must obey the same record rules as a library the
// program writes itself, or the first thing a new user sees is broken.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "store/SampleLibrary.h"
#include "store/ShortText.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Checks the sample records in memory first, then the file written from them. A record is six
// values in table order, and "-" in the fourth marks a category; anything else there is a snippet.
// The first test walks the records once to collect the depth of each category, then walks them
// backwards to find categories with nothing below them. The helpers use std::get, which throws on
// a value of another type, so a null or a wrong type fails the test.
const std::string& text(const Value& v) { return std::get<std::string>(v); }
std::int64_t integer(const Value& v) { return std::get<std::int64_t>(v); }

// Looks at each break from both sides: "a\r\nb" passes, "a\nb" fails at the "\n" and "a\r" fails
// at the "\r". The tests for the first and last position come before the neighbour is read, so no
// index leaves the string. An empty string passes.
bool hasOnlyCrLfBreaks(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
    }
    return true;
}

TEST(SampleLibrary, RecordsFollowTheTableRules) {
    const auto records = sampleLibraryRecords();
    std::map<std::int64_t, int> depthOf;  // category id -> 1 for top level
    std::int64_t expectedId = 1;
    int snippets = 0, topLevel = 0, deepest = 0;
    std::set<std::string> snippetNames;

    for (const auto& r : records) {
        // Has to stop the test, because the indexes 0 to 5 are used below without another check.
        ASSERT_EQ(r.size(), 6u);
        const std::string& descricao = text(r[3]);
        if (descricao == "-") {
            SCOPED_TRACE("category " + text(r[2]));
            // Identifiers 1, 2, ... in table order; parents stand in front.
            EXPECT_EQ(integer(r[0]), expectedId++);
            std::int64_t parent = integer(r[1]);
            int depth = 1;
            if (parent == 0) {
                ++topLevel;
            } else {
                // Must come before the lookup: operator[] would quietly add an unknown parent with
                // depth 0 and the child would pass as top level. With the check, a chain of three
                // categories gets depths 1, 2 and 3.
                ASSERT_TRUE(depthOf.count(parent)) << "parent " << parent << " not defined before";
                depth = depthOf[parent] + 1;
            }
            depthOf[integer(r[0])] = depth;
            deepest = std::max(deepest, depth);
            EXPECT_FALSE(text(r[2]).empty());
            // Text that comes back uncut fits the limit of 255 characters.
            EXPECT_EQ(cutToCharacters(text(r[2]), 255), text(r[2]));
            EXPECT_TRUE(isNull(r[4]));
            EXPECT_TRUE(isNull(r[5]));
        } else {
            SCOPED_TRACE("snippet " + descricao);
            ++snippets;
            // A snippet carries the identifier of its category in the first field, so these
            // numbers repeat and expectedId does not advance here.
            EXPECT_TRUE(depthOf.count(integer(r[0]))) << "category not defined before its snippet";
            EXPECT_EQ(integer(r[1]), 0);
            EXPECT_EQ(text(r[2]), "");
            EXPECT_FALSE(descricao.empty());
            EXPECT_EQ(cutToCharacters(descricao, 255), descricao);
            // The set spans all categories, so a name may occur once in the whole library.
            EXPECT_TRUE(snippetNames.insert(descricao).second) << "name used twice";
            EXPECT_FALSE(text(r[4]).empty());
            EXPECT_FALSE(text(r[5]).empty());
            EXPECT_TRUE(hasOnlyCrLfBreaks(text(r[4])));
            EXPECT_TRUE(hasOnlyCrLfBreaks(text(r[5])));
        }
    }
    EXPECT_GE(topLevel, 3);
    EXPECT_GE(deepest, 3);
    EXPECT_GE(snippets, 10);
    // Every category can be reached: no category without a snippet somewhere below it.
    std::set<std::int64_t> withContent;
    for (const auto& r : records)
        if (text(r[3]) != "-") withContent.insert(integer(r[0]));
    // One pass is enough because children stand after their parents. With 1 over 2 over 3 and a
    // snippet in 3, the set grows from {3} to {2, 3} and then {1, 2, 3}. Going forwards, 1 would
    // be passed before 2 was marked and would look empty. Parent 0 means top level and is no
    // category, so it is left out.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const auto& r = *it;
        if (text(r[3]) == "-" && withContent.count(integer(r[0])) && integer(r[1]) != 0)
            withContent.insert(integer(r[1]));
    }
    for (const auto& [id, depth] : depthOf) EXPECT_TRUE(withContent.count(id)) << "empty category " << id;
}

TEST(SampleLibrary, WritesEveryRecordInOrderToANewFile) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    writeSampleLibrary(path);
    const auto expected = sampleLibraryRecords();
    const auto rows = readTable(path);
    // Stops on a different count, since the loop uses one index for both lists.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].id, integer(expected[i][0]));
        EXPECT_EQ(rows[i].parentId, integer(expected[i][1]));
        EXPECT_EQ(rows[i].categoria, text(expected[i][2]));
        EXPECT_EQ(rows[i].descricao, text(expected[i][3]));
        // A null must come back as no value at all; an empty string in its place would fail.
        if (isNull(expected[i][4]))
            EXPECT_FALSE(rows[i].codigo.has_value());
        else
            EXPECT_EQ(rows[i].codigo, text(expected[i][4]));
    }
}

TEST(SampleLibrary, NeverWritesOverAnExistingFile) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    writeTable(path, {category(1, 0, "Meus")});
    // The throw alone would not show that the file survived, so its single record is read back
    // afterwards.
    EXPECT_THROW(writeSampleLibrary(path), StoreError);
    auto rows = readTable(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].categoria, "Meus");
}

}  // namespace
