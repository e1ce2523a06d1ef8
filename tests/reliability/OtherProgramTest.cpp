// Another program on the same file: its write lock makes a save wait a
// bounded time and fail with SQLite's message, losing nothing; its committed
// changes show after a refresh.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "support/FormFixture.h"
#include "support/OtherProgram.h"

namespace korvana::testing {
namespace {

// The whole table as text, so a difference shows in the failure message.
std::string tableText(const std::string& path) {
    std::string out;
    auto num = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("null"); };
    auto txt = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("null"); };
    for (const Row& r : readTable(path))
        out += num(r.id) + "|" + num(r.parentId) + "|" + txt(r.categoria) + "|" + txt(r.descricao) + "|" +
               txt(r.codigo) + "|" + txt(r.notas) + "\n";
    return out;
}

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one"), snippet(1, "s2", "two"), category(2, 0, "B")};
}

// A separate process that opens the file, takes the write lock with BEGIN
// EXCLUSIVE, and on release runs `then` (if any) before committing.
class OtherProgram {
public:
    OtherProgram(const std::string& path, const std::string& then = "") {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(toChild[1]);
            close(fromChild[0]);
            sqlite3* db = nullptr;
            char ok = 'L';
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                ok = 'F';
            if (write(fromChild[1], &ok, 1) != 1 || ok != 'L') _exit(2);
            char c;
            if (read(toChild[0], &c, 1) != 1) _exit(3);
            if (!then.empty() && sqlite3_exec(db, then.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(4);
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(5);
            sqlite3_close(db);
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        release_ = toChild[1];
        char c = 0;
        locked_ = read(fromChild[0], &c, 1) == 1 && c == 'L';
        close(fromChild[0]);
    }
    ~OtherProgram() {
        if (pid_ > 0) release();
    }
    bool locked() const { return locked_; }
    // Lets the other program finish; returns its exit status.
    int release() {
        char c = 'R';
        if (write(release_, &c, 1) != 1) kill(pid_, SIGKILL);
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

TEST(OtherProgram, ASaveAgainstItsWriteLockFailsKeepsTheTextAndGoesThroughOnceItIsGone) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "typed while locked");
    fx.ui.type(Memo::Notas, "notes too");
    const std::string before = tableText(fx.db());

    OtherProgram other(fx.db());
    ASSERT_TRUE(other.locked());
    // The save waits for the lock for a bounded time, then gives up with
    // SQLite's own words.
    EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(fx.ui.errors[0], "A biblioteca \"" + fx.db() +
                                   "\" está bloqueada por outro programa. Espere o outro programa terminar (ou "
                                   "feche-o) e tente de novo.\n\ndatabase is locked.");
    EXPECT_EQ(fx.ui.memo[0], "typed while locked");
    EXPECT_EQ(fx.ui.memo[1], "notes too");
    EXPECT_TRUE(fx.f().Alterado);
    ASSERT_EQ(other.release(), 0);
    EXPECT_EQ(tableText(fx.db()), before);

    ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    EXPECT_EQ(fx.rows()[1].codigo, "typed while locked");
    EXPECT_EQ(fx.rows()[1].notas, "notes too");
}

TEST(OtherProgram, TheSaveOnLeavingASnippetFailsAndIsRepeatedByTheNextOne) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s1");
    fx.ui.type(Memo::Codigo, "pending");
    {
        OtherProgram other(fx.db());
        ASSERT_TRUE(other.locked());
        // Selecting another node saves first; the save fails, so the handler
        // stops before the memos are refilled.
        fx.click("s2");
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_EQ(fx.ui.errors[0], "A biblioteca \"" + fx.db() +
                                       "\" está bloqueada por outro programa. Espere o outro programa terminar (ou "
                                       "feche-o) e tente de novo.\n\ndatabase is locked.");
        EXPECT_EQ(fx.ui.memo[0], "pending");
        EXPECT_EQ(fx.f().RegistroAtual, 2);
        EXPECT_TRUE(fx.f().Alterado);
    }
    // The next click saves into the snippet the text belongs to.
    fx.click("s2");
    EXPECT_TRUE(fx.ui.errors.size() == 1u);
    EXPECT_EQ(fx.rows()[1].codigo, "pending");
    EXPECT_EQ(fx.rows()[2].codigo, "two");
    EXPECT_EQ(fx.ui.memo[0], "two");
}

TEST(OtherProgram, ItsCommittedChangesAppearAfterRefresh) {
    FormFixture fx;
    fx.start(library());
    {
        OtherProgram other(fx.db(), "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO) "
                                    "VALUES (2, 0, '', 'from elsewhere', 'print(1)');"
                                    "UPDATE snippets SET CATEGORIA = 'A2' WHERE DESCRICAO = '-' AND ID = 1;"
                                    "UPDATE snippets SET CODIGO = 'changed' WHERE DESCRICAO = 's2';");
        ASSERT_TRUE(other.locked());
        ASSERT_EQ(other.release(), 0);
    }
    // Not seen until the refresh.
    EXPECT_EQ(fx.dump(), "A(s1,s2),B");
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_TRUE(fx.ui.errors.empty());
    EXPECT_EQ(fx.dump(), "A2(s1,s2),B(from elsewhere)");
    EXPECT_EQ(fx.f().TotalSnippets, 3);
    fx.click("s2");
    EXPECT_EQ(fx.ui.memo[0], "changed");
    fx.click("from elsewhere");
    EXPECT_EQ(fx.ui.memo[0], "print(1)");
}

TEST(OtherProgram, ARecordItDeletedIsNeverWrittenThroughAnotherRecord) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s2");
    fx.ui.type(Memo::Codigo, "for a record that is gone");
    {
        OtherProgram other(fx.db(), "DELETE FROM snippets WHERE DESCRICAO = 's2'");
        ASSERT_TRUE(other.locked());
        ASSERT_EQ(other.release(), 0);
    }
    const std::string before = tableText(fx.db());
    EXPECT_FALSE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }));
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(fx.ui.errors[0],
              "Este snippet foi apagado por outro programa desde que foi aberto. Seu texto não foi gravado; ele "
              "continua na tela.");
    EXPECT_EQ(tableText(fx.db()), before);
    EXPECT_EQ(fx.ui.memo[0], "for a record that is gone");
}

// A category removed in one window while another window (or program) had
// filed records under it: everything under the category as the file holds
// it at the delete goes, and nothing else.
struct AddedElsewhereCase {
    const char* name;
    std::string sql;         // run by the other window before the removal
    std::string leftInFile;  // DESCRICAO or CATEGORIA of the rows left, in table order
    friend void PrintTo(const AddedElsewhereCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kInsert = "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) VALUES ";

class RemovalAfterAnotherWindowAdded : public ::testing::TestWithParam<AddedElsewhereCase> {};

TEST_P(RemovalAfterAnotherWindowAdded, TakesWhatTheFileHoldsUnderTheCategory) {
    const AddedElsewhereCase& c = GetParam();
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    execOn(fx.db(), c.sql);
    fx.click("A");
    fx.ui.confirmAnswers = {true};
    ASSERT_TRUE(fx.run([&] { fx.f().ApagarClick(); }));
    EXPECT_TRUE(fx.ui.errors.empty());
    EXPECT_EQ(fx.dump(), "B");
    std::string left;
    for (const Row& r : fx.rows()) left += (r.descricao == "-" ? *r.categoria : *r.descricao) + ";";
    EXPECT_EQ(left, c.leftInFile);
    // No record the window cannot show is left behind.
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_TRUE(fx.ui.messages.empty()) << fx.ui.messages[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemovalAfterAnotherWindowAdded,
    ::testing::Values(
        AddedElsewhereCase{"a snippet", kInsert + "(1, 0, '', 'new', 'x', '')", "B;"},
        AddedElsewhereCase{"a subcategory with a snippet",
                           kInsert + "(7, 1, 'Sub', '-', '', '');" + kInsert + "(7, 0, '', 'deep', 'y', '')", "B;"},
        AddedElsewhereCase{"a snippet under the other category",
                           kInsert + "(2, 0, '', 'kept', 'z', '');" + kInsert + "(1, 0, '', 'gone', 'x', '')",
                           "B;kept;"}),
    [](const ::testing::TestParamInfo<AddedElsewhereCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Without another writer the removal works from what the window already
// knows, the rows it changed itself included: a snippet it moved out of the
// category stays, one it moved in goes.
TEST(RemovalFromMemory, FollowsTheWindowsOwnMoves) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "s1", "one"), snippet(1, "s2", "two"), category(2, 0, "B"),
              snippet(2, "b1", "bee"), category(3, 0, "C")});
    fx.editMode(true);
    fx.click("s1");
    ASSERT_TRUE(fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }));
    fx.click("b1");
    ASSERT_TRUE(fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("A")); }));
    ASSERT_EQ(fx.dump(), "A(s2,b1),B(s1),C");  // a drop does not re-sort
    fx.click("A");
    fx.ui.confirmAnswers = {true};
    ASSERT_TRUE(fx.run([&] { fx.f().ApagarClick(); }));
    EXPECT_EQ(fx.dump(), "B(s1),C");
    std::string left;
    for (const Row& r : fx.rows()) left += (r.descricao == "-" ? *r.categoria : *r.descricao) + ";";
    EXPECT_EQ(left, "s1;B;C;");
}

}  // namespace
}  // namespace korvana::testing
