// A category record with no ID value reads as ID 0, the value a PARENTID
// uses for "top level". Removing such a category deletes its own record and
// what the tree shows under it, nothing else; nothing new is filed under it.
#include <gtest/gtest.h>

#include "form/TreeShape.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// A category and a snippet whose ID field holds no value.
Row noIdCategory(std::int64_t parent, std::string name) {
    return Row{std::nullopt, parent, std::move(name), std::string("-"), std::nullopt, std::nullopt};
}
Row noIdSnippet(std::string name) {
    std::string code = "code of " + name;
    return Row{std::nullopt, 0, std::string(), std::move(name), std::move(code), std::nullopt};
}

struct ZeroCase {
    const char* name;
    std::vector<Row> rows;
    std::string before;
    const char* removed;
    std::string after;
};

std::ostream& operator<<(std::ostream& o, const ZeroCase& c) { return o << c.name; }

const ZeroCase kCases[] = {
    {"a top-level category with no ID",
     {category(1, 0, "A"), snippet(1, "a", "ay"), category(2, 1, "A1"), snippet(2, "a1"), noIdCategory(0, "Z"),
      noIdSnippet("z"), category(3, 0, "B"), snippet(3, "b")},
     "A(a,A1(a1)),B(b),Z(z)",
     "Z",
     "A(a,A1(a1)),B(b)"},
    {"a subcategory with no ID, removed itself",
     {category(1, 0, "A"), snippet(1, "a"), noIdCategory(1, "Z"), noIdSnippet("z"), category(3, 0, "B"),
      snippet(3, "b")},
     "A(a,Z(z)),B(b)",
     "Z",
     "A(a),B(b)"},
    {"a subcategory with no ID, removed with its parent",
     {category(1, 0, "A"), snippet(1, "a"), noIdCategory(1, "Z"), noIdSnippet("z"), category(3, 0, "B"),
      snippet(3, "b")},
     "A(a,Z(z)),B(b)",
     "A",
     "B(b)"},
    {"the second of two categories with no ID",
     {noIdCategory(0, "Y"), noIdSnippet("y"), category(3, 0, "B"), snippet(3, "b"), noIdCategory(0, "Z")},
     "B(b),Y(y),Z",
     "Z",
     "B(b),Y(y)"},
};

class RemoveZeroId : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(RemoveZeroId, TakesOnlyWhatIsUnderIt) {
    const ZeroCase& c = GetParam();
    FormFixture fx;
    fx.start(c.rows);
    ASSERT_TRUE(fx.ui.messages.empty()) << fx.ui.messages[0];
    ASSERT_EQ(fx.dump(), c.before);
    fx.editMode(true);
    fx.click(c.removed);
    fx.ui.confirmAnswers = {true};
    ASSERT_TRUE(fx.run([&] { fx.f().ApagarClick(); })) << fx.ui.errors.back();
    EXPECT_EQ(fx.dump(), c.after);
    EXPECT_EQ(fx.f().TotalSnippets, snippetNodes(fx));

    const std::string shape = shapeOf(fx);
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); })) << fx.ui.errors.back();
    EXPECT_TRUE(fx.ui.messages.empty()) << fx.ui.messages[0];
    EXPECT_EQ(shapeOf(fx), shape);
}

INSTANTIATE_TEST_SUITE_P(Data, RemoveZeroId, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ZeroCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(AddUnderZeroId, IsRefusedWithABeepAndWritesNothing) {
    const std::vector<Row> rows = {category(1, 0, "A"), snippet(1, "a"), noIdCategory(0, "Z"), noIdSnippet("z")};
    for (const char* selected : {"Z", "z"}) {
        for (Sender sender : {Sender::AddSub, Sender::AddSnippet}) {
            SCOPED_TRACE(std::string(selected) + (sender == Sender::AddSub ? " subcategory" : " snippet"));
            FormFixture fx;
            fx.start(rows);
            fx.editMode(true);
            fx.click(selected);
            fx.ui.inputAnswers = {"novo"};
            fx.run([&] { fx.f().AddPastaClick(sender); });
            EXPECT_EQ(fx.ui.beeps, 1);
            EXPECT_TRUE(fx.ui.prompts.empty());
            EXPECT_EQ(fx.rows().size(), rows.size());
            EXPECT_EQ(fx.dump(), "A(a),Z(z)");
        }
    }
    // A category of its own is still added at the top level, with a fresh ID.
    FormFixture fx;
    fx.start(rows);
    fx.editMode(true);
    fx.click("Z");
    fx.ui.inputAnswers = {"C"};
    fx.run([&] { fx.f().AddPastaClick(Sender::AddPasta); });
    ASSERT_EQ(fx.rows().size(), rows.size() + 1);
    EXPECT_EQ(fx.rows().back().id, 2);
}

}  // namespace

namespace {

// A drop on a category whose ID reads 0 (or on a snippet filed under it)
// would store ID 0, and the snippet would land elsewhere at the next
// rebuild: refused with a beep, as adding under it is.
TEST(DropOnZeroId, IsRefusedWithABeepAndWritesNothing) {
    const std::vector<Row> rows = {category(1, 0, "A"), snippet(1, "a"), noIdCategory(0, "Z"), noIdSnippet("z")};
    for (const char* target : {"Z", "z"}) {
        for (HitZone zone : {HitZone::OnItem, HitZone::OnIndent}) {
            SCOPED_TRACE(std::string(target) + (zone == HitZone::OnItem ? " on the item" : " in the indent"));
            FormFixture fx;
            fx.start(rows);
            fx.editMode(true);
            fx.click("a");
            const std::string shape = shapeOf(fx);
            ASSERT_TRUE(fx.run([&] { fx.f().ListaDragDrop(true, zone, fx.node(target)); }));
            EXPECT_EQ(fx.ui.beeps, 1);
            EXPECT_EQ(shapeOf(fx), shape);
            EXPECT_EQ(fx.rows()[1].id, 1);
            EXPECT_EQ(fx.f().IDAtual, 1);
        }
    }
}

}  // namespace
