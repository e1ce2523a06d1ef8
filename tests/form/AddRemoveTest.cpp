/*
 * Drives the form's handlers for adding and removing items, then compares what is stored, what the
 * tree shows and what the user was told. The tests load rows with start, switch edit mode on where
 * the operation needs it, select a node by clicking, and queue the answers to prompts or questions
 * before running the handler that will ask. Record numbers count from 1 in table order and shift
 * down when an earlier row is deleted, so many checks are about nodes still pointing at their own
 * rows. Failures in the table come from triggers added through a second connection.
 */
#include <gtest/gtest.h>

#include "support/FormFixture.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Records 1 to 7 in this order, holding four snippets; the highest category identifier is 3. A
// snippet's number is that of its category. s2 is stored after Sub and its snippet but shown
// before them, so table order and tree order differ: A(s1,s2,Sub(deep)),B(b1).
std::vector<Row> library() {
    return {category(1, 0, "A"),     snippet(1, "s1", "one"), category(2, 1, "Sub"),  snippet(2, "deep", "d"),
            snippet(1, "s2", "two"), category(3, 0, "B"),     snippet(3, "b1", "bee")};
}

}  // namespace

TEST(Add, NeedsEditMode) {
    FormFixture fx;
    fx.start(library());
    for (Sender s : {Sender::AddPasta, Sender::AddSub, Sender::AddSnippet}) {
        fx.run([&] { fx.f().AddPastaClick(s); });
    }
    // One refusal for each of the three senders, and no prompt: the mode is checked before a name
    // is asked for.
    EXPECT_EQ(fx.ui.messages,
              std::vector<std::string>(3, "Para efetuar esta operação é necessário ativar o modo de edição."));
    EXPECT_TRUE(fx.ui.prompts.empty());
    EXPECT_EQ(fx.rows().size(), library().size());
}

TEST(Add, CategoryOnAnEmptyTable) {
    FormFixture fx;
    fx.start(std::vector<Row>{});
    fx.editMode(true);
    // Taken in order, one for each prompt, so the first click creates Primeira and the second
    // Segunda.
    fx.ui.inputAnswers = {"Primeira", "Segunda"};
    fx.run([&] { fx.f().AddPastaClick(Sender::AddPasta); });
    fx.run([&] { fx.f().AddPastaClick(Sender::AddPasta); });
    ASSERT_EQ(fx.ui.prompts.size(), 2u);
    EXPECT_EQ(fx.ui.prompts[0].caption, "Inclusão");
    EXPECT_EQ(fx.ui.prompts[0].prompt, "Entre com o nome da categoria:");
    auto rows = fx.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0].id, 1);
    EXPECT_EQ(*rows[1].id, 2);
    EXPECT_EQ(*rows[1].parentId, 0);
    EXPECT_EQ(*rows[1].categoria, "Segunda");
    // A category's row has "-" as its description and no code at all, null rather than empty text.
    // The refusals further down show that a snippet may not be named "-".
    EXPECT_EQ(*rows[1].descricao, "-");
    EXPECT_FALSE(rows[1].codigo.has_value());
    EXPECT_EQ(fx.f().ProximoID, 3);
    EXPECT_EQ(fx.dump(), "Primeira,Segunda");
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("Segunda"));
    // The record number of Segunda, the second row, which here happens to equal its identifier.
    EXPECT_EQ(fx.f().RegistroAtual, 2);
}

TEST(Add, SubcategoryAndSnippetNextToASelectedSnippetGoUnderItsCategory) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.inputAnswers = {"novo"};
    fx.run([&] { fx.f().AddPastaClick(Sender::AddSnippet); });
    EXPECT_EQ(fx.ui.prompts.back().prompt, "Entre com o nome do code snippet:");
    // A new snippet lands among the snippets, before the subcategories.
    EXPECT_EQ(fx.dump(), "A(novo,s1,s2,Sub(deep)),B(b1)");
    EXPECT_EQ(fx.f().TotalSnippets, 5);
    auto rows = fx.rows();
    // The new snippet carries the identifier of A, the category of the selected s1, and uses up no
    // new one.
    EXPECT_EQ(*rows.back().id, 1);
    EXPECT_EQ(*rows.back().parentId, 0);
    EXPECT_EQ(*rows.back().categoria, "");
    EXPECT_EQ(*rows.back().descricao, "novo");
    // The new snippet is shown at once, with an empty memo that can be typed in.
    EXPECT_TRUE(fx.ui.memoEnabled[0]);
    EXPECT_EQ(fx.ui.memo[0], "");

    fx.ui.inputAnswers = {"Outra"};
    fx.run([&] { fx.f().AddPastaClick(Sender::AddSub); });
    EXPECT_EQ(fx.ui.prompts.back().prompt, "Entre com o nome da subcategoria:");
    rows = fx.rows();
    // The library's highest identifier is 3 and the snippet added above took none, so the
    // subcategory gets 4 and the next is 5. Its parent is 1 because both s1 and novo are filed
    // under A.
    EXPECT_EQ(*rows.back().id, 4);
    EXPECT_EQ(*rows.back().parentId, 1);
    EXPECT_EQ(fx.dump(), "A(novo,s1,s2,Outra,Sub(deep)),B(b1)");
    EXPECT_EQ(fx.f().ProximoID, 5);
}

TEST(Add, RefusalsAndNamesAcceptedAsTyped) {
    // An empty name adds nothing, with a beep for a snippet and silently for a category. "-" is
    // refused for a snippet but accepted for a category. Blanks, a name already in use, quotes
    // with SQL in them and text outside ASCII are stored exactly as typed.
    struct Case {
        Sender sender;
        std::string name;
        bool appended;
        int beeps;
    };
    const std::string longName(255, 'x');
    const Case cases[] = {
        {Sender::AddPasta, "", false, 0},          {Sender::AddSub, "", false, 0},
        {Sender::AddSnippet, "", false, 1},        {Sender::AddSnippet, "-", false, 1},
        {Sender::AddPasta, "-", true, 0},          {Sender::AddSnippet, "   ", true, 0},
        {Sender::AddSnippet, "s1", true, 0},       {Sender::AddSnippet, "'; DROP TABLE snippets; --", true, 0},
        {Sender::AddSnippet, "日本語 🚀", true, 0}, {Sender::AddSnippet, longName, true, 0},
    };
    // A fresh form for every case, so the beeps and the row count start from the same state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        fx.start(library());
        fx.editMode(true);
        fx.click("s1");
        fx.ui.inputAnswers = {c.name};
        fx.run([&] { fx.f().AddPastaClick(c.sender); });
        auto rows = fx.rows();
        EXPECT_EQ(rows.size(), library().size() + (c.appended ? 1 : 0));
        EXPECT_EQ(fx.ui.beeps, c.beeps);
        if (c.appended) {
            const Row& r = rows.back();
            // The name goes to a different column by kind: the description for a snippet, the
            // category column for a subcategory or category.
            EXPECT_EQ(c.sender == Sender::AddSnippet ? *r.descricao : *r.categoria, c.name);
        }
    }
}

TEST(Add, WithoutSelectionAsksForACategory) {
    FormFixture fx;
    fx.start({category(5, 1, "orphan")});  // a failed rebuild selects nothing
    fx.editMode(true);
    fx.run([&] { fx.f().AddPastaClick(Sender::AddSnippet); });
    fx.run([&] { fx.f().AddPastaClick(Sender::AddSub); });
    // Counts the matching messages instead of comparing the whole list, so others shown since the
    // start do not matter.
    EXPECT_EQ(std::count(fx.ui.messages.begin(), fx.ui.messages.end(), "Selecione uma categoria primeiro."), 2);
}

TEST(Add, PendingChangeIsSavedBeforeTheNewItemIsShown) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s2");
    fx.ui.type(Memo::Codigo, "typed before adding");
    fx.ui.inputAnswers = {"C"};
    fx.run([&] { fx.f().AddPastaClick(Sender::AddPasta); });
    // s2 is record 5, index 4 here. The typed text must reach it before the form moves on to the
    // new category, whose memo is disabled.
    EXPECT_EQ(*fx.rows()[4].codigo, "typed before adding");
    EXPECT_FALSE(fx.ui.memoEnabled[0]);
}

TEST(Add, FailingSaveOfTheItemLeftStillAdvancesTheIdentifier) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "x");
    // The trigger is stored in the database file, so it also acts on the form's own connection. It
    // stops updates and leaves inserts alone: saving s1 fails while a new row can still be added.
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TRIGGER no_update BEFORE UPDATE ON snippets BEGIN SELECT RAISE(ABORT, 'disk says no'); END",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fx.ui.inputAnswers = {"C1"};
    fx.run([&] { fx.f().AddPastaClick(Sender::AddPasta); });
    EXPECT_EQ(fx.ui.errors.size(), 1u);
    // C1 takes 4, so the counter must stand at 5 despite the error; left at 4, it could give the
    // next category the same identifier.
    EXPECT_EQ(fx.f().ProximoID, 5);
}

TEST(Remove, RefusalsChangeNothing) {
    FormFixture fx;
    fx.start(library());
    fx.run([&] { fx.f().ApagarClick(); });
    EXPECT_EQ(fx.ui.messages.back(), "Para efetuar esta operação é necessário ativar o modo de edição.");
    fx.editMode(true);
    fx.click("s1");
    fx.run([&] { fx.f().ApagarClick(); });  // answered No
    ASSERT_EQ(fx.ui.questions.size(), 1u);
    EXPECT_EQ(fx.ui.questions[0].text, "Tem certeza de que quer apagar este code snippet?");
    EXPECT_EQ(fx.ui.questions[0].caption, "Confirmação");
    EXPECT_EQ(fx.rows().size(), library().size());

    FormFixture empty;
    empty.start(std::vector<Row>{});
    empty.editMode(true);
    empty.run([&] { empty.f().ApagarClick(); });
    // With no rows there is nothing to ask about: a beep is the whole answer.
    EXPECT_EQ(empty.ui.beeps, 1);

    FormFixture none;
    none.start({category(1, 0, "A"), snippet(7, "orphan")});  // rebuild fails, nothing selected
    none.editMode(true);
    none.run([&] { none.f().ApagarClick(); });
    // The table has rows here, but without a selected node there is still no question and nothing
    // is deleted.
    EXPECT_EQ(none.ui.beeps, 1);
    EXPECT_TRUE(none.ui.questions.empty());
    EXPECT_EQ(none.rows().size(), 2u);
}

TEST(Remove, SnippetGoesAndTheNextIsShown) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.confirmAnswers = {true};
    fx.run([&] { fx.f().ApagarClick(); });
    EXPECT_EQ(fx.dump(), "A(s2,Sub(deep)),B(b1)");
    auto rows = fx.rows();
    ASSERT_EQ(rows.size(), library().size() - 1);
    // Sub moves up from record 3 to 2 once s1, record 2, is gone.
    EXPECT_EQ(*rows[1].categoria, "Sub");
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("s2"));
    EXPECT_EQ(fx.ui.memo[0], "two");
    EXPECT_EQ(fx.f().TotalSnippets, 3);
    // Every node names its own record again.
    fx.f().Lista.forEach([&](Node* n) {
        // Registro counts from 1, hence the minus one. s2, for instance, went from record 5 to 4;
        // a node keeping its old number would show the text of another row here.
        const Row& r = rows[n->data.Registro - 1];
        EXPECT_EQ(n->data.EhCategoria ? *r.categoria : *r.descricao, n->text);
    });
}

TEST(Remove, UnsavedTextOfTheRemovedSnippetIsNeverWrittenElsewhere) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "text of s1");
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });  // the flag stays set
    fx.ui.confirmAnswers = {true};
    fx.run([&] { fx.f().ApagarClick(); });
    auto rows = fx.rows();
    // Record 2, where s1 was, now belongs to Sub, so a late save by the old number would put the
    // text there. The loop covers every row, and value_or serves the categories, which have no
    // code.
    for (const Row& r : rows) EXPECT_NE(r.codigo.value_or(""), "text of s1");
    EXPECT_EQ(*rows[2].codigo, "d");
    EXPECT_EQ(*rows[3].codigo, "two");
}

TEST(Remove, LastSnippetLeavesNothingToSave) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "s", "code")});
    fx.editMode(true);
    fx.click("s");
    // Dropped beside its category it is a top-level node with no sibling after removal of A.
    fx.ui.confirmAnswers = {true};
    fx.click("A");
    fx.run([&] { fx.f().ApagarClick(); });
    EXPECT_EQ(fx.f().Lista.count(), 0);
    EXPECT_TRUE(fx.rows().empty());
    // Sets the changed flag by hand on an empty table: closing must still be allowed and must not
    // report an error from trying to save a record that does not exist.
    fx.f().Alterado = true;
    fx.run([&] { EXPECT_TRUE(fx.f().FormCloseQuery()); });
    EXPECT_TRUE(fx.ui.errors.empty());
}

TEST(Remove, CategoryTakesItsWholeSubtree) {
    FormFixture fx;
    // Ten records in the end, eight of them under A at up to three levels: SubSub is 8, deeper is
    // 9 and late is 10. B and b1, records 6 and 7, lie between them and must survive.
    std::vector<Row> rows = library();
    rows.push_back(category(4, 2, "SubSub"));
    rows.push_back(snippet(4, "deeper"));
    rows.push_back(snippet(1, "late"));  // the category's records at both ends of the table
    fx.start(rows);
    fx.editMode(true);
    fx.click("A");
    fx.ui.confirmAnswers = {true};
    fx.run([&] { fx.f().ApagarClick(); });
    EXPECT_EQ(fx.ui.questions.back().text, "Tem certeza de que quer apagar esta (sub)categoria?");
    EXPECT_EQ(fx.dump(), "B(b1)");
    auto left = fx.rows();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(*left[0].categoria, "B");
    EXPECT_EQ(*left[1].descricao, "b1");
    EXPECT_EQ(fx.f().TotalSnippets, 1);
    // Five records before b1 were removed, so its number drops from 7 to 2.
    EXPECT_EQ(fx.node("b1")->data.Registro, 2);
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("B"));
}

TEST(Remove, ParentLoopsEnd) {
    FormFixture fx;
    // 1 -> 2 -> 1: the deletion still ends.
    fx.start({category(1, 0, "A"), category(2, 1, "B"), category(1, 2, "C"), category(9, 0, "Z")});
    fx.editMode(true);
    fx.click("A");
    fx.ui.confirmAnswers = {true};
    fx.run([&] { fx.f().ApagarClick(); });
    // Following the children of 1 leads to 2 and from there back to 1, as C reuses that
    // identifier. The three rows of the loop go, and Z, outside it, stays.
    ASSERT_EQ(fx.rows().size(), 1u);
    EXPECT_EQ(*fx.rows()[0].categoria, "Z");
}

TEST(Remove, CategoryIsAllOrNothing) {
    FormFixture fx;
    fx.start(library());
    // Added after the form has loaded its rows and closed before the removal, so this connection
    // holds no lock when the form writes.
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);
    // The table fails on the subcategory's snippet, midway through the removal.
    sqlite3_exec(db,
                 "CREATE TRIGGER fail BEFORE DELETE ON snippets WHEN old.DESCRICAO = 'deep' "
                 "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fx.editMode(true);
    fx.click("A");
    fx.ui.confirmAnswers = {true};
    fx.run([&] { fx.f().ApagarClick(); });
    EXPECT_EQ(fx.ui.errors.size(), 1u);
    // Rows deleted before the failure must be back as well: the table, the tree and the snippet
    // count are all as they were, with one error reported.
    EXPECT_EQ(fx.rows().size(), library().size());
    EXPECT_EQ(fx.dump(), "A(s1,s2,Sub(deep)),B(b1)");
    EXPECT_EQ(fx.f().TotalSnippets, 4);
    // The table still works, with the same record numbers.
    fx.click("b1");
    // b1 is still record 7; had some rows stayed deleted, its number would lead to another row or
    // past the end.
    EXPECT_EQ(fx.ui.memo[0], "bee");
}

TEST(Remove, LaterSavesReachTheirOwnRecords) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("Sub");
    fx.ui.confirmAnswers = {true};
    // Takes out records 3 and 4, so s2 moves from 5 to 3 and b1 from 7 to 5. A save of s2 under
    // its old number would now overwrite b1.
    fx.run([&] { fx.f().ApagarClick(); });
    fx.click("b1");
    fx.ui.type(Memo::Codigo, "edited b1");
    // Leaving a node saves its pending text: this click writes b1, and the one on s1 below writes
    // s2.
    fx.click("s2");
    fx.ui.type(Memo::Codigo, "edited s2");
    fx.click("s1");
    // Rows are found by name and not by position, so a text written to the wrong record shows up
    // whichever row it hit. s1, selected but not edited, must keep its code.
    for (const Row& r : fx.rows()) {
        if (r.descricao == "b1") {
            EXPECT_EQ(*r.codigo, "edited b1");
        }
        if (r.descricao == "s2") {
            EXPECT_EQ(*r.codigo, "edited s2");
        }
        if (r.descricao == "s1") {
            EXPECT_EQ(*r.codigo, "one");
        }
    }
}

TEST(Remove, SnippetDroppedBesideItsCategoryGoesWithIt) {
    FormFixture fx;
    fx.start(
        {category(1, 0, "A"), snippet(1, "s", "x"), snippet(1, "t", "y"), category(2, 0, "B"), snippet(2, "b", "z")});
    fx.editMode(true);
    fx.click("s");
    // Dropped into A's indentation: shown beside A, still filed under A.
    fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnIndent, fx.node("A")); });
    ASSERT_EQ(fx.dump(), "s,A(t),B(b)");
    // The removal has to go by the category stored in the rows: in the tree s is no longer below
    // A, and following the nodes alone would leave its row behind with no category.
    fx.click("A");
    fx.ui.confirmAnswers = {true};
    fx.run([&] { fx.f().ApagarClick(); });
    EXPECT_EQ(fx.dump(), "B(b)");
    // Both s and t are counted off, from three snippets to one, although just t was still below A
    // in the tree.
    EXPECT_EQ(fx.f().TotalSnippets, 1);
    ASSERT_EQ(fx.rows().size(), 2u);
    // Records 1 to 3 are gone, so b moves from 5 to 2, and the click below reads its code through
    // the new number.
    EXPECT_EQ(fx.node("b")->data.Registro, 2);
    fx.click("b");
    EXPECT_EQ(fx.ui.memo[0], "z");
}
