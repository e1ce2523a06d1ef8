#include "picking/PickTree.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "text/Text.h"

namespace korvana::picking {

namespace {

bool isAscii(std::string_view s) {
    unsigned char any = 0;
    for (unsigned char c : s) any |= c;
    return any < 0x80;
}

// A name as the window shows it: UTF-8 as it is, other bytes as Windows-1252.
std::string_view shownName(const std::string& stored, std::string& decoded) {
    if (isAscii(stored) || isUtf8(stored)) return stored;
    decoded = cp1252ToUtf8(stored);
    return decoded;
}

// One top-level node's subtree, in the tree's order, with an explicit stack.
void walkSubtree(Node* top, PickIndex& index, std::vector<Node*>& nodes) {
    std::string path, decoded;
    // Each open node, the next child to visit, and where its level begins in path.
    struct Level {
        Node* node;
        std::size_t next;
        std::size_t pathStart;
    };
    std::vector<Level> stack;
    auto visit = [&](Node* n) {
        if (n->hasData && !n->data.EhCategoria) {
            index.add(path, shownName(n->text, decoded));
            nodes.push_back(n);
        }
        if (n->children.empty()) return;
        stack.push_back(Level{n, 0, path.size()});
        if (!path.empty()) path += '/';
        path += shownName(n->text, decoded);
    };
    visit(top);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.node->children.size()) {
            path.resize(level.pathStart);
            stack.pop_back();
            continue;
        }
        visit(level.node->children[level.next++].get());
    }
}

}  // namespace

void addTreeSnippets(Tree& tree, PickIndex& index, std::vector<Node*>& nodes) {
    Node* first = tree.firstTopLevel();
    if (!first) return;
    tree.nextInOrder(first);  // sorts any list a batch left unsorted: read-only from here
    const std::vector<NodePtr>& tops = tree.root()->children;
    const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    if (tops.size() < 2 || tree.count() < 20000 || cores == 1) {
        index.reserve(std::size_t(tree.count()));
        nodes.reserve(std::size_t(tree.count()));
        for (const NodePtr& top : tops) walkSubtree(top.get(), index, nodes);
        index.finish();
        return;
    }
    // A large tree: its top-level subtrees on several threads, joined in order.
    struct Part {
        PickIndex index;
        std::vector<Node*> nodes;
    };
    std::vector<Part> parts(tops.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < tops.size();) {
            walkSubtree(tops[i].get(), parts[i].index, parts[i].nodes);
            parts[i].index.finish();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < cores; ++t) pool.emplace_back(work);
    work();
    for (std::thread& th : pool) th.join();
    std::size_t total = 0;
    for (const Part& p : parts) total += p.nodes.size();
    nodes.reserve(nodes.size() + total);
    index.reserve(index.size() + total);
    for (Part& p : parts) {
        index.append(std::move(p.index));
        nodes.insert(nodes.end(), p.nodes.begin(), p.nodes.end());
    }
}

}  // namespace korvana::picking
