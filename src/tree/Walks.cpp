// Walks and order questions over the tree: absolute positions, which of two
// nodes comes first, the first category of an identifier, a node's path.
#include <unordered_map>
#include <vector>

#include "tree/Tree.h"

namespace korvana {

bool Tree::contains(const Node* top, const Node* n) {
    for (; n; n = n->parent)
        if (n == top) return true;
    return false;
}

Node* Tree::itemAt(int index) const {
    settleDeferred();
    if (index < 0 || index >= count_) return nullptr;
    Node* n = root_.children.empty() ? nullptr : root_.children.front().get();
    for (int i = 0; i < index && n; ++i) n = nextInOrder(n);
    return n;
}

int Tree::absoluteIndex(const Node* target) const {
    settleDeferred();
    int i = 0;
    for (Node* n = root_.children.empty() ? nullptr : root_.children.front().get(); n; n = nextInOrder(n), ++i)
        if (n == target) return i;
    return -1;
}

void Tree::forEach(const std::function<void(Node*)>& fn) {
    settleDeferred();
    for (Node* n = firstTopLevel(); n; n = nextInOrder(n)) fn(n);
}

int Tree::countSnippets(const Node* n) const {
    int total = 0;
    forEachInSubtree(n, [&](const Node* c) {
        if (c->hasData && !c->data.EhCategoria) ++total;
    });
    return total;
}

bool Tree::precedes(const Node* a, const Node* b) const {
    settleDeferred();
    if (a == b) return false;
    if (a->parent == b->parent) return a->row < b->row;
    // Up from both at once until one side meets a node the other passed:
    // the cost is the distance to their common ancestor, not their depth
    // (comparing whole paths made a rebuild quadratic on a deep tree whose
    // categories share identifiers). Each map gives, for a node passed, the
    // child the way up came from (nullptr: the node itself).
    const Node* const top = &root_;
    std::unordered_map<const Node*, const Node*> belowA{{a, nullptr}}, belowB{{b, nullptr}};
    // An ancestor comes first; else the order of the two children of the
    // common ancestor that lead to them.
    auto answer = [](const Node* childA, const Node* childB) {
        if (!childA) return true;
        if (!childB) return false;
        return childA->row < childB->row;
    };
    for (const Node *x = a, *y = b;;) {
        if (x != top) {
            const Node* up = x->parent ? x->parent : top;
            belowA.emplace(up, x);
            x = up;
            if (auto met = belowB.find(x); met != belowB.end()) return answer(belowA[x], met->second);
        }
        if (y != top) {
            const Node* up = y->parent ? y->parent : top;
            belowB.emplace(up, y);
            y = up;
            if (auto met = belowA.find(y); met != belowA.end()) return answer(met->second, belowB[y]);
        }
    }
}

Node* Tree::firstCategoryWithId(std::int32_t id) const {
    auto it = categoriesById_.find(id);
    if (it == categoriesById_.end() || it->second.empty()) return nullptr;
    const auto& v = it->second;
    Node* best = v.front();
    for (std::size_t k = 1; k < v.size(); ++k)
        if (precedes(v[k], best)) best = v[k];
    return best;
}

std::string pathOf(const Node* node, const std::function<std::string(std::string_view)>& shown) {
    std::vector<const Node*> chain;
    for (const Node* n = node; n; n = n->parent) chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += shown ? shown((*it)->text) : (*it)->text;
    }
    return path;
}

}  // namespace korvana
