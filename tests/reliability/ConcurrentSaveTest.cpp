// Two windows (or another program) on one library: a save or rename never
// overwrites what the other wrote since this one showed the snippet. It is
// refused with a message, the typed text stays, and a refresh shows the
// other version.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "support/FormFixture.h"
#include "support/OtherProgram.h"
#include "support/SecondWindow.h"

namespace korvana::testing {
namespace {

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one", "notes one"), snippet(1, "s2", "two")};
}

const char* kChangedElsewhere = "Este snippet foi alterado por outro programa";

TEST(ConcurrentSave, TheSecondSaveOfTheSameSnippetIsRefusedAndKeepsItsText) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    SecondWindow other(fx);
    fx.click("s1");
    other.click("s1");

    fx.ui.type(Memo::Codigo, "first window");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    other.ui.type(Memo::Codigo, "second window");
    other.ui.type(Memo::Notas, "its notes");

    EXPECT_FALSE(other.save());
    ASSERT_EQ(other.ui.errors.size(), 1u);
    EXPECT_EQ(other.ui.errors[0].rfind(kChangedElsewhere, 0), 0u) << other.ui.errors[0];
    EXPECT_EQ(fx.rows()[1].codigo, "first window");
    EXPECT_EQ(fx.rows()[1].notas, "notes one");
    EXPECT_EQ(other.ui.memo[0], "second window");
    EXPECT_EQ(other.ui.memo[1], "its notes");
    EXPECT_TRUE(other.f().Alterado);
    // Asking again changes nothing.
    EXPECT_FALSE(other.save());
    EXPECT_EQ(fx.rows()[1].codigo, "first window");

    // The refresh asks before it drops the typed text, then shows the other version.
    other.ui.confirmAnswers.push_back(true);
    ASSERT_TRUE(other.form->dispatch([&] { other.f().SpeedButton1Click(); }));
    ASSERT_EQ(other.ui.questions.size(), 1u);
    EXPECT_EQ(other.ui.questions[0].text.rfind(kChangedElsewhere, 0), 0u) << other.ui.questions[0].text;
    EXPECT_EQ(fx.rows()[1].codigo, "first window");
    other.click("s1");
    EXPECT_EQ(other.ui.memo[0], "first window");

    // From the version it now shows, the second window saves again.
    other.ui.type(Memo::Codigo, "second window, after reading the first");
    EXPECT_TRUE(other.save());
    EXPECT_EQ(fx.rows()[1].codigo, "second window, after reading the first");
    EXPECT_EQ(other.ui.errors.size(), 2u) << "only the two refused saves";
}

TEST(ConcurrentSave, ARefreshAnsweredNoKeepsTheTypedTextAndTheTree) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "mine");
    execOn(fx.db(), "UPDATE snippets SET CODIGO = 'theirs' WHERE DESCRICAO = 's1';"
                    "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, '', 'new');");
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    ASSERT_EQ(fx.ui.questions.size(), 1u);
    EXPECT_EQ(fx.dump(), "A(s1,s2)");
    EXPECT_EQ(fx.ui.memo[0], "mine");
    EXPECT_TRUE(fx.f().Alterado);
    EXPECT_EQ(fx.rows()[1].codigo, "theirs");
    // The text is still refused by a plain save.
    EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    EXPECT_EQ(fx.rows()[1].codigo, "theirs");
}

TEST(ConcurrentSave, AChangeOfTheNotesOrTheNameAloneIsNoticedToo) {
    const char* changes[] = {
        "UPDATE snippets SET NOTAS = 'notes changed' WHERE DESCRICAO = 's1'",
        "UPDATE snippets SET NOTAS = NULL WHERE DESCRICAO = 's1'",
        "UPDATE snippets SET DESCRICAO = 'renamed there' WHERE DESCRICAO = 's1'",
        // One byte in the middle of a long text.
        "UPDATE snippets SET CODIGO = substr(CODIGO, 1, 500000) || 'X' || substr(CODIGO, 500002) "
        "WHERE DESCRICAO = 's1'",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        FormFixture fx;
        fx.start({category(1, 0, "A"), snippet(1, "s1", std::string(1000000, 'c'), "notes one")});
        fx.editMode(true);
        fx.click("s1");
        fx.ui.type(Memo::Codigo, "mine");
        execOn(fx.db(), change);
        const auto before = fx.rows();
        EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_EQ(fx.ui.errors[0].rfind(kChangedElsewhere, 0), 0u) << fx.ui.errors[0];
        EXPECT_EQ(fx.rows()[1].codigo, before[1].codigo);
        EXPECT_EQ(fx.rows()[1].notas, before[1].notas);
        EXPECT_EQ(fx.ui.memo[0], "mine");
    }
}

TEST(ConcurrentSave, WhatThisWindowLastSavedIsWhatItExpects) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    SecondWindow other(fx);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "one");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    // The other window writes elsewhere: this window's next save checks and passes.
    other.click("s2");
    other.ui.type(Memo::Codigo, "two, changed");
    ASSERT_TRUE(other.save());
    fx.ui.type(Memo::Codigo, "one, again");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    // The other window shows s1 after that save, so its own save goes through.
    other.click("s1");
    EXPECT_EQ(other.ui.memo[0], "one, again");
    other.ui.type(Memo::Codigo, "one, from the other window");
    EXPECT_TRUE(other.save());
    EXPECT_TRUE(fx.ui.errors.empty());
    EXPECT_TRUE(other.ui.errors.empty());
    EXPECT_EQ(fx.rows()[1].codigo, "one, from the other window");
    EXPECT_EQ(fx.rows()[2].codigo, "two, changed");
}

TEST(ConcurrentSave, RenamingANameAnotherWindowChangedIsRefused) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    SecondWindow other(fx);
    fx.click("s1");
    other.click("s1");
    bool accepted = false;
    ASSERT_TRUE(fx.run([&] { accepted = fx.f().ListaEdited(fx.node("s1"), "first name"); }));
    ASSERT_TRUE(accepted);
    accepted = false;
    EXPECT_FALSE(other.form->dispatch([&] { accepted = other.f().ListaEdited(other.node("s1"), "second name"); }));
    EXPECT_FALSE(accepted);
    ASSERT_EQ(other.ui.errors.size(), 1u);
    EXPECT_NE(other.ui.errors[0].find("outro programa"), std::string::npos) << other.ui.errors[0];
    EXPECT_EQ(fx.rows()[1].descricao, "first name");
    EXPECT_NE(other.node("s1"), nullptr) << "the label keeps its text";
}

}  // namespace
}  // namespace korvana::testing
