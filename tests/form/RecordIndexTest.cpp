// After records are deleted: which nodes leave and what the others' record
// numbers become, against a plain walk of the tree, on random trees whose
// numbers the tree can index (each once) and on trees it cannot (a number
// shared by two nodes, a node without data), over two removals in a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tree/Tree.h"

using namespace korvana;

namespace {

enum class Numbers { EachOnce, OneShared, OneWithoutData };

struct Case {
    const char* name;
    Numbers numbers;
    bool batch;  // made as the rebuild makes it, numbers announced first
};

std::uint32_t seed = 1;
std::uint32_t next() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; }

// A random tree of `count` nodes; node i names record order[i], so the
// numbers come in any order, as categories and snippets are placed.
std::vector<Node*> build(Tree& t, int count, const Case& c) {
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[std::size_t(i)] = i + 1;
    for (int i = count - 1; i > 0; --i) std::swap(order[std::size_t(i)], order[next() % std::size_t(i + 1)]);
    if (c.numbers == Numbers::OneShared) order[1] = order[0];
    if (c.batch) {
        t.beginBulk();
        t.expectRecords(count);
    }
    std::vector<Node*> nodes;
    for (int i = 0; i < count; ++i) {
        Node* parent = nodes.empty() || next() % 4 == 0 ? nullptr : nodes[next() % nodes.size()];
        std::string name = "n";
        name += std::to_string(next() % 20);
        const TDadosNo data{i, order[std::size_t(i)], true};
        if (c.numbers == Numbers::OneWithoutData && i == count / 2) {
            nodes.push_back(t.add(parent, "n"));
        } else if (c.batch) {
            nodes.push_back(t.addWithData(parent, std::move(name), TDadosNo(data), kImageFolder, kImageFolder));
        } else {
            nodes.push_back(t.add(parent, name));
            t.attachData(nodes.back(), data);
        }
    }
    if (c.batch) t.endBulk();
    return nodes;
}

bool named(const Node* n, const Node* also, const std::set<int>& records) {
    return n == also || (n->hasData && records.count(n->data.Registro));
}

// What a walk of the whole tree says leaves.
std::set<Node*> outermostByWalk(Tree& t, const Node* also, const std::set<int>& records) {
    std::set<Node*> out;
    t.forEach([&](Node* n) {
        if (!named(n, also, records)) return;
        for (const Node* p = n->parent; p; p = p->parent)
            if (named(p, also, records)) return;
        out.insert(n);
    });
    return out;
}

}  // namespace

TEST(RecordIndex, RemovalsAgreeWithAWalkOfTheWholeTree) {
    const Case cases[] = {
        {"each number once, node by node", Numbers::EachOnce, false},
        {"each number once, in a batch", Numbers::EachOnce, true},
        {"a number shared by two nodes", Numbers::OneShared, true},
        {"a node without data", Numbers::OneWithoutData, false},
    };
    for (const Case& c : cases) {
        for (std::uint32_t run = 1; run <= 40; ++run) {
            seed = run;
            SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
            Tree t;
            const int count = 60 + int(next() % 200);
            std::vector<Node*> nodes = build(t, count, c);
            int records = count;
            for (int round = 0; round < 2; ++round) {
                // A node removed with some records of other nodes (strays).
                Node* also = nodes[next() % nodes.size()];
                std::set<int> doomed;
                for (int k = int(next() % 6); k > 0; --k) doomed.insert(1 + int(next() % std::uint32_t(records)));
                const std::set<Node*> expected = outermostByWalk(t, also, doomed);
                const std::vector<Node*> leaving =
                    t.outermostNaming(std::vector<int>(doomed.begin(), doomed.end()), also);
                ASSERT_EQ(std::set<Node*>(leaving.begin(), leaving.end()), expected);
                ASSERT_EQ(leaving.size(), expected.size());  // each once

                // Their subtrees' records go too, as the removal deletes them.
                std::set<const Node*> goes;
                for (Node* top : leaving)
                    t.forEachInSubtree(top, [&](const Node* n) {
                        goes.insert(n);
                        if (n->hasData) doomed.insert(n->data.Registro);
                    });
                std::map<const Node*, int> want;
                t.forEach([&](Node* n) {
                    if (goes.count(n) || !n->hasData) return;
                    const int r = n->data.Registro;
                    want[n] = r - int(std::distance(doomed.begin(), doomed.lower_bound(r)));
                });
                t.renumberAfterDelete(std::vector<int>(doomed.begin(), doomed.end()), records, leaving);
                for (Node* n : leaving) t.remove(n);
                records -= int(doomed.size());
                nodes.clear();
                t.forEach([&](Node* n) {
                    nodes.push_back(n);
                    if (n->hasData) {
                        EXPECT_EQ(n->data.Registro, want.at(n));
                    }
                });
                ASSERT_EQ(int(nodes.size()), t.count());
                if (nodes.empty() || records < 1) break;
            }
        }
    }
}

// Large enough for the numbers to be shared out among threads: every node
// that stays names its record's new number, the parts' edges included.
TEST(RecordIndex, ALargeTreeIsRenumberedInParts) {
    constexpr int kCategories = 1000, kEach = 700;
    Tree t;
    t.beginBulk();
    t.expectRecords(kCategories * (kEach + 1));
    int r = 0;
    std::vector<Node*> categories;
    for (int c = 0; c < kCategories; ++c) {
        Node* cat = t.addWithData(nullptr, "c", TDadosNo{c + 1, ++r, true}, kImageFolder, kImageFolder);
        categories.push_back(cat);
        for (int s = 0; s < kEach; ++s)
            t.addWithData(cat, "s", TDadosNo{c + 1, ++r, false}, kImageSheet, kImageSheetSelected);
    }
    t.endBulk();
    // One category early on, and a snippet here and there after it.
    Node* gone = categories[3];
    std::set<int> doomed;
    t.forEachInSubtree(gone, [&](const Node* n) { doomed.insert(n->data.Registro); });
    for (int k = 1; k < 40; ++k) doomed.insert(3000 + k * 17'000);
    const std::vector<int> sorted(doomed.begin(), doomed.end());
    const std::vector<Node*> leaving = t.outermostNaming(sorted, gone);
    ASSERT_EQ(leaving.size(), 1u + 39u);
    t.renumberAfterDelete(sorted, r, leaving);
    for (Node* n : leaving) t.remove(n);
    ASSERT_EQ(t.count(), r - int(sorted.size()));
    // Renumbered, the records are 1..count in the order they were made.
    int expected = 0;
    bool inOrder = true;
    t.forEach([&](Node* n) { inOrder = inOrder && n->data.Registro == ++expected; });
    EXPECT_TRUE(inOrder);
}
