// Renaming a node in place and moving a snippet by drag and drop, at the level
// of the form: the drop zone comes already worked out by the view.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/FormFixture.h"

namespace korvana::testing {
namespace {

// Records, in table order:
//   1 Docs (1)   2 Code (2)   3 Sub (3, in Code)
//   4 beta (in Code)   5 delta (in Code)   6 inner (in Sub)   7 readme (in Docs)
std::vector<Row> library() {
    // The first argument of a category is its own ID and the second its parent's, while a
    // snippet's first argument is the ID of the category it is filed under. Tests address a record
    // by its place in this list, so record n is expected[n - 1].
    return {
        category(1, 0, "Docs"),
        category(2, 0, "Code"),
        category(3, 2, "Sub"),
        snippet(2, "beta", std::string("B")),
        snippet(2, "delta", std::string("D")),
        snippet(3, "inner", std::string("I")),
        snippet(1, "readme", std::string("R"), std::string("read me")),
    };
}
// The tree as a refresh sorts it: by name within a list, with the snippets in front of the
// subcategories, which is why Sub comes behind delta.
const char* kLibraryTree = "Code(beta,delta,Sub(inner)),Docs(readme)";

// Null is printed without quotes and text within them, so an empty string ('') and a missing value
// (null) do not compare equal.
std::string show(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "null"; }
std::string show(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "null"; }
// Prints every column of every row, so that one comparison also shows a write to a column or
// record that should have been left alone.
std::string show(const std::vector<Row>& rows) {
    std::ostringstream out;
    for (const Row& r : rows)
        out << show(r.id) << " " << show(r.parentId) << " " << show(r.categoria) << " " << show(r.descricao) << " "
            << show(r.codigo) << " " << show(r.notas) << "\n";
    return out.str();
}

// Changes one record behind the form's back, so that a write of the value
// the form holds becomes visible.
void setRecordId(const std::string& db, int recordNumber, std::int64_t id) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h,
                                 "UPDATE snippets SET ID = ? WHERE rid = "
                                 "(SELECT rid FROM snippets ORDER BY rid LIMIT 1 OFFSET ?)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(st, 1, id);
    // Record numbers count from 1 in rid order and OFFSET counts from 0: record 5 skips four rows.
    // The rid itself is not used as the number, because removals leave gaps in it.
    sqlite3_bind_int(st, 2, recordNumber - 1);
    // EXPECT rather than ASSERT, so that the statement is still finalized and the connection
    // closed after a failure; an open statement could hold on to the file.
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(h);
}

void setRecordDescricao(const std::string& db, int recordNumber, const std::string& text) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h,
                                 "UPDATE snippets SET DESCRICAO = ? WHERE rid = "
                                 "(SELECT rid FROM snippets ORDER BY rid LIMIT 1 OFFSET ?)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // The length is given in bytes, and SQLITE_TRANSIENT makes SQLite take its own copy of the
    // text.
    sqlite3_bind_text(st, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, recordNumber - 1);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// Another program takes the table away: every read and write now fails.
void breakTable(const std::string& db) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // The rows cannot be read back under the old name afterwards, so the tests that call this
    // check only the tree, the node's data and the error count.
    ASSERT_EQ(sqlite3_exec(h, "ALTER TABLE snippets RENAME TO gone", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

// Every node below parent, depth first, from the children lists alone.
std::string shownOrder(const Node* parent) {
    // The parent's own text is left out and each child is followed by its whole subtree: for the
    // library this gives "Code;beta;delta;Sub;inner;Docs;readme;".
    std::string out;
    for (const auto& c : parent->children) out += c->text + ";" + shownOrder(c.get());
    return out;
}

// Records which nodes the tree asked the view to expand.
struct ExpandLog : TreeObserver {
    std::vector<std::string> expanded;
    void expandRequested(Node* n) override { expanded.push_back(n ? n->text : "<none>"); }
};

// A form on the standard library with edit mode on, and the user's actions as single calls. rename
// and drop act on the selected node, so a test clicks the node first.
struct Session {
    FormFixture fx;

    void start() {
        fx.start(library());
        fx.editMode(true);
    }
    // Confirms an in-place edit of the selected node's label.
    bool rename(const std::string& s) {
        // Stays false when the handler fails before it returns, so a false result means either a
        // refusal or an error; the beep and error counts tell them apart.
        bool accepted = false;
        fx.run([&] { accepted = fx.f().ListaEdited(fx.f().Lista.selected(), s); });
        return accepted;
    }
    void drop(HitZone zone, const std::string& target, bool sourceIsLista = true) {
        // An empty target stands for a drop at a point with no node. A name that is not in the
        // tree is a mistake in the test, and the assertion then leaves this function without
        // dropping anything.
        Node* t = target.empty() ? nullptr : fx.node(target);
        if (!target.empty()) {
            ASSERT_NE(t, nullptr) << target;
        }
        fx.run([&] { fx.f().ListaDragDrop(sourceIsLista, zone, t); });
    }
    void addSnippet(const std::string& name) {
        // Queued first, because the name is asked for during the click. The new snippet is filed
        // under the current item's category, so the selection decides where it goes.
        fx.ui.inputAnswers.push_back(name);
        fx.run([&] { fx.f().AddPastaClick(Sender::AddSnippet); });
    }
    void remove(const std::string& name) {
        fx.click(name);
        fx.ui.confirmAnswers.push_back(true);
        fx.run([&] { fx.f().ApagarClick(); });
        // Looks the node up by its label, so the name removed must be unique in the tree.
        ASSERT_EQ(fx.node(name), nullptr) << name;
    }
    void refresh() {
        fx.run([&] { fx.f().SpeedButton1Click(); });
    }
};

// ---- Rename ----------------------------------------------------------------

TEST(Rename, LabelsAreEditableOnlyInEditMode) {
    FormFixture fx;
    fx.start(library());
    EXPECT_TRUE(fx.ui.treeReadOnly);
    fx.editMode(true);
    EXPECT_FALSE(fx.ui.treeReadOnly);
    fx.editMode(false);
    EXPECT_TRUE(fx.ui.treeReadOnly);
}

TEST(Rename, CategoryWritesOnlyCategoriaAndKeepsItsChildren) {
    // Children are tied to a category by its ID and not by its name, so a rename has to change one
    // column of one record and leave the children's records alone.
    Session s;
    s.start();
    s.fx.click("Code");
    EXPECT_TRUE(s.rename("Zeta"));

    std::vector<Row> expected = library();
    expected[1].categoria = "Zeta";
    EXPECT_EQ(show(s.fx.rows()), show(expected));
    // Re-sorted among the top-level categories, still holding its children.
    EXPECT_EQ(s.fx.dump(), "Docs(readme),Zeta(beta,delta,Sub(inner))");
    EXPECT_EQ(s.fx.f().Lista.selected()->text, "Zeta");
    EXPECT_EQ(s.fx.ui.beeps, 0);

    // The refresh rebuilds from the table alone; the same tree again shows that the place given by
    // the rename is the sorted one.
    s.refresh();
    EXPECT_EQ(s.fx.dump(), "Docs(readme),Zeta(beta,delta,Sub(inner))");
}

TEST(Rename, SubcategoryWritesItsOwnRecord) {
    Session s;
    s.start();
    s.fx.click("Sub");
    EXPECT_TRUE(s.rename("Aardvark"));
    std::vector<Row> expected = library();
    expected[2].categoria = "Aardvark";
    EXPECT_EQ(show(s.fx.rows()), show(expected));
    // Still behind the snippets of its list.
    EXPECT_EQ(s.fx.dump(), "Code(beta,delta,Aardvark(inner)),Docs(readme)");
}

TEST(Rename, SnippetWritesOnlyDescricaoAndTakesItsSortedPlace) {
    // record is the 1-based number of the renamed snippet, and tree is the order expected straight
    // after the rename, without a refresh.
    struct Case {
        const char* from;
        const char* to;
        int record;
        const char* tree;
    };
    const std::vector<Case> cases = {
        {"beta", "zed", 4, "Code(delta,zed,Sub(inner)),Docs(readme)"},      // behind, still before Sub
        {"delta", "Alpha", 5, "Code(Alpha,beta,Sub(inner)),Docs(readme)"},  // A folds to a
        {"beta", "ÿ", 4, "Code(delta,ÿ,Sub(inner)),Docs(readme)"},
        {"readme", "READ ME 2", 7, "Code(beta,delta,Sub(inner)),Docs(READ ME 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        Session s;
        s.start();
        s.fx.click(c.from);
        EXPECT_TRUE(s.rename(c.to));
        std::vector<Row> expected = library();
        expected[c.record - 1].descricao = c.to;
        EXPECT_EQ(show(s.fx.rows()), show(expected));
        EXPECT_EQ(s.fx.dump(), c.tree);
        // The node moves within its list when it is sorted again, and the selection has to move
        // with it.
        EXPECT_EQ(s.fx.f().Lista.selected()->text, c.to);
        EXPECT_EQ(s.fx.ui.beeps, 0);
    }
}

TEST(Rename, EmptyNameAndDashForASnippetAreRefused) {
    struct Case {
        const char* node;
        const char* to;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"delta", "", false},
        {"delta", "-", false},
        {"Sub", "", false},
        // A category's record is told by its DESCRICAO, so "-" as its name is harmless.
        {"Sub", "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " -> '" + c.to + "'");
        Session s;
        s.start();
        s.fx.click(c.node);
        // The pointer is taken before the rename and read after it, so the test also relies on the
        // same node object staying in the tree.
        Node* n = s.fx.f().Lista.selected();
        EXPECT_EQ(s.rename(c.to), c.accepted);
        std::vector<Row> expected = library();
        if (c.accepted) {
            // Index 2 is Sub, the node of the only case that is accepted; another accepted case
            // would need its own record number here.
            expected[2].categoria = c.to;
            EXPECT_EQ(n->text, c.to);
            EXPECT_EQ(s.fx.ui.beeps, 0);
        } else {
            EXPECT_EQ(n->text, c.node);
            EXPECT_EQ(s.fx.dump(), kLibraryTree);
            // A refusal is told by one beep alone: no message appears, and neither the tree nor
            // the table changes.
            EXPECT_EQ(s.fx.ui.beeps, 1);
        }
        EXPECT_EQ(show(s.fx.rows()), show(expected));
        EXPECT_TRUE(s.fx.ui.messages.empty());
    }
}

TEST(Rename, SameTextIsAcceptedButNeverOverAnotherProgramsChange) {
    Session s;
    s.start();
    s.fx.click("delta");
    EXPECT_TRUE(s.rename("delta"));
    EXPECT_EQ(show(s.fx.rows()), show(library()));
    EXPECT_TRUE(s.fx.ui.errors.empty());
    // The name changed elsewhere since it was read: nothing is written.
    setRecordDescricao(s.fx.db(), 5, "changed elsewhere");
    // The form still holds "delta" as the name it read, while record 5 now says something else.
    // The write is refused with an error, even though the user typed no new name.
    s.rename("delta");
    EXPECT_EQ(*s.fx.rows()[4].descricao, "changed elsewhere");
    EXPECT_EQ(s.fx.ui.errors.size(), 1u);
}

TEST(Rename, WritesTheCurrentItemsRecordAfterEarlierRecordsWereRemoved) {
    Session s;
    s.start();
    s.remove("Docs");  // records 1 and 7
    s.remove("beta");  // record 4, now 3
    s.fx.click("delta");
    EXPECT_TRUE(s.rename("epsilon"));
    s.fx.click("Sub");
    EXPECT_TRUE(s.rename("Under"));

    // After Docs is gone the table holds Code, Sub, beta, delta, inner; after beta is gone delta
    // is record 3 and inner record 4. Renaming by the old number 5 would miss delta, so the nodes
    // have to be renumbered after each removal.
    std::vector<Row> all = library();
    all[4].descricao = "epsilon";
    all[2].categoria = "Under";
    EXPECT_EQ(show(s.fx.rows()), show(std::vector<Row>{all[1], all[2], all[4], all[5]}));
    s.refresh();
    EXPECT_EQ(s.fx.dump(), "Code(epsilon,Under(inner))");
}

TEST(Rename, TableErrorKeepsTheLabel) {
    Session s;
    s.start();
    s.fx.click("delta");
    breakTable(s.fx.db());
    // A rename writes the table before it changes the label, so a failed write leaves the tree as
    // it was. A drop works the other way round, as TableErrorAfterTheTreeMovedKeepsTheNodesId
    // shows.
    EXPECT_FALSE(s.fx.run([&] { s.fx.f().ListaEdited(s.fx.f().Lista.selected(), "omega"); }));
    EXPECT_EQ(s.fx.ui.errors.size(), 1u);
    EXPECT_EQ(s.fx.dump(), kLibraryTree);
}

// ---- Drag acceptance -------------------------------------------------------

TEST(Move, DragOverAcceptsOnlySnippetsOfTheTreeInEditMode) {
    struct Case {
        bool sourceIsLista;
        bool editMode;
        const char* selected;  // "" for no selection
        bool accept;
    };
    // With nothing selected the drag is still accepted in edit mode; it is the drop that then does
    // nothing, as RefusedDropsMoveAndWriteNothing checks.
    const std::vector<Case> cases = {
        {true, true, "readme", true}, {true, true, "", true},         {true, true, "Code", false},
        {true, true, "Sub", false},   {false, true, "readme", false}, {true, false, "readme", false},
        {true, false, "", false},     {false, false, "Code", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("source ") + (c.sourceIsLista ? "Lista" : "other") + ", edit " +
                     (c.editMode ? "on" : "off") + ", selected '" + c.selected + "'");
        FormFixture fx;
        fx.start(library());
        fx.editMode(c.editMode);
        if (*c.selected)
            fx.click(c.selected);
        else
            fx.f().Lista.select(nullptr);
        EXPECT_EQ(fx.f().ListaDragOver(c.sourceIsLista), c.accept);
        // Asking whether a drag is acceptable stays silent even when the answer is no; the beep
        // for a refusal belongs to the drop.
        EXPECT_EQ(fx.ui.beeps, 0);
    }
}

// ---- Drop ------------------------------------------------------------------

TEST(Move, DropZones) {
    // shown is the tree right after the drop and afterRefresh the one rebuilt from the table. They
    // can differ, because the drop puts the node at the target's place without sorting, and
    // storedId can name another category than the one it is shown in.
    struct Case {
        HitZone zone;
        const char* target;  // "" for no node at the point
        const char* shown;
        std::int64_t storedId;
        int beeps;
        const char* expanded;  // "" when no parent is expanded
        const char* afterRefresh;
    };
    const char* unchanged = kLibraryTree;
    // On a category the snippet becomes its last child; on a snippet it goes in front of it, in
    // the same category. On an indentation it goes in front of the target and takes the target's
    // ID: beside Sub it is shown in Code but stored with 3, so the refresh moves it into Sub. The
    // other zones change nothing, and only Below beeps.
    const std::vector<Case> cases = {
        {HitZone::OnItem, "Code", "Code(beta,delta,Sub(inner),readme),Docs", 2, 0, "Code",
         "Code(beta,delta,readme,Sub(inner)),Docs"},
        {HitZone::OnItem, "Sub", "Code(beta,delta,Sub(inner,readme)),Docs", 3, 0, "Sub",
         "Code(beta,delta,Sub(inner,readme)),Docs"},
        {HitZone::OnItem, "delta", "Code(beta,readme,delta,Sub(inner)),Docs", 2, 0, "Code",
         "Code(beta,delta,readme,Sub(inner)),Docs"},
        {HitZone::OnItem, "inner", "Code(beta,delta,Sub(readme,inner)),Docs", 3, 0, "Sub",
         "Code(beta,delta,Sub(inner,readme)),Docs"},
        {HitZone::OnIndent, "delta", "Code(beta,readme,delta,Sub(inner)),Docs", 2, 0, "Code",
         "Code(beta,delta,readme,Sub(inner)),Docs"},
        // A top-level category's indentation: shown beside it, filed inside it.
        {HitZone::OnIndent, "Code", "readme,Code(beta,delta,Sub(inner)),Docs", 2, 0, "",
         "Code(beta,delta,readme,Sub(inner)),Docs"},
        {HitZone::OnIndent, "Sub", "Code(beta,delta,readme,Sub(inner)),Docs", 3, 0, "Code",
         "Code(beta,delta,Sub(inner,readme)),Docs"},
        {HitZone::OnIndent, "Docs", "Code(beta,delta,Sub(inner)),readme,Docs", 1, 0, "", unchanged},
        {HitZone::Below, "", unchanged, 1, 1, "", unchanged},
        {HitZone::OnButton, "Code", unchanged, 1, 0, "", unchanged},
        {HitZone::OnRight, "Code", unchanged, 1, 0, "", unchanged},
        {HitZone::OnRight, "delta", unchanged, 1, 0, "", unchanged},
        {HitZone::Nowhere, "Code", unchanged, 1, 0, "", unchanged},
        {HitZone::Nowhere, "", unchanged, 1, 0, "", unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("zone ") + std::to_string(int(c.zone)) + " on '" + c.target + "'");
        Session s;
        s.start();
        s.fx.click("readme");
        Node* moved = s.fx.f().Lista.selected();
        ExpandLog log;
        // Set after the click, so that only what the drop expands is logged.
        s.fx.f().Lista.setObserver(&log);
        s.drop(c.zone, c.target);
        // Detached before the refresh, whose own requests are not wanted, and before log, which is
        // destroyed ahead of the session, goes out of scope.
        s.fx.f().Lista.setObserver(nullptr);

        EXPECT_EQ(s.fx.dump(), c.shown);
        std::vector<Row> expected = library();
        // readme is record 7, hence index 6. Only its ID may differ, whatever the zone.
        expected[6].id = c.storedId;
        EXPECT_EQ(show(s.fx.rows()), show(expected));
        EXPECT_EQ(s.fx.ui.beeps, c.beeps);
        EXPECT_TRUE(s.fx.ui.messages.empty());
        EXPECT_TRUE(s.fx.ui.errors.empty());
        EXPECT_EQ(log.expanded, *c.expanded ? std::vector<std::string>{c.expanded} : std::vector<std::string>{});
        // The selection and the current item stay with the moved snippet.
        EXPECT_EQ(s.fx.f().Lista.selected(), moved);
        // A move changes the record's ID column and not its place in the table, so the record
        // number is still 7.
        EXPECT_EQ(s.fx.f().RegistroAtual, 7);
        EXPECT_EQ(s.fx.ui.memo[0], "R");

        s.refresh();
        EXPECT_EQ(s.fx.dump(), c.afterRefresh);
    }
}

TEST(Move, WithinItsOwnList) {
    struct Case {
        const char* moved;
        int record;
        HitZone zone;
        const char* target;
        const char* shown;
        std::int64_t storedId;
        const char* afterRefresh;
    };
    // The target's place counts after the moved node has left: beta dropped on Code goes behind
    // Sub, as the last child. The refresh sorts it to the front again, since its stored ID is
    // still 2.
    const std::vector<Case> cases = {
        {"delta", 5, HitZone::OnItem, "beta", "Code(delta,beta,Sub(inner)),Docs(readme)", 2, kLibraryTree},
        {"beta", 4, HitZone::OnItem, "Code", "Code(delta,Sub(inner),beta),Docs(readme)", 2, kLibraryTree},
        {"delta", 5, HitZone::OnItem, "Code", "Code(beta,Sub(inner),delta),Docs(readme)", 2, kLibraryTree},
        // In front of Sub among Code's children, but filed under Sub.
        {"beta", 4, HitZone::OnIndent, "Sub", "Code(delta,beta,Sub(inner)),Docs(readme)", 3,
         "Code(delta,Sub(beta,inner)),Docs(readme)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.moved) + " onto " + c.target);
        Session s;
        s.start();
        s.fx.click(c.moved);
        s.drop(c.zone, c.target);
        EXPECT_EQ(s.fx.dump(), c.shown);
        // The walk in absolute order visits the nodes as they are shown.
        std::string walk;
        // The walk follows nextInOrder and shownOrder follows the children lists; the strings
        // differ if a move leaves the two out of step.
        for (Node* n = s.fx.f().Lista.firstTopLevel(); n; n = s.fx.f().Lista.nextInOrder(n)) walk += n->text + ";";
        EXPECT_EQ(walk, shownOrder(s.fx.f().Lista.root()));
        std::vector<Row> expected = library();
        expected[c.record - 1].id = c.storedId;
        EXPECT_EQ(show(s.fx.rows()), show(expected));
        s.refresh();
        EXPECT_EQ(s.fx.dump(), c.afterRefresh);
    }
}

// The stored ID equals the one already there, so the first drop cannot show that a write took
// place. The second part makes it visible by changing the record elsewhere.
TEST(Move, DropThatLeavesTheNodeInPlaceStillWritesTheTargetsId) {
    struct Case {
        const char* moved;
        int record;
        HitZone zone;
        const char* target;
        std::int64_t storedId;
    };
    const std::vector<Case> cases = {
        {"readme", 7, HitZone::OnItem, "readme", 1},
        {"readme", 7, HitZone::OnIndent, "readme", 1},
        {"beta", 4, HitZone::OnItem, "delta", 2},  // the snippet directly after it
        {"beta", 4, HitZone::OnIndent, "delta", 2},
        {"readme", 7, HitZone::OnItem, "Docs", 1},  // already the last child
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.moved) + " onto " + c.target);
        Session s;
        s.start();
        s.fx.click(c.moved);
        s.drop(c.zone, c.target);
        EXPECT_EQ(s.fx.dump(), kLibraryTree);
        std::vector<Row> expected = library();
        expected[c.record - 1].id = c.storedId;
        EXPECT_EQ(show(s.fx.rows()), show(expected));
        EXPECT_EQ(s.fx.ui.beeps, 0);
        EXPECT_TRUE(s.fx.ui.errors.empty());
        // Another program's change to the record is never overwritten.
        setRecordId(s.fx.db(), c.record, 99);
        s.drop(c.zone, c.target);
        // The form read the old ID and finds 99, so its write is refused with one error and 99
        // stays. With no write attempted there would be no error to count.
        expected[c.record - 1].id = 99;
        EXPECT_EQ(show(s.fx.rows()), show(expected));
        EXPECT_EQ(s.fx.ui.errors.size(), 1u);
    }
}

TEST(Move, RefusedDropsMoveAndWriteNothing) {
    struct Case {
        const char* what;
        bool editMode;
        bool sourceIsLista;
        const char* selected;  // "" for none
        int beeps;
    };
    // The beep counts show the order of the checks. Edit mode off beeps whatever the source or
    // selection, so it comes first; in edit mode another control's drag or an empty selection is
    // passed over silently, and a selected category beeps.
    const std::vector<Case> cases = {
        {"edit mode off", false, true, "readme", 1},
        {"edit mode off, another control's drag", false, false, "readme", 1},
        {"edit mode off, a category selected", false, true, "Sub", 1},
        {"another control's drag", true, false, "readme", 0},
        {"nothing selected", true, true, "", 0},
        {"a category selected", true, true, "Sub", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        s.start();
        if (*c.selected)
            s.fx.click(c.selected);
        else
            s.fx.f().Lista.select(nullptr);
        // Switched after the selection is made, so that each case starts from the same session in
        // edit mode.
        s.fx.editMode(c.editMode);
        s.drop(HitZone::OnItem, "Docs", c.sourceIsLista);
        EXPECT_EQ(s.fx.dump(), kLibraryTree);
        EXPECT_EQ(show(s.fx.rows()), show(library()));
        EXPECT_EQ(s.fx.ui.beeps, c.beeps);
        EXPECT_TRUE(s.fx.ui.messages.empty());
    }
}

TEST(Move, TableErrorAfterTheTreeMovedKeepsTheNodesId) {
    Session s;
    s.start();
    s.fx.click("readme");
    breakTable(s.fx.db());
    s.drop(HitZone::OnItem, "Code");
    EXPECT_EQ(s.fx.ui.errors.size(), 1u);
    // The tree changes before the table; the node still names its old category.
    EXPECT_EQ(s.fx.dump(), "Code(beta,delta,Sub(inner),readme),Docs");
    // The node's ID and IDAtual follow the table and not the place on screen: they take the new
    // category only once the write has succeeded. Here both stay at 1, although readme is shown
    // under Code.
    EXPECT_EQ(s.fx.node("readme")->data.ID, 1);
    EXPECT_EQ(s.fx.f().IDAtual, 1);
}

TEST(Move, MovedNodeStaysOutOfOrderUntilItsListIsReordered) {
    Session s;
    s.start();
    s.fx.click("readme");
    s.drop(HitZone::OnItem, "Code");
    ASSERT_EQ(s.fx.dump(), "Code(beta,delta,Sub(inner),readme),Docs");

    // Re-ordering another list leaves it alone.
    s.fx.click("Docs");
    s.addSnippet("notes");
    // Only the list of Docs was sorted by this add, so readme is still behind Sub in Code.
    EXPECT_EQ(s.fx.dump(), "Code(beta,delta,Sub(inner),readme),Docs(notes)");

    // An add into its own list puts every member in order.
    s.fx.click("Code");
    s.addSnippet("gamma");
    // Sorting the list brings readme in front of Sub along with gamma, since snippets come before
    // subcategories.
    EXPECT_EQ(s.fx.dump(), "Code(beta,delta,gamma,readme,Sub(inner)),Docs(notes)");
}

TEST(Move, RenameInItsListReordersTheMovedNode) {
    Session s;
    s.start();
    s.fx.click("readme");
    s.drop(HitZone::OnItem, "Code");
    // The same text re-sorts nothing, though it is written.
    s.fx.click("beta");
    // An accepted rename to the same text is no reason to sort, so readme keeps its place behind
    // Sub.
    EXPECT_TRUE(s.rename("beta"));
    EXPECT_EQ(s.fx.dump(), "Code(beta,delta,Sub(inner),readme),Docs");

    s.fx.click("delta");
    // A real change of name sorts the whole list and not just the renamed node: alpha goes to the
    // front, and readme moves in front of Sub.
    EXPECT_TRUE(s.rename("alpha"));
    EXPECT_EQ(s.fx.dump(), "Code(alpha,beta,readme,Sub(inner)),Docs");
}

TEST(Move, AddingBesideAMovedSnippetFilesUnderItsNewCategory) {
    Session s;
    s.start();
    s.fx.click("readme");
    s.drop(HitZone::OnItem, "Sub");
    ASSERT_EQ(s.fx.f().Lista.selected()->text, "readme");
    // The drop has to update the current ID as well as the node. With the old value 1, the snippet
    // added next would be filed under Docs.
    EXPECT_EQ(s.fx.f().IDAtual, 3);

    s.addSnippet("fresh");
    EXPECT_EQ(s.fx.dump(), "Code(beta,delta,Sub(fresh,inner,readme)),Docs");
    std::vector<Row> rows = s.fx.rows();
    ASSERT_EQ(rows.size(), 8u);
    // New records go to the end of the table, so the eighth row is the one just added, and its ID
    // is that of Sub.
    EXPECT_EQ(rows[7].id, 3);
    EXPECT_EQ(rows[7].descricao, "fresh");

    s.refresh();
    EXPECT_EQ(s.fx.dump(), "Code(beta,delta,Sub(fresh,inner,readme)),Docs");
}

TEST(Move, DropOnAMovedSnippetStoresItsNewCategory) {
    Session s;
    s.start();
    s.fx.click("readme");
    s.drop(HitZone::OnItem, "Sub");
    s.fx.click("beta");
    // beta takes its ID from the node readme, which has carried 3 since the first drop. A node
    // still holding 1 would send beta to Docs at the next refresh, away from where it is shown.
    s.drop(HitZone::OnItem, "readme");
    EXPECT_EQ(s.fx.dump(), "Code(delta,Sub(inner,beta,readme)),Docs");
    EXPECT_EQ(s.fx.rows()[3].id, 3);
    s.refresh();
    EXPECT_EQ(s.fx.dump(), "Code(delta,Sub(beta,inner,readme)),Docs");
}

TEST(Move, WritesTheCurrentItemsRecordAfterEarlierRecordsWereRemoved) {
    Session s;
    s.start();
    s.remove("beta");  // record 4: inner is now record 5
    s.fx.click("inner");
    s.drop(HitZone::OnItem, "Docs");
    std::vector<Row> all = library();
    // Without renumbering, inner would still name record 6, which is now readme. The write would
    // then go to the wrong record, and inner would be back in Sub after the refresh.
    all[5].id = 1;
    EXPECT_EQ(show(s.fx.rows()), show(std::vector<Row>{all[0], all[1], all[2], all[4], all[5], all[6]}));
    s.refresh();
    EXPECT_EQ(s.fx.dump(), "Code(delta,Sub),Docs(inner,readme)");
}

}  // namespace
}  // namespace korvana::testing
