// Search and find-next at the level of the form: the state it keeps, what it
// matches, and how it talks to the user.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "support/FormFixture.h"

namespace korvana::testing {
namespace {

// Eight nodes in absolute order:
//   0 Alpha, 1 one, 2 two, 3 Sub, 4 three, 5 Beta Needle, 6 five, 7 four
// "needle" is in the code of "two" (index 2) and the name of "Beta Needle"
// (index 5); "three" and "four" hold it only in their notes, "five" holds it
// split by a blank.
std::vector<Row> eightNodes() {
    return {
        category(1, 0, "Alpha"),
        category(2, 0, "Beta Needle"),
        category(3, 1, "Sub"),
        snippet(1, "one", std::string("nothing here")),
        snippet(1, "two", std::string("x NeEdLe y")),
        snippet(3, "three", std::string("plain"), std::string("needle in notes")),
        snippet(2, "four", std::string("zzz"), std::string("needle")),
        snippet(2, "five", std::string("nee dle")),
    };
}

struct SearchState {
    int pos;
    std::string text;
    bool findNext;
    bool operator==(const SearchState&) const = default;
};

void PrintTo(const SearchState& s, std::ostream* os) {
    *os << "{pos " << s.pos << ", text \"" << s.text << "\", findNext " << s.findNext << "}";
}

const SearchState kIdle{-1, "", false};

// Drives one form through the search commands.
struct Searcher {
    FormFixture fx;

    SearchState state() { return {fx.f().PosicaoBusca, fx.f().TextoBusca, fx.ui.findNextEnabled()}; }
    int selectedIndex() { return fx.f().Lista.absoluteIndex(fx.f().Lista.selected()); }
    std::string selectedText() {
        Node* n = fx.f().Lista.selected();
        return n ? n->text : "<none>";
    }
    void newSearch(const std::optional<std::string>& typed) {
        if (typed) fx.ui.inputAnswers.push_back(*typed);
        fx.run([&] { fx.f().ProcurarClick(Sender::Procurar); });
    }
    void findNext() {
        fx.run([&] { fx.f().ProcurarClick(Sender::ProcurarProx); });
    }
    void f3(const std::optional<std::string>& typed = std::nullopt) {
        if (typed) fx.ui.inputAnswers.push_back(*typed);
        fx.run([&] { fx.f().Procurarprximo1Click(); });
    }
};

struct SearchFixture : ::testing::Test, Searcher {};

TEST_F(SearchFixture, StartsIdle) {
    fx.start(eightNodes());
    EXPECT_EQ(state(), kIdle);
}

TEST_F(SearchFixture, NewSearchAsksOnceAndSelectsTheMatchAsCurrentItem) {
    fx.start(eightNodes());
    newSearch("NEEDLE");

    ASSERT_EQ(fx.ui.prompts.size(), 1u);
    EXPECT_EQ(fx.ui.prompts[0].caption, "Pesquisa");
    EXPECT_EQ(fx.ui.prompts[0].prompt, "Digite o texto a ser procurado:");
    EXPECT_EQ(selectedText(), "two");
    EXPECT_EQ(state(), (SearchState{3, "needle", true}));
    // The selection handler ran: the match is the current item and is shown.
    EXPECT_EQ(fx.f().RegistroAtual, 5);
    EXPECT_FALSE(fx.f().CategoriaAtual);
    EXPECT_EQ(fx.ui.memo[0], "x NeEdLe y");
    EXPECT_EQ(fx.ui.beeps, 0);
    EXPECT_TRUE(fx.ui.messages.empty());
}

TEST_F(SearchFixture, MatchesAtTwoAndFiveThenEndReturnsToIdle) {
    fx.start(eightNodes());
    newSearch("needle");
    EXPECT_EQ(selectedIndex(), 2);
    EXPECT_EQ(state(), (SearchState{3, "needle", true}));

    findNext();
    EXPECT_EQ(selectedIndex(), 5);
    EXPECT_EQ(selectedText(), "Beta Needle");
    EXPECT_EQ(state(), (SearchState{6, "needle", true}));
    EXPECT_EQ(fx.ui.beeps, 0);

    // Nodes 6 and 7 hold the term only split or in their notes.
    findNext();
    EXPECT_EQ(selectedIndex(), 5);
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(fx.ui.beeps, 1);
    // Find-next never asks for a text.
    EXPECT_EQ(fx.ui.prompts.size(), 1u);
}

TEST_F(SearchFixture, NewSearchWithoutMatchBeepsAndStaysIdle) {
    fx.start(eightNodes());
    Node* before = fx.f().Lista.selected();
    newSearch("absent");
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(fx.ui.beeps, 1);
    EXPECT_EQ(fx.f().Lista.selected(), before);
}

TEST_F(SearchFixture, NoUsableInputFromIdleEndsSilently) {
    // nullopt: the box is cancelled (the fake answers the empty text).
    for (const std::optional<std::string>& typed :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("-")}) {
        SCOPED_TRACE(typed ? "\"" + *typed + "\"" : "cancel");
        Searcher t;
        t.fx.start(eightNodes());
        Node* before = t.fx.f().Lista.selected();
        t.newSearch(typed);
        EXPECT_EQ(t.fx.ui.prompts.size(), 1u);
        EXPECT_EQ(t.state(), kIdle);
        EXPECT_EQ(t.fx.ui.beeps, 0);
        EXPECT_TRUE(t.fx.ui.messages.empty());
        EXPECT_EQ(t.fx.f().Lista.selected(), before);
    }
}

TEST_F(SearchFixture, NoUsableInputWhileActiveAbandonsTheSearch) {
    for (const std::optional<std::string>& typed :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("-")}) {
        SCOPED_TRACE(typed ? "\"" + *typed + "\"" : "cancel");
        Searcher t;
        t.fx.start(eightNodes());
        t.newSearch("needle");
        ASSERT_EQ(t.selectedIndex(), 2);

        t.newSearch(typed);
        // Abandoned: nothing to continue, but the button still says otherwise.
        EXPECT_EQ(t.state(), (SearchState{-1, "needle", true}));
        EXPECT_EQ(t.fx.ui.beeps, 0);
        EXPECT_EQ(t.selectedIndex(), 2);

        // Pressing it scans with the empty term and finds nothing.
        t.findNext();
        EXPECT_EQ(t.state(), kIdle);
        EXPECT_EQ(t.fx.ui.beeps, 1);
        EXPECT_EQ(t.fx.ui.prompts.size(), 2u);
        EXPECT_EQ(t.selectedIndex(), 2);
    }
}

TEST_F(SearchFixture, AbandonedThenNewSearchStartsFromTheTop) {
    fx.start(eightNodes());
    newSearch("needle");
    findNext();
    ASSERT_EQ(selectedIndex(), 5);
    newSearch(std::nullopt);
    ASSERT_EQ(state().pos, -1);

    newSearch("TWO");
    EXPECT_EQ(selectedIndex(), 2);
    EXPECT_EQ(state(), (SearchState{3, "two", true}));
}

TEST_F(SearchFixture, NewSearchWhileActiveStartsAgainFromTheTop) {
    fx.start(eightNodes());
    newSearch("needle");
    findNext();
    ASSERT_EQ(state().pos, 6);

    // "one" (index 1) lies before the stored position.
    newSearch("one");
    EXPECT_EQ(selectedIndex(), 1);
    EXPECT_EQ(state(), (SearchState{2, "one", true}));
    EXPECT_EQ(fx.ui.prompts.size(), 2u);
}

TEST_F(SearchFixture, FindNextAfterMatchOnLastNodeBeepsWithoutExamining) {
    fx.start(eightNodes());
    newSearch("four");  // index 7, the last node
    ASSERT_EQ(selectedIndex(), 7);
    ASSERT_EQ(state(), (SearchState{8, "four", true}));

    findNext();
    // The search is over in effect, but position and text are kept.
    EXPECT_EQ(state(), (SearchState{8, "four", false}));
    EXPECT_EQ(fx.ui.beeps, 1);
    EXPECT_EQ(selectedIndex(), 7);
}

TEST_F(SearchFixture, FindNextAfterMatchOnNodeBeforeLastExaminesTheLast) {
    std::vector<Row> rows = eightNodes();
    rows[6].codigo = "the word FIVE too";  // "four", index 7
    fx.start(rows);
    newSearch("five");
    ASSERT_EQ(selectedIndex(), 6);

    findNext();
    EXPECT_EQ(selectedIndex(), 7);
    EXPECT_EQ(state(), (SearchState{8, "five", true}));
    EXPECT_EQ(fx.ui.beeps, 0);
}

TEST_F(SearchFixture, F3ContinuesWhenItCanAndStartsANewSearchOtherwise) {
    fx.start(eightNodes());
    f3("needle");
    ASSERT_EQ(fx.ui.prompts.size(), 1u);
    EXPECT_EQ(selectedIndex(), 2);

    f3();
    EXPECT_EQ(fx.ui.prompts.size(), 1u);
    EXPECT_EQ(selectedIndex(), 5);

    f3();
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(fx.ui.beeps, 1);

    // Disabled again: F3 asks for a new text.
    f3("needle");
    EXPECT_EQ(fx.ui.prompts.size(), 2u);
    EXPECT_EQ(selectedIndex(), 2);
}

TEST_F(SearchFixture, F3AfterTheEndWasReachedStartsANewSearchFromTheTop) {
    fx.start(eightNodes());
    newSearch("four");
    findNext();  // end reached: position kept, button disabled
    ASSERT_EQ(state(), (SearchState{8, "four", false}));

    f3("o");  // "one" is the first name or code holding an "o"
    EXPECT_EQ(fx.ui.prompts.size(), 2u);
    EXPECT_EQ(selectedText(), "one");
    EXPECT_EQ(state(), (SearchState{2, "o", true}));
}

TEST_F(SearchFixture, F3WhileAbandonedContinuesWithTheEmptyTerm) {
    fx.start(eightNodes());
    newSearch("needle");
    newSearch("-");
    f3();
    EXPECT_EQ(fx.ui.prompts.size(), 2u);
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(fx.ui.beeps, 1);
}

TEST_F(SearchFixture, EmptyTableShowsTheMessageAndChangesNothing) {
    fx.start(std::vector<Row>{});
    // Whatever the state, the empty table is answered first.
    fx.f().PosicaoBusca = 4;
    fx.f().TextoBusca = "kept";
    fx.ui.setFindNextEnabled(true);
    const SearchState before = state();

    fx.ui.inputAnswers.push_back("x");
    newSearch(std::nullopt);
    findNext();
    f3();
    fx.ui.setFindNextEnabled(false);
    f3();
    fx.ui.setFindNextEnabled(true);

    EXPECT_EQ(fx.ui.messages, std::vector<std::string>(4, "Não há nada a procurar."));
    EXPECT_TRUE(fx.ui.prompts.empty());
    EXPECT_EQ(fx.ui.beeps, 0);
    EXPECT_EQ(state(), before);
}

// One category "Q" and one snippet; does the term find the snippet?
struct TermCase {
    const char* what;
    std::string name, code, notes, term;
    bool found;
};

TEST(SearchTerms, FoldingTrimmingAndWhatIsSearched) {
    const std::vector<TermCase> cases = {
        {"capitals find mixed case in a name", "Hello World", "", "", "WORLD", true},
        {"small letters find capitals in the code", "x", "int MAIN(void)", "", "main", true},
        {"accented capital finds the same capital", "ÁGUA fria", "", "", "ÁGUA", true},
        {"accented capital is not folded", "água fria", "", "", "ÁGUA", false},
        {"accented small letter does not find the capital", "ÁGUA", "", "", "água", false},
        {"a folded capital next to an accented one", "xÉBy", "", "", "éb", false},
        {"blanks around the term are dropped", "needle", "", "", " \t needle  ", true},
        {"a dash with blanks is searched as a dash", "a-b", "", "", " - ", true},
        {"inner blanks stay", "needle", "", "", "nee dle", false},
        {"blanks only become empty and find nothing", "x", "   ", "", "   ", false},
        {"notes are not searched", "x", "", "needle", "needle", false},
        {"code across a line break", "x", "first\r\nSECOND", "", "second", true},
        {"emoji in a name", "smile 🙂 here", "", "", "🙂", true},
        {"CJK in the code", "x", "変数 = 1;", "", "変数", true},
        {"CJK not present", "x", "変数 = 1;", "", "漢字", false},
    };
    for (const TermCase& c : cases) {
        SCOPED_TRACE(c.what);
        FormFixture fx;
        fx.start(std::vector<Row>{category(1, 0, "Q"), snippet(1, c.name, c.code, c.notes)});
        fx.ui.inputAnswers.push_back(c.term);
        fx.run([&] { fx.f().ProcurarClick(Sender::Procurar); });
        if (c.found) {
            EXPECT_EQ(fx.f().Lista.selected()->text, c.name);
            EXPECT_EQ(fx.f().PosicaoBusca, 2);
            EXPECT_EQ(fx.ui.beeps, 0);
        } else {
            EXPECT_EQ(fx.f().Lista.selected()->text, "Q");
            EXPECT_EQ(fx.f().PosicaoBusca, -1);
            EXPECT_EQ(fx.ui.beeps, 1);
        }
        EXPECT_TRUE(fx.ui.errors.empty());
    }
}

TEST_F(SearchFixture, TheTermIsStoredNormalised) {
    fx.start(std::vector<Row>{category(1, 0, "Q"), snippet(1, "Ação X", std::string("")),
                              snippet(1, "ação x2", std::string(""))});
    newSearch("  AçãO X ");
    EXPECT_EQ(fx.f().TextoBusca, "ação x");
    EXPECT_EQ(selectedText(), "Ação X");
    findNext();
    EXPECT_EQ(selectedText(), "ação x2");
    EXPECT_EQ(fx.f().TextoBusca, "ação x");
}

TEST_F(SearchFixture, ANodeMatchingByNameAndCodeMatchesOnce) {
    fx.start(std::vector<Row>{category(1, 0, "Q"), snippet(1, "needle a", std::string("needle")),
                              snippet(1, "needle b", std::string("needle"))});
    newSearch("needle");
    EXPECT_EQ(selectedText(), "needle a");
    findNext();
    EXPECT_EQ(selectedText(), "needle b");
    // "needle b" is the last node: the end is reached.
    findNext();
    EXPECT_EQ(state(), (SearchState{3, "needle", false}));
    EXPECT_EQ(fx.ui.beeps, 1);
}

TEST_F(SearchFixture, CategoriesMatchByNameOnly) {
    // The category's own snippets hold the term in their code; the category
    // itself is passed over and its snippet is found.
    fx.start(std::vector<Row>{category(1, 0, "Box"), snippet(1, "inside", std::string("has TOKEN")),
                              category(2, 0, "Token shelf")});
    newSearch("token");
    EXPECT_EQ(selectedText(), "inside");
    findNext();
    EXPECT_EQ(selectedText(), "Token shelf");
    EXPECT_TRUE(fx.f().CategoriaAtual);
}

TEST_F(SearchFixture, CodeSavedDuringTheSessionIsSearched) {
    fx.start(eightNodes());
    fx.editMode(true);
    fx.click("one");
    fx.ui.type(Memo::Codigo, "a fresh Marker");
    fx.click("three");  // saves "one"

    newSearch("marker");
    EXPECT_EQ(selectedText(), "one");
}

TEST_F(SearchFixture, SelectingTheMatchSavesThePendingChangeOfTheItemLeft) {
    fx.start(eightNodes());
    fx.editMode(true);
    fx.click("three");
    fx.ui.type(Memo::Codigo, "typed, not saved");

    newSearch("needle");
    ASSERT_EQ(selectedText(), "two");
    EXPECT_EQ(fx.rows()[5].codigo, "typed, not saved");
}

TEST_F(SearchFixture, MatchOnTheSelectedNodeRunsNothingElse) {
    fx.start(eightNodes());
    fx.editMode(true);
    fx.click("two");
    fx.ui.type(Memo::Codigo, "pending");

    newSearch("two");
    EXPECT_EQ(selectedText(), "two");
    EXPECT_EQ(state(), (SearchState{3, "two", true}));
    // The selection did not change: no save, the edit is still pending.
    EXPECT_EQ(fx.rows()[4].codigo, "x NeEdLe y");
    EXPECT_TRUE(fx.f().Alterado);
    EXPECT_EQ(fx.ui.memo[0], "pending");
}

// Records what the tree asks the view to reveal.
struct RevealLog : TreeObserver {
    std::vector<std::string> revealed;
    void revealRequested(Node* n) override { revealed.push_back(n->text); }
};

TEST_F(SearchFixture, TheMatchIsRevealed) {
    fx.start(eightNodes());
    RevealLog log;
    fx.f().Lista.setObserver(&log);
    newSearch("three");  // inside Alpha / Sub
    fx.f().Lista.setObserver(nullptr);
    EXPECT_EQ(log.revealed, std::vector<std::string>{"three"});
}

TEST_F(SearchFixture, TableErrorDuringTheScanLeavesTheStateAsItWas) {
    fx.start(eightNodes());
    newSearch("needle");
    ASSERT_EQ(selectedIndex(), 2);

    // Another program takes the table away: every read now fails.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(fx.db().c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "ALTER TABLE snippets RENAME TO gone", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);

    findNext();
    EXPECT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(state(), (SearchState{3, "needle", true}));
    EXPECT_EQ(selectedIndex(), 2);
    EXPECT_EQ(fx.ui.beeps, 0);
}

TEST_F(SearchFixture, FindNextResumesAtTheStoredIndexAfterARemoval) {
    fx.start(eightNodes());
    newSearch("needle");
    ASSERT_EQ(selectedIndex(), 2);  // stored position 3

    fx.editMode(true);
    fx.click("one");
    fx.ui.confirmAnswers.push_back(true);
    fx.run([&] { fx.f().ApagarClick(); });
    ASSERT_EQ(fx.node("one"), nullptr);
    // Removing leaves the search state alone.
    EXPECT_EQ(state(), (SearchState{3, "needle", true}));

    // Now: 0 Alpha, 1 two, 2 Sub, 3 three, 4 Beta Needle, ...
    findNext();
    EXPECT_EQ(selectedText(), "Beta Needle");
    EXPECT_EQ(state(), (SearchState{5, "needle", true}));
}

TEST_F(SearchFixture, CodeIsReadFromEachNodesOwnRecordAfterRemovals) {
    fx.start(eightNodes());
    fx.editMode(true);
    // Records 2, 7 and 8 go: "two" moves from record 5 to record 4.
    fx.click("Beta Needle");
    fx.ui.confirmAnswers.push_back(true);
    fx.run([&] { fx.f().ApagarClick(); });
    ASSERT_EQ(fx.dump(), "Alpha(one,two,Sub(three))");

    newSearch("needle");
    EXPECT_EQ(selectedText(), "two");
    findNext();
    EXPECT_EQ(state(), kIdle);
}

TEST_F(SearchFixture, ScanFollowsTheTreeAsShownAfterAMove) {
    fx.start(eightNodes());
    fx.editMode(true);
    fx.click("two");
    // Into the indentation of "Alpha": top level, in front of it.
    fx.run([&] { fx.f().ListaDragDrop(true, HitZone::OnIndent, fx.node("Alpha")); });
    ASSERT_EQ(fx.dump(), "two,Alpha(one,Sub(three)),Beta Needle(five,four)");

    newSearch("needle");
    EXPECT_EQ(selectedIndex(), 0);
    EXPECT_EQ(state(), (SearchState{1, "needle", true}));
    findNext();
    EXPECT_EQ(selectedText(), "Beta Needle");
    EXPECT_EQ(state(), (SearchState{6, "needle", true}));
}

TEST_F(SearchFixture, FindNextResumesAtTheStoredIndexAfterAnAdd) {
    fx.start(eightNodes());
    newSearch("needle");
    ASSERT_EQ(selectedIndex(), 2);

    fx.editMode(true);
    fx.click("Alpha");
    fx.ui.inputAnswers.push_back("aaa");
    fx.run([&] { fx.f().AddPastaClick(Sender::AddSnippet); });
    ASSERT_EQ(fx.f().Lista.absoluteIndex(fx.node("aaa")), 1);
    fx.run([&] { fx.f().SpeedButton1Click(); });
    EXPECT_EQ(state(), (SearchState{3, "needle", true}));

    // "two" now stands at the stored index 3, so it is found again.
    findNext();
    EXPECT_EQ(selectedText(), "two");
    EXPECT_EQ(state(), (SearchState{4, "needle", true}));
}

}  // namespace
}  // namespace korvana::testing
