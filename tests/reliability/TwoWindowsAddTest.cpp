// Two windows (or another program) adding to one library: what an add
// depends on is read inside its own transaction. A new category's ID is
// above every ID in the table, and nothing is filed under a category whose
// record is gone.
#include <gtest/gtest.h>

#include <set>

#include "support/OtherProgram.h"
#include "support/SecondWindow.h"

namespace korvana::testing {
namespace {

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "a", "ay"), category(2, 0, "B"), snippet(2, "b", "bee")};
}

// Every category record's ID, in table order.
std::vector<std::int64_t> categoryIds(const FormFixture& fx) {
    std::vector<std::int64_t> ids;
    for (const Row& r : fx.rows())
        if (r.descricao == "-") ids.push_back(r.id.value_or(0));
    return ids;
}

void addCategory(FakePlatform& ui, TForm1& form, const std::string& name) {
    ui.inputAnswers.push_back(name);
    form.dispatch([&] { form.AddPastaClick(Sender::AddPasta); });
}

TEST(TwoWindowsAdd, CategoriesAddedByTwoWindowsGetDistinctIds) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    SecondWindow other(fx);

    addCategory(fx.ui, fx.f(), "Work");
    addCategory(other.ui, other.f(), "Home");
    other.click("Home");
    other.ui.inputAnswers.push_back("Home sub");
    ASSERT_TRUE(other.run([&] { other.f().AddPastaClick(Sender::AddSub); })) << other.ui.errors.back();
    addCategory(fx.ui, fx.f(), "Later");
    ASSERT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
    ASSERT_TRUE(other.ui.errors.empty()) << other.ui.errors[0];

    EXPECT_EQ(categoryIds(fx), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    // The nodes carry the identifiers written, and a refresh shows both
    // windows' categories apart, each sub under its own parent.
    EXPECT_EQ(fx.node("Later")->data.ID, 6);
    EXPECT_EQ(other.node("Home sub")->data.ID, 5);
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_EQ(fx.dump(), "A(a),B(b),Home(Home sub),Later,Work");
    EXPECT_EQ(fx.f().ProximoID, 7);
}

// IDs another program wrote after the tree was built count as the rebuild
// would read them; a value it cannot read names no category and is skipped.
TEST(TwoWindowsAdd, ANewCategoryIdIsAboveEveryIdTheTableHolds) {
    struct Case {
        const char* value;  // SQL for the ID of a snippet record another program adds
        std::int64_t expected;
    };
    const Case cases[] = {
        {"41", 42},   {"'41'", 42},       {"X'3737'", 78},
        {"'abc'", 3}, {"'9 apples'", 3},  {"-5", 3},
        {"NULL", 3},  {"99999999999", 3}, {"2147483646", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FormFixture fx;
        fx.start(library());
        fx.editMode(true);
        execOn(fx.db(), std::string("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (") + c.value +
                            ", 0, '', 'theirs')");
        addCategory(fx.ui, fx.f(), "Nova");
        ASSERT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
        EXPECT_EQ(fx.rows().back().id, c.expected);
        EXPECT_EQ(fx.node("Nova")->data.ID, c.expected);
    }
    // ProximoID ahead of the table (the category that held the largest ID
    // was removed) is kept: identifiers never go back within a window.
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.f().ProximoID = 10;
    addCategory(fx.ui, fx.f(), "Nova");
    EXPECT_EQ(fx.rows().back().id, 10);
    EXPECT_EQ(fx.f().ProximoID, 11);
}

TEST(TwoWindowsAdd, NoIdentifierLeftIsRefusedAndWritesNothing) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    execOn(fx.db(), "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (2147483647, 0, 'Z', '-')");
    const std::size_t rows = fx.rows().size();
    for (Sender sender : {Sender::AddPasta, Sender::AddSub}) {
        fx.click("A");
        fx.ui.inputAnswers.push_back("Nova");
        EXPECT_FALSE(fx.run([&] { fx.f().AddPastaClick(sender); }));
    }
    ASSERT_EQ(fx.ui.errors.size(), 2u);
    EXPECT_EQ(fx.ui.errors[0].rfind("Não há mais identificadores livres", 0), 0u) << fx.ui.errors[0];
    EXPECT_EQ(fx.rows().size(), rows);
    EXPECT_EQ(fx.dump(), "A(a),B(b)");
}

// ---- the parent of an add -------------------------------------------------

struct ParentChange {
    const char* name;
    const char* sql;  // another program's change to category B
};

const ParentChange kParentChanges[] = {
    {"removed", "DELETE FROM snippets WHERE CATEGORIA = 'B' OR ID = 2"},
    {"its record deleted", "DELETE FROM snippets WHERE CATEGORIA = 'B'"},
    {"given another ID", "UPDATE snippets SET ID = 7 WHERE CATEGORIA = 'B'"},
    {"turned into a snippet", "UPDATE snippets SET DESCRICAO = 'no longer' WHERE CATEGORIA = 'B'"},
};

TEST(TwoWindowsAdd, AnAddUnderACategoryAnotherProgramChangedIsRefused) {
    for (const ParentChange& change : kParentChanges) {
        for (const char* selected : {"B", "b"}) {
            for (Sender sender : {Sender::AddSub, Sender::AddSnippet}) {
                SCOPED_TRACE(std::string(change.name) + ", " + selected +
                             (sender == Sender::AddSub ? ", subcategory" : ", snippet"));
                FormFixture fx;
                fx.start(library());
                fx.editMode(true);
                fx.click(selected);
                execOn(fx.db(), change.sql);
                const std::size_t rows = fx.rows().size();
                const std::int32_t proximo = fx.f().ProximoID;
                fx.ui.inputAnswers.push_back("Nova");
                EXPECT_FALSE(fx.run([&] { fx.f().AddPastaClick(sender); }));
                ASSERT_EQ(fx.ui.errors.size(), 1u);
                EXPECT_EQ(fx.ui.errors[0].rfind("A categoria escolhida foi apagada ou alterada por outro programa", 0),
                          0u)
                    << fx.ui.errors[0];
                EXPECT_EQ(fx.rows().size(), rows) << "a record was written";
                EXPECT_EQ(fx.dump(), "A(a),B(b)");
                EXPECT_EQ(fx.f().Lista.selected(), fx.node(selected));
                EXPECT_EQ(fx.f().ProximoID, proximo);
            }
        }
    }
}

TEST(TwoWindowsAdd, AnAddUnderACategoryStillThereGoesOn) {
    // Another window renamed the category and added to it: the category's
    // record is still there, with its ID.
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("b");
    execOn(fx.db(), "UPDATE snippets SET CATEGORIA = 'B renamed' WHERE CATEGORIA = 'B';"
                    "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (2, 0, '', 'theirs');");
    fx.ui.inputAnswers = {"Nova", "Sub"};
    ASSERT_TRUE(fx.run([&] { fx.f().AddPastaClick(Sender::AddSnippet); })) << fx.ui.errors.back();
    fx.click("b");
    ASSERT_TRUE(fx.run([&] { fx.f().AddPastaClick(Sender::AddSub); })) << fx.ui.errors.back();
    EXPECT_EQ(fx.dump(), "A(a),B(b,Nova,Sub)");
    const auto rows = fx.rows();
    EXPECT_EQ(rows[rows.size() - 2].id, 2);
    EXPECT_EQ(rows.back().parentId, 2);
    EXPECT_EQ(rows.back().id, 3);
}

}  // namespace
}  // namespace korvana::testing
