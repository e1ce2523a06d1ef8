// A refusal costs the user too. A save request with nothing typed since this
// window's last save writes nothing and refuses nothing; and where the file
// proves a row is still the same record (keys never handed out twice), a
// save or rename is refused only for a change it would overwrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/OtherProgram.h"
#include "support/SecondWindow.h"

namespace korvana::testing {
namespace {

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one", "notes one"), snippet(1, "s2", "two"), category(2, 0, "B")};
}

const char* kChangedElsewhere = "Este snippet foi alterado por outro programa";

// ---- nothing typed since the last save --------------------------------------

TEST(OwnSave, AfterItsOwnSaveAWindowLeavesASnippetAnotherWindowSavedSince) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    SecondWindow other(fx);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "first window");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    other.click("s1");
    other.ui.type(Memo::Codigo, "second window");
    ASSERT_TRUE(other.save());

    // Each of these asks for a save with nothing new: none writes or refuses.
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_TRUE(fx.ui.questions.empty()) << "the refresh asked to drop text that was saved";
    fx.click("s1");
    EXPECT_EQ(fx.ui.memo[0], "second window");
    fx.click("s2");
    fx.editMode(false);
    bool closes = false;
    ASSERT_TRUE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
    EXPECT_TRUE(closes);
    EXPECT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
    EXPECT_FALSE(fx.ui.isChecked(CheckBox::EditMode));
    EXPECT_EQ(fx.rows()[1].codigo, "second window");
}

TEST(OwnSave, NewTextAfterAnotherWindowsSaveIsStillRefused) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    SecondWindow other(fx);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "first window");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    other.click("s1");
    other.ui.type(Memo::Notas, "second window's notes");
    ASSERT_TRUE(other.save());

    fx.ui.type(Memo::Codigo, "first window, more");
    EXPECT_FALSE(fx.run([&] { fx.f().Lista.select(fx.node("s2")); }));
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(fx.ui.errors[0].rfind(kChangedElsewhere, 0), 0u) << fx.ui.errors[0];
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("s1"));
    EXPECT_EQ(fx.ui.memo[0], "first window, more");
    EXPECT_EQ(fx.rows()[1].codigo, "first window");
    EXPECT_EQ(fx.rows()[1].notas, "second window's notes");
}

// ---- what a save or rename checks ---------------------------------------------

// The library in a file whose keys SQLite never hands out twice, as new
// libraries are made.
void writeLibraryWithUniqueKeys(const std::string& path, const std::vector<Row>& rows) {
    const std::string plain = path + ".plain";
    writeTable(plain, rows);
    SnippetTable::createEmpty(path);
    execOn(path, "ATTACH '" + plain +
                     "' AS plain;"
                     "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                     "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM plain.snippets ORDER BY rid;"
                     "DETACH plain;");
    std::filesystem::remove(plain);
}

// Another program's change to one record, and which writes it must stop.
struct OtherChange {
    const char* name;
    const char* target;  // the node the window shows and writes
    const char* sql;
    bool stopsSave;          // the save of new code and notes
    bool stopsRename;        // the rename of the target
    bool shortField = true;  // it changes ID, PARENTID, CATEGORIA or DESCRICAO
};

const OtherChange kChanges[] = {
    {"snippet renamed", "s1", "UPDATE snippets SET DESCRICAO = 'theirs' WHERE DESCRICAO = 's1'", false, true},
    {"snippet's ID", "s1", "UPDATE snippets SET ID = 2 WHERE DESCRICAO = 's1'", false, false},
    {"snippet's PARENTID", "s1", "UPDATE snippets SET PARENTID = 9 WHERE DESCRICAO = 's1'", false, false},
    {"snippet's CATEGORIA", "s1", "UPDATE snippets SET CATEGORIA = 'x' WHERE DESCRICAO = 's1'", false, false},
    {"snippet's code", "s1", "UPDATE snippets SET CODIGO = 'theirs' WHERE DESCRICAO = 's1'", true, false, false},
    {"snippet's notes", "s1", "UPDATE snippets SET NOTAS = NULL WHERE DESCRICAO = 's1'", true, false, false},
    {"snippet made a category", "s1", "UPDATE snippets SET DESCRICAO = '-' WHERE DESCRICAO = 's1'", true, true},
    {"category renamed", "B", "UPDATE snippets SET CATEGORIA = 'theirs' WHERE CATEGORIA = 'B'", false, true},
    {"category's ID", "B", "UPDATE snippets SET ID = 5 WHERE CATEGORIA = 'B'", false, false},
    {"category's PARENTID", "B", "UPDATE snippets SET PARENTID = 1 WHERE CATEGORIA = 'B'", false, false},
    {"category made a snippet", "B", "UPDATE snippets SET DESCRICAO = 'b' WHERE CATEGORIA = 'B'", false, true},
};

struct FileKind {
    const char* name;
    bool uniqueKeys;
};

TEST(OwnSave, ASaveOrRenameIsRefusedOnlyForAChangeItWouldOverwrite) {
    for (const FileKind kind : {FileKind{"keys never reused", true}, FileKind{"keys reused", false}}) {
        for (const OtherChange& change : kChanges) {
            for (const bool rename : {false, true}) {
                if (!rename && std::string(change.target) != "s1") continue;
                SCOPED_TRACE(std::string(kind.name) + ", " + change.name + (rename ? ", rename" : ", save"));
                FormFixture fx;
                if (kind.uniqueKeys)
                    writeLibraryWithUniqueKeys(fx.db(), library());
                else
                    writeTable(fx.db(), library());
                fx.start(nullptr);
                fx.editMode(true);
                fx.click(change.target);
                if (!rename) {
                    fx.ui.type(Memo::Codigo, "mine");
                    fx.ui.type(Memo::Notas, "my notes");
                }
                execOn(fx.db(), change.sql);
                const auto before = fx.rows();
                const int row = std::string(change.target) == "s1" ? 1 : 3;

                bool ok;
                if (rename)
                    ok = fx.run([&] { fx.f().ListaEdited(fx.node(change.target), "new name"); });
                else
                    ok = fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
                // Where keys can be reused, a changed short field may mean
                // another record, and a save checks code and notes as well.
                const bool refused = kind.uniqueKeys ? (rename ? change.stopsRename : change.stopsSave)
                                                     : (rename ? change.shortField : true);
                EXPECT_EQ(ok, !refused) << (fx.ui.errors.empty() ? "" : fx.ui.errors[0]);
                auto after = fx.rows();
                if (refused) {
                    EXPECT_NE(fx.ui.errors.at(0).find("outro programa"), std::string::npos) << fx.ui.errors[0];
                    EXPECT_EQ(after[row].codigo, before[row].codigo);
                    EXPECT_EQ(after[row].notas, before[row].notas);
                    EXPECT_EQ(after[row].descricao, before[row].descricao);
                    EXPECT_EQ(after[row].categoria, before[row].categoria);
                    continue;
                }
                // Only the fields the write owns changed; the other
                // program's change stays.
                Row expected = before[row];
                if (rename)
                    (std::string(change.target) == "s1" ? expected.descricao : expected.categoria) = "new name";
                else
                    expected.codigo = "mine", expected.notas = "my notes";
                EXPECT_EQ(after[row].id, expected.id);
                EXPECT_EQ(after[row].parentId, expected.parentId);
                EXPECT_EQ(after[row].categoria, expected.categoria);
                EXPECT_EQ(after[row].descricao, expected.descricao);
                EXPECT_EQ(after[row].codigo, expected.codigo);
                EXPECT_EQ(after[row].notas, expected.notas);
            }
        }
    }
}

// After a save or rename that went on past another program's change, that
// change is still not taken for this window's: a move, which checks the
// whole record, is refused; a second save and rename still go on.
TEST(OwnSave, AChangeLetThroughStaysUnseenForTheChecksThatFollow) {
    FormFixture fx;
    writeLibraryWithUniqueKeys(fx.db(), library());
    fx.start(nullptr);
    fx.editMode(true);
    fx.click("s1");
    execOn(fx.db(), "UPDATE snippets SET ID = 2 WHERE DESCRICAO = 's1'");
    fx.ui.type(Memo::Codigo, "mine");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); })) << fx.ui.errors[0];
    ASSERT_TRUE(fx.run([&] { fx.f().ListaEdited(fx.node("s1"), "renamed"); })) << fx.ui.errors[0];
    fx.ui.type(Memo::Codigo, "mine, again");
    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); })) << fx.ui.errors[0];
    ASSERT_TRUE(fx.run([&] { fx.f().ListaEdited(fx.node("renamed"), "renamed twice"); })) << fx.ui.errors[0];
    EXPECT_FALSE(fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }));
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    const Row r = fx.rows()[1];
    EXPECT_EQ(r.id, 2);
    EXPECT_EQ(r.descricao, "renamed twice");
    EXPECT_EQ(r.codigo, "mine, again");
}

}  // namespace
}  // namespace korvana::testing
