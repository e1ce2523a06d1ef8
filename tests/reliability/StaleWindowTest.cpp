// A window that has not refreshed since another window or program changed
// the library: its removals, moves and saves act on the records it shows,
// or on nothing, even where an identifier or a row key has been handed out
// again to another record since.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "support/OtherProgram.h"
#include "support/SecondWindow.h"
#include "support/Sql.h"

namespace korvana::testing {
namespace {

// Name, ID and code of every row, in the table's order.
std::string held(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT group_concat(iif(DESCRICAO = '-', CATEGORIA, DESCRICAO) || ' ' || ID || ' ' || "
                       "coalesce(CODIGO, '-'), ',') FROM (SELECT * FROM snippets ORDER BY rowid)",
                       -1, &st, nullptr);
    std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

bool removeSelected(FakePlatform& ui, TForm1& form) {
    ui.confirmAnswers.push_back(true);
    return form.dispatch([&] { form.ApagarClick(); });
}

bool addItem(FakePlatform& ui, TForm1& form, Sender sender, const std::string& name) {
    ui.inputAnswers.push_back(name);
    return form.dispatch([&] { form.AddPastaClick(sender); });
}

// Window B removes category X, refreshes and files a new category under
// X's old ID; window A, stale, removes X: the new category stays.
TEST(StaleWindow, ARemovalOfACategoryAnotherWindowRemovedTakesNothing) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "a"), category(2, 0, "X"), snippet(2, "x")});
    fx.editMode(true);
    fx.click("X");
    SecondWindow b(fx);
    b.click("X");
    ASSERT_TRUE(removeSelected(b.ui, b.f()));
    ASSERT_TRUE(b.run([&] { b.f().SpeedButton1Click(); }));
    ASSERT_TRUE(addItem(b.ui, b.f(), Sender::AddPasta, "Nova"));
    ASSERT_EQ(b.node("Nova")->data.ID, 2) << "the identifier is handed out again";
    b.click("Nova");
    ASSERT_TRUE(addItem(b.ui, b.f(), Sender::AddSnippet, "theirs"));
    const std::vector<Row> before = fx.rows();

    EXPECT_FALSE(removeSelected(fx.ui, fx.f()));
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(fx.ui.errors[0].rfind("Esta categoria foi apagada por outro programa", 0), 0u) << fx.ui.errors[0];
    EXPECT_NE(fx.ui.errors[0].find("Nada foi apagado."), std::string::npos);
    EXPECT_EQ(fx.rows().size(), before.size()) << "another window's category went";
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_EQ(fx.dump(), "A(a),Nova(theirs)");
}

// A move into a category whose record is no longer what the tree shows
// writes nothing: the snippet would hang under no category, or under
// another one that took the identifier.
TEST(StaleWindow, AMoveIntoACategoryGoneOrReidentifiedIsRefused) {
    struct Case {
        const char* name;
        std::function<void(FormFixture&)> change;
    };
    const Case cases[] = {
        {"another window removed it",
         [](FormFixture& fx) {
             SecondWindow b(fx);
             b.click("Y");
             ASSERT_TRUE(removeSelected(b.ui, b.f()));
         }},
        {"another window removed it and gave its ID to a new category",
         [](FormFixture& fx) {
             SecondWindow b(fx);
             b.click("Y");
             ASSERT_TRUE(removeSelected(b.ui, b.f()));
             ASSERT_TRUE(b.run([&] { b.f().SpeedButton1Click(); }));
             ASSERT_TRUE(addItem(b.ui, b.f(), Sender::AddPasta, "Nova"));
             ASSERT_EQ(b.node("Nova")->data.ID, 2);
         }},
        {"another program changed its ID",
         [](FormFixture& fx) { execOn(fx.db(), "UPDATE snippets SET ID = 9 WHERE CATEGORIA = 'Y'"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        fx.start({category(1, 0, "A"), snippet(1, "a", "code"), category(2, 0, "Y")});
        fx.editMode(true);
        fx.click("a");
        c.change(fx);
        const std::vector<Row> before = fx.rows();
        EXPECT_FALSE(fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("Y")); }));
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_EQ(fx.ui.errors[0].rfind("A categoria escolhida foi apagada ou alterada por outro programa", 0), 0u)
            << fx.ui.errors[0];
        ASSERT_EQ(fx.rows().size(), before.size());
        EXPECT_EQ(fx.rows()[1].id, 1) << "the snippet was moved";
    }
}

// Without an INTEGER PRIMARY KEY, another program's VACUUM renumbers the
// rows: the key a window holds for one snippet then names its twin (same
// name, same category). Removing, renaming or moving it must not act on
// the twin.
TEST(StaleWindow, AfterAVacuumRenumberedTheRowsATwinIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<bool(FormFixture&)> run;
    };
    const Case cases[] = {
        {"remove", [](FormFixture& fx) { return removeSelected(fx.ui, fx.f()); }},
        {"rename", [](FormFixture& fx) { return fx.run([&] { fx.f().ListaEdited(fx.node("s"), "renamed"); }); }},
        {"move",
         [](FormFixture& fx) { return fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        exec(fx.db(),
             "CREATE TABLE snippets (ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, "
             "NOTAS TEXT);"
             "INSERT INTO snippets VALUES (1, 0, 'A', '-', NULL, NULL), (1, 0, '', 'gap', NULL, NULL), "
             "(1, 0, '', 's', 'first', NULL), (1, 0, '', 's', 'second', NULL), (2, 0, 'B', '-', NULL, NULL);");
        fx.start(nullptr);
        fx.editMode(true);
        fx.click("s");
        ASSERT_EQ(fx.ui.memo[0], "first");
        execOn(fx.db(), "DELETE FROM snippets WHERE DESCRICAO = 'gap'; VACUUM;");
        EXPECT_FALSE(c.run(fx));
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_NE(fx.ui.errors[0].find("outro programa"), std::string::npos) << fx.ui.errors[0];
        EXPECT_EQ(held(fx.db()), "A 1 -,s 1 first,s 1 second,B 2 -") << "the twin was written";
    }
}

// On a file that never hands a key out twice, a save checks only what it
// overwrites, so that another program's rename or move does not stop it.
// But a row whose category and name both changed is another record filed
// under the old key (a delete, then an insert naming the key): refused.
TEST(StaleWindow, ASaveRefusesARowWhoseCategoryAndNameBothChanged) {
    struct Case {
        const char* name;
        const char* sql;
        bool saves;
    };
    const Case cases[] = {
        {"renamed", "UPDATE snippets SET DESCRICAO = 'other name' WHERE DESCRICAO = 's'", true},
        {"moved", "UPDATE snippets SET ID = 2 WHERE DESCRICAO = 's'", true},
        {"replaced under the same key",
         "DELETE FROM snippets WHERE DESCRICAO = 's';"
         "INSERT INTO snippets (rid, ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (2, 2, 0, '', 'theirs');",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        exec(fx.db(),
             "CREATE TABLE snippets (rid INTEGER PRIMARY KEY AUTOINCREMENT, ID INTEGER, PARENTID INTEGER, "
             "CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT);"
             "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, 'A', '-'), (1, 0, '', 's'), "
             "(2, 0, 'B', '-');");
        fx.start(nullptr);
        fx.editMode(true);
        fx.click("s");
        execOn(fx.db(), c.sql);
        fx.ui.type(Memo::Codigo, "typed");
        EXPECT_EQ(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }), c.saves)
            << (fx.ui.errors.empty() ? "" : fx.ui.errors[0]);
        EXPECT_EQ(fx.rows()[1].codigo.value_or(""), c.saves ? "typed" : "");
        EXPECT_EQ(fx.ui.memo[0], "typed");
    }
}

// On a file whose keys can be given out again, another window's rename of
// the shown snippet stops its save; the refresh then keeps the typed text
// in a new snippet instead of dropping it: beside the snippet, or, when its
// category went too, in a new top-level category.
TEST(StaleWindow, TheRefreshKeepsTextItCannotSave) {
    struct Case {
        const char* name;
        std::function<void(FormFixture&)> change;
        const char* tree;
    };
    const Case cases[] = {
        {"another window renamed the snippet",
         [](FormFixture& fx) {
             SecondWindow b(fx);
             b.click("s");
             ASSERT_TRUE(b.run([&] { b.f().ListaEdited(b.node("s"), "renamed"); }));
         },
         "A(renamed,s (não gravado)),B"},
        {"another program renamed it and removed its category",
         [](FormFixture& fx) {
             execOn(fx.db(), "UPDATE snippets SET DESCRICAO = 'renamed' WHERE DESCRICAO = 's';"
                             "UPDATE snippets SET DESCRICAO = 'A is gone' WHERE CATEGORIA = 'A'");
         },
         "B,Texto não gravado(s (não gravado))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        fx.start({category(1, 0, "A"), snippet(1, "s", "code", "notes"), category(2, 0, "B")});
        fx.editMode(true);
        fx.click("s");
        c.change(fx);
        fx.ui.type(Memo::Codigo, "typed code");
        fx.ui.type(Memo::Notas, "typed notes");
        EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
        fx.ui.confirmAnswers.push_back(true);
        ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); })) << fx.ui.errors.back();
        ASSERT_EQ(fx.ui.questions.size(), 1u);
        EXPECT_NE(fx.ui.questions[0].text.find("O texto digitado não se perde"), std::string::npos);
        EXPECT_EQ(fx.dump(), c.tree);
        const Row kept = fx.rows().back();
        EXPECT_EQ(kept.descricao, "s (não gravado)");
        EXPECT_EQ(kept.codigo, "typed code");
        EXPECT_EQ(kept.notas, "typed notes");
        EXPECT_EQ(fx.rows()[1].codigo, "code") << "the changed snippet was written";
        EXPECT_EQ(fx.f().Lista.selected(), fx.node("s (não gravado)"));
        EXPECT_EQ(fx.ui.memo[0], "typed code");
    }
}

}  // namespace
}  // namespace korvana::testing
