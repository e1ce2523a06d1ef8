// A tree nested a million deep is input like any other: building, counting,
// removing, clearing and destroying it walk without recursion, on the
// default 8 MiB stack, and so do the window's refresh, removal and close.
#include <gtest/gtest.h>

#include "support/DeepStack.h"
#include "support/FormFixture.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

constexpr int kDepth = 1'000'000;

// A chain of categories kDepth deep with a snippet at every 1000th level;
// in a batch (as the rebuild makes it) or node by node.
Node* buildChain(Tree& t, bool batch) {
    if (batch) t.beginBulk();
    Node* top = nullptr;
    Node* at = nullptr;
    for (int level = 1; level <= kDepth; ++level) {
        at = t.addWithData(at, "c", TDadosNo{level, level, true}, kImageFolder, kImageFolder);
        if (!top) top = at;
        if (level % 1000 == 0)
            t.addWithData(at, "s", TDadosNo{level, kDepth + level, false}, kImageSheet, kImageSheetSelected);
    }
    if (batch) t.endBulk();
    return top;
}

int depthOf(const Node* n) {
    int d = 0;
    for (; n; n = n->parent) ++d;
    return d;
}

}  // namespace

TEST(DeepTree, CountRemoveClearAndDestroyWalkWithoutRecursion) {
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "made in a batch" : "made node by node");
        onDefaultStack([&] {
            auto t = std::make_unique<Tree>();
            Node* top = buildChain(*t, batch);
            EXPECT_EQ(t->count(), kDepth + kDepth / 1000);
            EXPECT_EQ(t->countSnippets(top), kDepth / 1000);
            EXPECT_EQ(t->countSnippets(t->root()), kDepth / 1000);
            // The deepest node is found through the identifier index.
            EXPECT_EQ(depthOf(t->firstCategoryWithId(kDepth)), kDepth);
            // Removing a subtree halfway down, then the whole tree.
            Node* half = t->firstCategoryWithId(kDepth / 2 + 1);
            t->select(t->firstCategoryWithId(kDepth));
            t->remove(half);
            EXPECT_EQ(t->count(), kDepth / 2 + kDepth / 2000);
            // The selection goes to the removed node's sibling, the snippet before it.
            ASSERT_NE(t->selected(), nullptr);
            EXPECT_EQ(t->selected()->parent, t->firstCategoryWithId(kDepth / 2));
            EXPECT_FALSE(t->selected()->data.EhCategoria);
            EXPECT_EQ(t->firstCategoryWithId(kDepth), nullptr);
            EXPECT_EQ(t->countSnippets(top), kDepth / 2000);
            t->remove(top);
            EXPECT_TRUE(t->empty());
            EXPECT_EQ(t->firstCategoryWithId(1), nullptr);
            // Cleared, and destroyed while full.
            buildChain(*t, batch);
            t->clear();
            EXPECT_TRUE(t->empty());
            buildChain(*t, batch);
            t.reset();
        });
    }
}

// The window over a library whose categories nest a million deep: the
// start, a refresh, removing the top category and closing.
TEST(DeepTree, WindowRefreshesRemovesAndClosesAMillionDeep) {
    std::vector<Row> rows;
    rows.reserve(kDepth + 1);
    for (int level = 1; level <= kDepth; ++level) rows.push_back(category(level, level - 1, "c"));
    rows.push_back(snippet(kDepth, "fundo", "no fim"));
    FormFixture fx;
    onDefaultStack([&] {
        fx.start(rows);
        ASSERT_EQ(fx.f().Lista.count(), kDepth + 1);
        fx.run([&] { fx.f().SpeedButton1Click(); });
        ASSERT_EQ(fx.f().Lista.count(), kDepth + 1);
        EXPECT_TRUE(fx.ui.messages.empty());
        // The top category and everything below it goes.
        fx.editMode(true);
        fx.click(fx.f().Lista.firstTopLevel());
        fx.ui.confirmAnswers = {true};
        fx.run([&] { fx.f().ApagarClick(); });
        EXPECT_TRUE(fx.f().Lista.empty());
        EXPECT_EQ(fx.f().TotalSnippets, 0);
        EXPECT_TRUE(fx.rows().empty());
        // Closing a window that holds the whole tree.
        fx.run([&] { fx.f().SpeedButton1Click(); });
        writeTable(fx.dir.file("outro.db"), rows);
        fx.f().Table1.close();
        fx.f().Table1.setPath(fx.dir.file("outro.db"));
        fx.run([&] { fx.f().SpeedButton1Click(); });
        ASSERT_EQ(fx.f().Lista.count(), kDepth + 1);
        fx.run([&] { fx.f().FormCloseQuery(); });
        fx.form.reset();
    });
}

// Which of two nodes comes first, against their places in a walk of the
// whole tree, for every pair of a random tree (siblings, ancestors, cousins).
TEST(DeepTree, PrecedesAgreesWithTheAbsoluteOrder) {
    Tree t;
    std::vector<Node*> nodes;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int i = 0; i < 200; ++i) {
        Node* parent = nodes.empty() || next() % 5 == 0 ? nullptr : nodes[next() % nodes.size()];
        Node* n = t.add(parent, 'n' + std::to_string(next() % 50));
        t.attachData(n, TDadosNo{i, i + 1, next() % 3 != 0});
        nodes.push_back(n);
    }
    for (Node* a : nodes)
        for (Node* b : nodes)
            ASSERT_EQ(t.precedes(a, b), t.absoluteIndex(a) < t.absoluteIndex(b)) << a->text << " " << b->text;
}

// Categories a million deep whose identifiers are each shared by two
// siblings: the rebuild finds each parent's first node by its place among
// its siblings, not by comparing paths from the top.
TEST(DeepTree, WindowStartsOnADeepTreeOfSharedIdentifiers) {
    std::vector<Row> rows;
    rows.reserve(2 * kDepth);
    for (int level = 1; level <= kDepth; ++level) {
        rows.push_back(category(level, level - 1, "b"));
        rows.push_back(category(level, level - 1, "a"));
    }
    FormFixture fx;
    onDefaultStack([&] {
        fx.start(rows);
        ASSERT_EQ(fx.f().Lista.count(), 2 * kDepth);
        // Everything hangs under "a", the first of each pair in the tree.
        const Node* n = fx.f().Lista.firstTopLevel();
        for (int level = 1; level < kDepth; ++level) {
            ASSERT_EQ(n->text, "a");
            ASSERT_EQ(n->children.size(), 2u);
            n = n->children.front().get();
        }
        fx.form.reset();
    });
}
