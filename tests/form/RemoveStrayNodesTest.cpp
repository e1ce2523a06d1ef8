// Removing a category when identifiers repeat: the records it deletes can
// belong to nodes outside its subtree, nested in one another or around the
// removed node itself. Each such node leaves the tree once, with its subtree,
// and the tree is then the one a refresh builds from what is left.
#include <gtest/gtest.h>

#include <functional>

#include "form/TreeShape.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// One library with repeated identifiers, the category to remove from it, and the tree expected
// before and after. The trees are in dump notation: children in brackets behind their parent,
// siblings split by commas.
struct StrayCase {
    const char* name;
    std::vector<Row> rows;
    std::string before;  // the tree as built (after `prepare`)
    std::function<void(FormFixture&)> prepare;
    const char* removed;  // the category removed
    std::string after;    // the tree left
};

// GoogleTest prints a parameter through this operator when a test fails; without it the struct
// would be shown as raw bytes.
std::ostream& operator<<(std::ostream& o, const StrayCase& c) { return o << c.name; }

// In the first case S1 and S2 both have ID 2, and x, filed under 2, is shown in S1 alone. Removing
// S2 deletes the records that carry ID 2, so S1 and x leave as well and only A,B(b) is left. In
// the loop cases the shared ID is that of an outer node, so removing C takes A and everything
// inside it.
const StrayCase kCases[] = {
    {"duplicate ID under a sibling, the later one removed",
     {category(1, 0, "A"), category(2, 1, "S1"), category(2, 1, "S2"), snippet(2, "x", "ex"), category(3, 0, "B"),
      snippet(3, "b", "bee")},
     "A(S1(x),S2),B(b)",
     nullptr,
     "S2",
     "A,B(b)"},
    {"duplicate ID under a sibling, the earlier one removed",
     {category(1, 0, "A"), category(2, 1, "S1"), category(2, 1, "S2"), snippet(2, "x", "ex"), category(3, 0, "B"),
      snippet(3, "b", "bee")},
     "A(S1(x),S2),B(b)",
     nullptr,
     "S1",
     "A,B(b)"},
    {"duplicate ID under a sibling, strays nested two deep",
     {category(1, 0, "A"), snippet(1, "a", "ay"), category(2, 1, "S1"), snippet(2, "x"), category(3, 2, "T"),
      snippet(3, "y"), category(2, 1, "S2"), category(4, 0, "B"), snippet(4, "b", "bee")},
     "A(a,S1(x,T(y)),S2),B(b)",
     nullptr,
     "S2",
     "A(a),B(b)"},
    {"a category whose ID is also its grandparent's",
     {category(1, 0, "A"), snippet(1, "a"), category(2, 1, "B"), snippet(2, "b"), category(1, 2, "C"),
      category(9, 0, "Z"), snippet(9, "z", "zed")},
     "A(a,B(b,C)),Z(z)",
     nullptr,
     "C",
     "Z(z)"},
    {"the middle category of that loop",
     {category(1, 0, "A"), snippet(1, "a"), category(2, 1, "B"), snippet(2, "b"), category(1, 2, "C"),
      category(9, 0, "Z"), snippet(9, "z", "zed")},
     "A(a,B(b,C)),Z(z)",
     nullptr,
     "B",
     "Z(z)"},
    {"a subcategory with its parent's ID",
     {category(9, 0, "Z"), snippet(9, "z", "zed"), category(1, 0, "A"), snippet(1, "a"), category(1, 1, "B")},
     "A(a,B),Z(z)",
     nullptr,
     "B",
     "Z(z)"},
    {"a top-level duplicate after the removed category",
     {category(1, 0, "A"), snippet(1, "a"), category(2, 0, "M"), snippet(2, "m", "em"), category(1, 0, "Q"),
      category(5, 1, "R")},
     "A(a,R),M(m),Q",
     nullptr,
     "A",
     "M(m)"},
    {"a snippet dropped beside its category",
     {category(1, 0, "A"), snippet(1, "s", "x"), snippet(1, "t", "y"), category(2, 0, "B"), snippet(2, "b", "z")},
     "s,A(t),B(b)",
     [](FormFixture& fx) {
         // The drop on A's indentation shows s at the top level but files it under ID 1. It is
         // then outside A's subtree, yet its record goes when A is removed.
         fx.click("s");
         fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnIndent, fx.node("A")); });
     },
     "A",
     "B(b)"},
    {"a snippet dropped beside its subcategory, inside a stray",
     {category(1, 0, "A"), category(2, 1, "S1"), snippet(2, "x"), snippet(2, "w"), category(2, 1, "S2"),
      category(3, 0, "B"), snippet(3, "b", "bee")},
     "A(w,S1(x),S2),B(b)",
     [](FormFixture& fx) {
         // w ends up beside S1 under A while its record carries ID 2, so removing S2 must also
         // take w, which is in neither S1 nor S2.
         fx.click("w");
         fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnIndent, fx.node("S1")); });
     },
     "S2",
     "A,B(b)"},
};

class RemoveStrays : public ::testing::TestWithParam<StrayCase> {};

// Each case is checked twice: first against the written tree, then against what a refresh builds
// from the table, which catches a node left without a record or a record left without a node.
TEST_P(RemoveStrays, OuterNodesGoOnceAndTheTreeIsWhatARefreshBuilds) {
    const StrayCase& c = GetParam();
    FormFixture fx;
    fx.start(c.rows);
    // The streamed text is evaluated only when the assertion fails, so messages[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(fx.ui.messages.empty()) << fx.ui.messages[0];
    fx.editMode(true);
    if (c.prepare) c.prepare(fx);
    // Checked before the removal, so that a library built or prepared wrongly is not mistaken for
    // a faulty removal.
    ASSERT_EQ(fx.dump(), c.before);

    fx.click(c.removed);
    // The answer has to be queued before the click, since the question is asked while ApagarClick
    // runs.
    fx.ui.confirmAnswers = {true};
    ASSERT_TRUE(fx.run([&] { fx.f().ApagarClick(); })) << fx.ui.errors.back();
    EXPECT_EQ(fx.dump(), c.after);
    EXPECT_EQ(fx.f().TotalSnippets, snippetNodes(fx));
    // The selection and the current item agree.
    if (Node* sel = fx.f().Lista.selected()) {
        EXPECT_EQ(sel->data.Registro, fx.f().RegistroAtual);
        EXPECT_EQ(sel->data.EhCategoria, fx.f().CategoriaAtual);
    }

    // Shape and total are taken before the refresh, which rebuilds the tree and would hide a
    // difference.
    const std::string shape = shapeOf(fx);
    const int total = fx.f().TotalSnippets;
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); })) << fx.ui.errors.back();
    EXPECT_TRUE(fx.ui.messages.empty()) << fx.ui.messages[0];
    EXPECT_EQ(shapeOf(fx), shape);
    EXPECT_EQ(fx.f().TotalSnippets, total);
}

INSTANTIATE_TEST_SUITE_P(Data, RemoveStrays, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StrayCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // the names must be unique. "a subcategory with its parent's ID"
                             // becomes a_subcategory_with_its_parent_s_ID, so two names that
                             // differ only in punctuation would clash.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The nodes that stay keep naming their own records: a later save reaches
// the snippet shown, and nothing else.
TEST(RemoveStrays, LaterSavesReachTheirOwnRecords) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "a"), category(2, 1, "B"), category(1, 2, "C"), category(9, 0, "Z"),
              snippet(9, "z", "zed"), snippet(9, "y", "why")});
    fx.editMode(true);
    fx.click("C");
    fx.ui.confirmAnswers = {true};
    // C shares ID 1 with A, so records 1 to 4 go and z and y move from records 6 and 7 to 2 and 3.
    // A node that kept its old number would now name a record past the end of the table.
    ASSERT_TRUE(fx.run([&] { fx.f().ApagarClick(); }));
    fx.click("y");
    EXPECT_EQ(fx.ui.memo[0], "why");
    fx.ui.type(Memo::Codigo, "edited y");
    // Leaving y is what saves its typed text; the rows read below would still hold "why" without
    // this click.
    fx.click("z");
    EXPECT_EQ(fx.ui.memo[0], "zed");
    auto rows = fx.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[1].codigo, "zed");
    EXPECT_EQ(*rows[2].codigo, "edited y");
}

}  // namespace
