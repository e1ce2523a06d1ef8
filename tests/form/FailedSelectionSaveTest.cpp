// The save of the snippet being left fails (another connection holds the
// file's write lock) while the selection moves. The selection then goes back
// to that snippet, which stays current with its typed text, and the commands
// that follow act on the item on screen, never on another record.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "form/TreeShape.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one"), snippet(1, "s2", "two"),
            category(2, 0, "B"), snippet(2, "b", "bee"),  category(3, 2, "B1")};
}

// A second connection on the same file holding a lock until released.
class OtherConnection {
public:
    OtherConnection(const std::string& path, const char* begin) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherConnection() {
        release();
        sqlite3_close(db_);
    }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    bool held() const { return held_; }
    void release() {
        if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// The current item is the selected node, and the memos show it.
void expectSelectionIsCurrent(FormFixture& fx, const char* name) {
    Node* sel = fx.f().Lista.selected();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel, fx.node(name));
    EXPECT_EQ(fx.f().RegistroAtual, sel->data.Registro);
    EXPECT_EQ(fx.f().CategoriaAtual, sel->data.EhCategoria);
    EXPECT_EQ(fx.f().IDAtual, sel->data.ID);
}

TEST(FailedSelectionSave, TheSelectionGoesBackToTheSnippetBeingLeft) {
    for (const char* target : {"s2", "B", "b"}) {
        SCOPED_TRACE(target);
        FormFixture fx;
        fx.start(library());
        fx.editMode(true);
        fx.click("s1");
        fx.ui.type(Memo::Codigo, "typed");
        fx.ui.type(Memo::Notas, "notes typed");
        {
            OtherConnection other(fx.db(), "BEGIN IMMEDIATE");
            ASSERT_TRUE(other.held());
            EXPECT_FALSE(fx.run([&] { fx.f().Lista.select(fx.node(target)); }));
        }
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_TRUE(fx.ui.errors[0].ends_with("database is locked.")) << fx.ui.errors[0];
        expectSelectionIsCurrent(fx, "s1");
        EXPECT_EQ(fx.ui.memo[0], "typed");
        EXPECT_EQ(fx.ui.memo[1], "notes typed");
        EXPECT_TRUE(fx.ui.memoEnabled[0]);
        EXPECT_TRUE(fx.f().Alterado);

        // Once the lock is gone, moving on saves the text into its own record.
        fx.click(target);
        expectSelectionIsCurrent(fx, target);
        auto rows = fx.rows();
        EXPECT_EQ(*rows[1].codigo, "typed");
        EXPECT_EQ(*rows[1].notas, "notes typed");
        EXPECT_EQ(*rows[2].codigo, "two");
        EXPECT_EQ(*rows[4].codigo, "bee");
    }
}

// After the failure, each command acts on the snippet on screen: its record
// is the one written or deleted, and the tree stays what a refresh builds.
struct Command {
    const char* name;
    std::function<void(FormFixture&)> run;
    std::function<void(FormFixture&)> check;
};

const Command kCommands[] = {
    {"remove",
     [](FormFixture& fx) {
         fx.ui.confirmAnswers = {true};
         fx.f().ApagarClick();
     },
     [](FormFixture& fx) {
         EXPECT_EQ(fx.ui.questions.back().text, "Tem certeza de que quer apagar este code snippet?");
         EXPECT_EQ(fx.dump(), "A(s2),B(b,B1)");
         auto rows = fx.rows();
         ASSERT_EQ(rows.size(), library().size() - 1);
         EXPECT_EQ(*rows[1].descricao, "s2");
     }},
    {"rename", [](FormFixture& fx) { fx.f().ListaEdited(fx.f().Lista.selected(), "novo"); },
     [](FormFixture& fx) {
         EXPECT_EQ(fx.dump(), "A(novo,s2),B(b,B1)");
         auto rows = fx.rows();
         EXPECT_EQ(*rows[1].descricao, "novo");
         EXPECT_EQ(*rows[2].descricao, "s2");
         EXPECT_EQ(*rows[3].categoria, "B");
     }},
    {"drop", [](FormFixture& fx) { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B1")); },
     [](FormFixture& fx) {
         EXPECT_EQ(fx.dump(), "A(s2),B(b,B1(s1))");
         auto rows = fx.rows();
         EXPECT_EQ(*rows[1].id, 3);
         EXPECT_EQ(*rows[2].id, 1);
         EXPECT_EQ(*rows[4].id, 2);
     }},
};

TEST(FailedSelectionSave, CommandsThatFollowActOnTheItemOnScreen) {
    for (const char* target : {"s2", "B"}) {
        for (const Command& c : kCommands) {
            SCOPED_TRACE(std::string(target) + ", " + c.name);
            FormFixture fx;
            fx.start(library());
            fx.editMode(true);
            fx.click("s1");
            fx.ui.type(Memo::Codigo, "typed");
            {
                OtherConnection other(fx.db(), "BEGIN IMMEDIATE");
                ASSERT_TRUE(other.held());
                fx.click(target);
            }
            ASSERT_EQ(fx.ui.errors.size(), 1u);
            ASSERT_TRUE(fx.run([&] { c.run(fx); })) << fx.ui.errors.back();
            c.check(fx);
            EXPECT_EQ(fx.f().TotalSnippets, snippetNodes(fx));
            // Nothing the tree shows differs from the table.
            const std::string shape = shapeOf(fx);
            ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
            EXPECT_EQ(shapeOf(fx), shape);
        }
    }
}

// Reading the snippet being selected fails (the other connection holds the
// file exclusively): the item being left stays current and shown.
TEST(FailedSelectionSave, AFailedReadOfTheNewSnippetKeepsTheOneShown) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    {
        OtherConnection other(fx.db(), "BEGIN EXCLUSIVE");
        ASSERT_TRUE(other.held());
        EXPECT_FALSE(fx.run([&] { fx.f().Lista.select(fx.node("b")); }));
    }
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    expectSelectionIsCurrent(fx, "s1");
    EXPECT_EQ(fx.ui.memo[0], "one");
    fx.ui.type(Memo::Codigo, "typed after the failure");
    fx.click("b");
    EXPECT_EQ(fx.ui.memo[0], "bee");
    auto rows = fx.rows();
    EXPECT_EQ(*rows[1].codigo, "typed after the failure");
    EXPECT_EQ(*rows[4].codigo, "bee");
}

}  // namespace
