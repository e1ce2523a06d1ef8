/*
 * Runs the form against a fake ui to pin down when typed text reaches the snippets table, when the
 * memos lock, and which keys offer edit mode. Every form here starts on the same four rows, and
 * loops build a fresh one per case, so no count or flag carries over. Switching edit mode,
 * clicking another item and pressing the button all lead to the same save. Its outcome is read
 * from rows() for the table, ui for what the user sees, and Alterado for the pending flag. A save
 * test starts the form, enters edit mode, selects an item and then types.
 */
#include <gtest/gtest.h>

#include "support/FormFixture.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// The order matters because tests address rows by position: rows()[1] is "s1" and rows()[2] is
// "s2". Both snippets belong to category 1, and parent 0 puts a category at the top level.
std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one", "n1"), snippet(1, "s2", "two", "n2"), category(2, 0, "B")};
}

}  // namespace

TEST(EditMode, SwitchingSetsReadOnlyStatesAndTheFrame) {
    FormFixture fx;
    fx.start(library());
    EXPECT_TRUE(fx.ui.memoReadOnlyState[0]);
    EXPECT_TRUE(fx.ui.treeReadOnly);
    fx.editMode(true);
    EXPECT_FALSE(fx.ui.memoReadOnlyState[0]);
    EXPECT_FALSE(fx.ui.memoReadOnlyState[1]);
    EXPECT_FALSE(fx.ui.treeReadOnly);
    EXPECT_TRUE(fx.ui.frameLowered);
    fx.editMode(false);
    EXPECT_TRUE(fx.ui.memoReadOnlyState[0]);
    EXPECT_TRUE(fx.ui.memoReadOnlyState[1]);
    EXPECT_TRUE(fx.ui.treeReadOnly);
    EXPECT_FALSE(fx.ui.frameLowered);
}

TEST(Save, WhenItWritesAndWhenItDoesNot) {
    struct Case {
        const char* what;
        bool editMode;
        bool type;
        Sender sender;
        bool writes;
        int beeps;
    };
    // A write needs typed text and either a ticked box or the switch itself as sender. The last
    // case writes although the box is off, because the box is already unticked when its own event
    // asks for the save.
    const Case cases[] = {
        {"button after typing", true, true, Sender::AtualizaSnip, true, 0},
        {"button with nothing typed", true, false, Sender::AtualizaSnip, false, 0},
        {"tree with edit mode off", false, true, Sender::Lista, false, 0},
        {"button with edit mode off", false, true, Sender::AtualizaSnip, false, 0},
        {"the switch itself", false, true, Sender::CheckBox2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormFixture fx;
        fx.start(library());
        fx.editMode(true);
        fx.click("s1");
        if (c.type) fx.ui.type(Memo::Codigo, "changed\r\ncode");
        fx.ui.checked[1] = c.editMode;  // the box's state only, without its event
        fx.run([&] { fx.f().AtualizaSnipClick(c.sender); });
        EXPECT_EQ(*fx.rows()[1].codigo, c.writes ? "changed\r\ncode" : "one");
        // Typing in the code memo must leave the stored notes as they were.
        EXPECT_EQ(*fx.rows()[1].notas, "n1");
        EXPECT_EQ(fx.ui.beeps, c.beeps);
    }
}

// The flag is forced on, so only the item being a category can stop the write. The code column
// must stay null, not become an empty text.
TEST(Save, CategoryIsNeverWrittenAndOnlyTheButtonBeeps) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("A");
    fx.f().Alterado = true;  // as if the memos had changed
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::Lista); });
    EXPECT_EQ(fx.ui.beeps, 0);
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
    EXPECT_EQ(fx.ui.beeps, 1);
    EXPECT_FALSE(fx.rows()[0].codigo.has_value());
}

TEST(Save, LeavingASnippetSavesItBeforeTheNextIsShown) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Notas, "new notes");
    // The click saves "s1" first, then loads "s2". In the reverse order the notes of "s2" would
    // replace the typed text before it was stored. Showing the next item also clears the flag,
    // which a save by the button does not.
    fx.click("s2");
    EXPECT_EQ(*fx.rows()[1].notas, "new notes");
    EXPECT_EQ(*fx.rows()[2].notas, "n2");
    EXPECT_EQ(fx.ui.memo[1], "n2");
    EXPECT_FALSE(fx.f().Alterado);
}

TEST(Save, SavedTextIsWrittenAgainOnEveryRequestUntilAnotherItemIsShown) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "v1");
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
    EXPECT_TRUE(fx.f().Alterado);
    // The flag stays after the save: text typed next is written by the next request.
    fx.ui.type(Memo::Codigo, "v2");
    EXPECT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    EXPECT_EQ(*fx.rows()[1].codigo, "v2");
    // Another program changes the record. A request with nothing typed since
    // the save has nothing to write, so it neither writes nor refuses.
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);
    // Record 2 is rows()[1], since rows() counts from zero.
    sqlite3_exec(db, "UPDATE snippets SET CODIGO='other' WHERE rid=2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    EXPECT_EQ(*fx.rows()[1].codigo, "other");
    EXPECT_TRUE(fx.ui.errors.empty());
    // New text refuses to overwrite it, stays pending and says so.
    fx.ui.type(Memo::Codigo, "v3");
    // The form last saved "v2" but the table now holds "other", so writing "v3" would lose the
    // other program's change. The refusal makes run return false and adds one error.
    EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    EXPECT_EQ(*fx.rows()[1].codigo, "other");
    EXPECT_TRUE(fx.f().Alterado);
    EXPECT_EQ(fx.ui.memo[0], "v3");
    EXPECT_EQ(fx.ui.errors.size(), 1u);
}

TEST(Save, LeavingEditModeSavesThenLocks) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s2");
    fx.ui.type(Memo::Codigo, "typed");
    // The save has to come while edit mode still counts as on for it, and the lock follows.
    fx.editMode(false);
    EXPECT_EQ(*fx.rows()[2].codigo, "typed");
    EXPECT_TRUE(fx.ui.memoReadOnlyState[0]);
    // Out of edit mode the button writes nothing any more.
    fx.ui.memo[0] = "not saved";
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
    EXPECT_EQ(*fx.rows()[2].codigo, "typed");
}

TEST(Save, FailedSaveKeepsTheTextAndTriesAgain) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "precious");
    // Another program holds the write lock.
    sqlite3* other = nullptr;
    sqlite3_open(fx.db().c_str(), &other);
    // EXCLUSIVE takes the lock at once instead of at the first write, so the form's save cannot
    // get through until the COMMIT below.
    sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    fx.editMode(false);
    // Stops the test here if no error came, since the next lines index the first one.
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_NE(fx.ui.errors[0].find("locked"), std::string::npos) << fx.ui.errors[0];
    EXPECT_EQ(fx.ui.errors[0].back(), '.');
    // Edit mode stays on: the box is ticked again, the memos stay editable,
    // the text and the flag stay.
    EXPECT_TRUE(fx.ui.checked[1]);
    EXPECT_FALSE(fx.ui.memoReadOnlyState[0]);
    EXPECT_EQ(fx.ui.memo[0], "precious");
    EXPECT_TRUE(fx.f().Alterado);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The next save gets through.
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
    EXPECT_EQ(*fx.rows()[1].codigo, "precious");
}

TEST(Save, LargeCodeRoundTrips) {
    std::string big;
    // 20u << 20 is 20 * 1,048,576 = 20,971,520 bytes. The loop appends whole lines until that size
    // is reached, so no multibyte character is cut at the end.
    big.reserve(20u << 20);
    while (big.size() < (20u << 20)) big += "for (int i = 0; i < n; ++i) { sum += v[i]; } // ação 🚀\r\n";
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, big);
    fx.click("s2");
    EXPECT_EQ(*fx.rows()[1].codigo, big);
    // Coming back to "s1" loads the text again after "s2" replaced it in the memo, so the read
    // path is checked as well as the write.
    fx.click("s1");
    EXPECT_EQ(fx.ui.memo[0], big);
}

TEST(KeyOffer, WhichKeysAskToSwitchEditModeOn) {
    struct Case {
        int key;
        bool modifier;
        bool asks;
    };
    const Case cases[] = {
        {'A', false, true}, {13, false, true},  {9, false, true},
        {46, false, true},  {'A', true, false}, {'C', true, false},
    };
    for (const Case& c : cases) {
        FormFixture fx;
        fx.start(library());
        fx.click("s1");
        fx.run([&] { fx.f().CodigoKeyDown(c.key, c.modifier); });
        EXPECT_EQ(fx.ui.questions.size(), c.asks ? 1u : 0u) << c.key;
    }
    // The range includes both ends, so eight keys stay silent even without a modifier, while 46 in
    // the table above does ask.
    for (int key = 33; key <= 40; ++key) {
        FormFixture fx;
        fx.start(library());
        fx.run([&] { fx.f().CodigoKeyDown(key, false); });
        EXPECT_TRUE(fx.ui.questions.empty()) << key;
    }
}

TEST(KeyOffer, YesSwitchesEditModeOnAndNoChangesNothing) {
    FormFixture fx;
    fx.start(library());
    fx.click("s1");
    // No answer is queued, and the box staying off shows that this question counts as refused.
    fx.run([&] { fx.f().CodigoKeyDown('X', false); });
    ASSERT_EQ(fx.ui.questions.size(), 1u);
    EXPECT_EQ(fx.ui.questions[0].text, "Deseja alternar para o modo de edição?");
    EXPECT_EQ(fx.ui.questions[0].caption, "Cofirmação");
    EXPECT_FALSE(fx.ui.checked[1]);
    fx.ui.confirmAnswers.push_back(true);
    fx.run([&] { fx.f().CodigoKeyDown('X', false); });
    EXPECT_TRUE(fx.ui.checked[1]);
    EXPECT_FALSE(fx.ui.memoReadOnlyState[0]);
    EXPECT_TRUE(fx.ui.frameLowered);
    // Editable memo: no question any more.
    fx.run([&] { fx.f().CodigoKeyDown('X', false); });
    // The total stays at two, one question refused and one accepted; the third key press adds
    // none.
    EXPECT_EQ(fx.ui.questions.size(), 2u);
}
