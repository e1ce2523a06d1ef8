// Leaving edit mode saves the shown snippet. When that save fails, edit mode
// stays on: outside it no save runs, and the next selection would drop the
// text without a word. The text stays pending and every later save request
// tries again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

#include "form/WriteRefusals.h"
#include "support/FormFixture.h"
#include "support/OtherProgram.h"

namespace korvana::testing {
namespace {

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one", "n1"), snippet(1, "s2", "two"), category(2, 0, "B")};
}

// Another connection holding the file's write lock while it lives.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

struct Failure {
    const char* name;
    // Makes the save fail; what it returns keeps the failure going while it lives.
    std::function<std::shared_ptr<void>(FormFixture&)> cause;
    std::string error;  // what the error display shows
    bool passes;        // the failure can pass, and the text then reaches its record
};

const Failure kFailures[] = {
    {"locked by another program",
     [](FormFixture& fx) {
         auto lock = std::make_shared<WriteLock>(fx.db());
         EXPECT_TRUE(lock->held());
         return std::shared_ptr<void>(lock);
     },
     "database is locked.", true},
    {"changed elsewhere",
     [](FormFixture& fx) {
         execOn(fx.db(), "UPDATE snippets SET CODIGO = 'theirs' WHERE DESCRICAO = 's1'");
         return std::shared_ptr<void>();
     },
     refusalMessage(WriteKind::Save, false), false},
    {"deleted elsewhere",
     [](FormFixture& fx) {
         execOn(fx.db(), "DELETE FROM snippets WHERE DESCRICAO = 's1'");
         return std::shared_ptr<void>();
     },
     refusalMessage(WriteKind::Save, true), false},
};

// The table's code and notes, in order.
std::string texts(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& r : rows) out += r.codigo.value_or("(none)") + "|" + r.notas.value_or("(none)") + "\n";
    return out;
}

void expectEditModeOnWithTextPending(FormFixture& fx) {
    EXPECT_TRUE(fx.ui.isChecked(CheckBox::EditMode));
    EXPECT_FALSE(fx.ui.memoReadOnly(Memo::Codigo));
    EXPECT_FALSE(fx.ui.memoReadOnly(Memo::Notas));
    EXPECT_FALSE(fx.ui.treeReadOnly);
    EXPECT_TRUE(fx.ui.frameLowered);
    EXPECT_TRUE(fx.f().Alterado);
    EXPECT_EQ(fx.ui.memo[0], "typed by user");
    EXPECT_EQ(fx.ui.memo[1], "notes typed");
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("s1"));
}

TEST(LeaveEditMode, AFailedSaveKeepsEditModeOnAndTheTextPending) {
    for (const Failure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        FormFixture fx;
        fx.start(library());
        fx.editMode(true);
        fx.click("s1");
        fx.ui.type(Memo::Codigo, "typed by user");
        fx.ui.type(Memo::Notas, "notes typed");
        {
            auto held = failure.cause(fx);
            const std::string before = texts(fx.rows());
            fx.editMode(false);
            ASSERT_EQ(fx.ui.errors.size(), 1u);
            EXPECT_TRUE(fx.ui.errors[0].ends_with(failure.error)) << fx.ui.errors[0];
            expectEditModeOnWithTextPending(fx);

            // Every later save request tries again: a click elsewhere fails
            // the same way and keeps the snippet shown, the box unticked
            // again fails again, and nothing was written meanwhile.
            fx.click("s2");
            ASSERT_EQ(fx.ui.errors.size(), 2u);
            EXPECT_TRUE(fx.ui.errors[1].ends_with(failure.error)) << fx.ui.errors[1];
            expectEditModeOnWithTextPending(fx);
            fx.editMode(false);
            ASSERT_EQ(fx.ui.errors.size(), 3u);
            expectEditModeOnWithTextPending(fx);
            EXPECT_EQ(texts(fx.rows()), before);
        }
        if (!failure.passes) continue;
        // Once the failure has passed, leaving edit mode saves and goes off.
        fx.editMode(false);
        EXPECT_EQ(fx.ui.errors.size(), 3u);
        EXPECT_FALSE(fx.ui.isChecked(CheckBox::EditMode));
        EXPECT_TRUE(fx.ui.memoReadOnly(Memo::Codigo));
        EXPECT_EQ(fx.rows()[1].codigo, "typed by user");
        EXPECT_EQ(fx.rows()[1].notas, "notes typed");
    }
}

// The close asks the same save: a failure keeps the window open, in edit mode.
TEST(LeaveEditMode, AFailedSaveOnCloseKeepsTheWindowOpen) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "typed by user");
    {
        WriteLock lock(fx.db());
        ASSERT_TRUE(lock.held());
        bool closes = true;
        EXPECT_FALSE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
    }
    EXPECT_TRUE(fx.ui.isChecked(CheckBox::EditMode));
    EXPECT_TRUE(fx.f().Alterado);
    bool closes = false;
    ASSERT_TRUE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
    EXPECT_TRUE(closes);
    EXPECT_EQ(fx.rows()[1].codigo, "typed by user");
}

}  // namespace
}  // namespace korvana::testing
