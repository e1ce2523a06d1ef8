// Undoing a removal, the trash's dialog and a snippet's earlier versions,
// through the fake window.
#include <gtest/gtest.h>

#include <fstream>

#include "form/Undoing.h"
#include "support/FormFixture.h"
#include "support/SecondWindow.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Scripts holds three snippets and Sub with two more (and Deeper, empty).
std::vector<Row> library() {
    return {category(1, 0, "Scripts"), snippet(1, "a", "ca"),   category(2, 1, "Sub"), snippet(2, "d", "cd"),
            snippet(1, "b", "cb"),     category(3, 0, "Other"), snippet(3, "o", "co"), snippet(2, "e", "ce"),
            snippet(1, "c", "cc"),     category(4, 2, "Deeper")};
}

void removeNode(FormFixture& fx, const std::string& name) {
    fx.click(name);
    fx.ui.confirmAnswers = {true};
    fx.run([&] { fx.f().ApagarClick(); });
}

}  // namespace

TEST(RemovalNotice, SaysWhatWent) {
    EXPECT_EQ(removalNotice("Scripts", 3, 12), "Removido: \"Scripts\" com 3 subcategorias e 12 snippets");
    EXPECT_EQ(removalNotice("Scripts", 1, 1), "Removido: \"Scripts\" com 1 subcategoria e 1 snippet");
    EXPECT_EQ(removalNotice("Scripts", 0, 2), "Removido: \"Scripts\" com 2 snippets");
    EXPECT_EQ(removalNotice("Vazia", 0, 0), "Removido: \"Vazia\"");
}

TEST(Undo, PutsARemovedCategoryBackWithItsSnippets) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    const std::string before = fx.dump();
    removeNode(fx, "Scripts");
    EXPECT_EQ(fx.dump(), "Other(o)");
    EXPECT_EQ(fx.ui.undoNotice, "Removido: \"Scripts\" com 2 subcategorias e 5 snippets");
    EXPECT_TRUE(fx.ui.messages.empty());  // no box
    fx.run([&] { fx.f().DesfazerClick(); });
    EXPECT_EQ(fx.dump(), before);
    EXPECT_EQ(fx.f().TotalSnippets, 6);
    EXPECT_EQ(fx.ui.undoNotice, "");
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("Scripts"));
    EXPECT_EQ(fx.rows().size(), library().size());
    // Every node names its own record again.
    const auto rows = fx.rows();
    fx.f().Lista.forEach([&](Node* n) {
        const Row& r = rows[std::size_t(n->data.Registro) - 1];
        EXPECT_EQ(n->data.EhCategoria ? *r.categoria : *r.descricao, n->text);
    });
    // Nothing left to undo.
    fx.run([&] { fx.f().DesfazerClick(); });
    EXPECT_EQ(fx.ui.beeps, 1);
}

TEST(Undo, NeedsEditMode) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    removeNode(fx, "o");
    EXPECT_EQ(fx.ui.undoNotice, "Removido: \"o\"");
    fx.editMode(false);
    for (auto command : {&TForm1::DesfazerClick, &TForm1::LixeiraClick, &TForm1::VersoesClick})
        fx.run([&] { (fx.f().*command)(); });
    EXPECT_EQ(fx.ui.messages,
              std::vector<std::string>(3, "Para efetuar esta operação é necessário ativar o modo de edição."));
    EXPECT_EQ(fx.dump().find("o)"), std::string::npos);
}

TEST(Trash, ListsNewestFirstAndPutsAnyEntryBack) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    removeNode(fx, "d");
    removeNode(fx, "Other");
    fx.ui.trashChoices = {1};
    fx.run([&] { fx.f().LixeiraClick(); });
    ASSERT_EQ(fx.ui.trashShown.size(), 1u);
    const auto& lines = fx.ui.trashShown[0];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].what, "Categoria \"Other\"");
    EXPECT_EQ(lines[0].from, "(nível superior)");
    EXPECT_EQ(lines[0].snippets, "1");
    EXPECT_EQ(lines[1].what, "Snippet \"d\"");
    EXPECT_EQ(lines[1].from, "Scripts/Sub");
    EXPECT_EQ(fx.dump(), "Scripts(a,b,c,Sub(d,e,Deeper))");
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("d"));
    EXPECT_EQ(fx.ui.memo[0], "cd");
    // The undo line still offers the latest removal.
    fx.run([&] { fx.f().DesfazerClick(); });
    EXPECT_EQ(fx.dump(), "Other(o),Scripts(a,b,c,Sub(d,e,Deeper))");
}

TEST(Trash, AGoneParentPutsTheSubtreeAtTheTopLevelAndSaysSo) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    removeNode(fx, "Sub");
    removeNode(fx, "Scripts");
    fx.ui.trashChoices = {1};
    fx.run([&] { fx.f().LixeiraClick(); });
    EXPECT_EQ(fx.dump(), "Other(o),Sub(d,e,Deeper)");
    EXPECT_EQ(fx.ui.messages.back(),
              "A categoria onde o item estava não existe mais: ele foi recolocado no nível superior.");
}

// Two windows: one puts back while the other adds under the same parent;
// the ID the other window took meanwhile is not handed out twice.
TEST(Trash, PuttingBackBesideAnotherWindowsAdd) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    removeNode(fx, "Sub");
    SecondWindow other(fx);
    other.click("Scripts");
    other.ui.inputAnswers = {"New"};
    other.run([&] { other.f().AddPastaClick(Sender::AddSub); });
    other.ui.inputAnswers = {"n1"};
    other.run([&] { other.f().AddPastaClick(Sender::AddSnippet); });
    fx.run([&] { fx.f().DesfazerClick(); });
    EXPECT_TRUE(fx.ui.errors.empty());
    EXPECT_EQ(fx.dump(), "Other(o),Scripts(a,b,c,New(n1),Sub(d,e,Deeper))");
    // The other window's refresh sees the same.
    other.run([&] { other.f().SpeedButton1Click(); });
    EXPECT_EQ(FormFixture::dumpList(other.f().Lista.root()), fx.dump());
    // Taken twice: the second put back finds nothing.
    removeNode(fx, "Deeper");
    other.run([&] { other.f().SpeedButton1Click(); });
    other.ui.trashChoices = {0};
    other.run([&] { other.f().LixeiraClick(); });
    fx.run([&] { fx.f().DesfazerClick(); });
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_NE(fx.ui.errors[0].find("não está mais na lixeira"), std::string::npos);
    EXPECT_EQ(fx.ui.undoNotice, "");
}

TEST(Versions, RestoringAnEarlierTextIsASave) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("a");
    fx.ui.type(Memo::Codigo, "second");
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
    fx.ui.type(Memo::Codigo, "third");
    fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
    fx.ui.versionChoices = {1};  // the oldest: "ca"
    fx.run([&] { fx.f().VersoesClick(); });
    ASSERT_EQ(fx.ui.versionsShown.size(), 1u);
    ASSERT_EQ(fx.ui.versionsShown[0].size(), 2u);
    EXPECT_EQ(fx.ui.versionsShown[0][0].code, "second");
    EXPECT_EQ(fx.ui.versionsShown[0][1].code, "ca");
    EXPECT_EQ(*fx.rows()[1].codigo, "ca");
    EXPECT_EQ(fx.ui.memo[0], "ca");
    // The text it replaced is kept in turn.
    fx.run([&] { fx.f().VersoesClick(); });
    EXPECT_EQ(fx.ui.versionsShown[1][0].code, "third");
    // A snippet never saved has none; a category is no snippet.
    fx.click("b");
    fx.run([&] { fx.f().VersoesClick(); });
    EXPECT_EQ(fx.ui.messages.back(), "Este snippet não tem versões anteriores.");
    fx.click("Other");
    fx.run([&] { fx.f().VersoesClick(); });
    EXPECT_EQ(fx.ui.beeps, 1);
}

// DiasLixeira in config.ini bounds the trash's age; a value that is no
// number keeps the default. The purge runs in the user's next removal.
TEST(Trash, TheSettingsBoundWhatIsKept) {
    FormFixture fx;
    {
        std::ofstream ini(fx.ini());
        ini << "[Config]\nDiasLixeira=2\nLimiteLixeiraMB=muito\n";
    }
    fx.start(library());
    std::int64_t now = 1'700'000'000;
    fx.f().Table1.setHistoryClock([&] { return now; });
    fx.editMode(true);
    removeNode(fx, "o");
    now += 3 * 86400;
    removeNode(fx, "d");
    now += 86400;
    removeNode(fx, "e");
    fx.ui.trashChoices = {};
    fx.run([&] { fx.f().LixeiraClick(); });
    ASSERT_EQ(fx.ui.trashShown.size(), 1u);
    ASSERT_EQ(fx.ui.trashShown[0].size(), 2u);
    EXPECT_EQ(fx.ui.trashShown[0][0].what, "Snippet \"e\"");
    EXPECT_EQ(fx.ui.trashShown[0][1].what, "Snippet \"d\"");
}

// A rename in the tree keeps the name it replaces, in the same transaction.
TEST(Versions, ARenameKeepsTheOldName) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("a");
    ASSERT_TRUE(fx.f().ListaEdited(fx.node("a"), "renamed"));
    fx.click("Other");
    ASSERT_TRUE(fx.f().ListaEdited(fx.node("Other"), "Outros"));
    const std::vector<VersionEntry> snippetNames = fx.f().Table1.versionsOf(2);
    ASSERT_EQ(snippetNames.size(), 1u);
    EXPECT_EQ(snippetNames[0].kind, VersionKind::Name);
    EXPECT_EQ(valueToText(snippetNames[0].second), "a");
    const std::vector<VersionEntry> categoryNames = fx.f().Table1.versionsOf(6);
    ASSERT_EQ(categoryNames.size(), 1u);
    EXPECT_EQ(valueToText(categoryNames[0].first), "Other");
}
