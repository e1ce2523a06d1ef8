#include "tree/Tree.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace korvana {

void NodeDelete::operator()(Node* node) const noexcept {
    // A subtree nested a million deep would recurse a million times through
    // the children's destructors: the nodes are destroyed one by one from a
    // list threaded through their parent links instead, which needs no memory.
    node->parent = nullptr;
    for (Node* pending = node; pending;) {
        Node* n = pending;
        pending = n->parent;
        for (NodePtr& child : n->children) {
            Node* c = child.release();
            c->parent = pending;
            pending = c;
        }
        n->children.clear();  // released: destroys nothing
        if (n->inBlocks)
            n->~Node();  // the storage is the tree's
        else
            delete n;
    }
}

Node* Tree::NodeBlocks::makeInNewBlock() {
    // Blocks grow with the tree, from a few nodes for a small library.
    const std::size_t capacity = blocks_.empty() ? 64 : std::min<std::size_t>(blocks_.back().capacity * 2, 8192);
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(Block{std::allocator<Node>().allocate(capacity), capacity});
    used_ = 0;
    Node* node = new (blocks_.back().nodes + used_) Node();
    ++used_;
    node->inBlocks = true;
    return node;
}

void Tree::NodeBlocks::release() {
    for (const Block& b : blocks_) std::allocator<Node>().deallocate(b.nodes, b.capacity);
    blocks_.clear();
    used_ = 0;
}

Tree::Tree() = default;
Tree::~Tree() {
    // Every node, those in the blocks included, before the blocks.
    root_.children.clear();
}

void Tree::renumber(Node* parent, int from) {
    auto& kids = parent->children;
    for (int r = from; r < static_cast<int>(kids.size()); ++r) kids[r]->row = r;
}

void Tree::clear() {
    if (observer_ && !bulk_) observer_->beginReset();
    deferred_.clear();
    root_.children.clear();
    nodeBlocks_.release();
    root_.childrenInOrder = true;
    root_.sortPending = false;
    categoriesById_.clear();
    byRecord_.clear();
    indexedNodes_ = 0;
    recordsExpected_ = 0;
    recordIndexStale_ = false;
    pendingRecords_.clear();
    count_ = 0;
    selected_ = nullptr;
    if (observer_ && !bulk_) observer_->endReset();
}

void Tree::beginBulk() {
    if (bulk_) return;
    bulk_ = true;
    if (observer_) observer_->beginReset();
}

void Tree::endBulk() {
    if (!bulk_) return;
    settleDeferredShared();
    placePendingRecords();
    bulk_ = false;
    if (observer_) observer_->endReset();
}

Node* Tree::add(Node* parent, std::string text) {
    Node* p = parentOrRoot(parent);
    // A batch makes every node of the library: from blocks, not one by one.
    NodePtr node(bulk_ ? nodeBlocks_.make() : new Node());
    node->text = std::move(text);
    node->parent = parent;
    node->row = static_cast<int>(p->children.size());
    Node* raw = node.get();
    if (observer_ && !bulk_) observer_->beginInsert(parent, raw->row);
    p->children.push_back(std::move(node));
    ++count_;
    if (observer_ && !bulk_) observer_->endInsert();
    return raw;
}

Node* Tree::addWithData(Node* parent, std::string&& text, const TDadosNo& data, int image, int selected) {
    if (!bulk_) {
        Node* node = add(parent, std::move(text));
        attachData(node, data);
        setImages(node, image, selected);
        return node;
    }
    // In a batch nobody is told of each step and the list is only marked
    // for its sort: the three steps come down to filling the node.
    Node* p = parentOrRoot(parent);
    NodePtr owned(nodeBlocks_.make());
    Node* node = owned.get();
    node->text = std::move(text);
    node->parent = parent;
    node->row = static_cast<int>(p->children.size());
    node->data = data;
    node->hasData = true;
    node->imageIndex = image;
    node->selectedIndex = selected;
    p->children.push_back(std::move(owned));
    ++count_;
    if (data.EhCategoria) categoriesById_[data.ID].push_back(node);
    indexRecord(node);
    if (!p->sortPending) {
        p->sortPending = true;
        deferred_.push_back(p);
    }
    return node;
}

void Tree::attachData(Node* node, const TDadosNo& data) {
    if (node->hasData) unindexRecord(node);
    node->data = data;
    node->hasData = true;
    if (data.EhCategoria) categoriesById_[data.ID].push_back(node);
    indexRecord(node);
    reorderAfterAttach(node);
}

void Tree::reorderAfterAttach(Node* node) {
    Node* p = parentOrRoot(node->parent);
    auto& kids = p->children;
    if (bulk_) {
        // Inserting one by one would cost O(k) per node, O(k^2) for a list of
        // k siblings; one stable sort at the end gives the same order.
        if (!p->sortPending) {
            p->sortPending = true;
            deferred_.push_back(p);
        }
        return;
    }
    if (!p->childrenInOrder) {
        reorderAll(p);
        return;
    }
    // The others are in order: the node only has to find its place. Equal
    // names keep their order of insertion, as a stable sort would.
    int from = node->row;
    // Upper bound among the other siblings, searched as if the node were not there.
    int lo = 0, hi = static_cast<int>(kids.size()) - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        const Node& other = *kids[mid < from ? mid : mid + 1];
        if (ListaCompareNodes(*node, other) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    int to = lo;
    if (to == from) return;
    int destBefore = to > from ? to + 1 : to;
    if (observer_ && !bulk_) observer_->beginMove(node, node->parent, destBefore);
    NodePtr moving = std::move(kids[from]);
    kids.erase(kids.begin() + from);
    kids.insert(kids.begin() + to, std::move(moving));
    renumber(p, std::min(from, to));
    if (observer_ && !bulk_) observer_->endMove();
}

void Tree::setText(Node* node, std::string text) {
    if (node->text == text) return;
    node->text = std::move(text);
    if (observer_ && !bulk_) observer_->nodeChanged(node);
    Node* p = parentOrRoot(node->parent);
    if (p->childrenInOrder)
        reorderAfterAttach(node);
    else
        reorderAll(p);
}

void Tree::setImages(Node* node, int image, int selected) {
    if (node->imageIndex == image && node->selectedIndex == selected) return;
    node->imageIndex = image;
    node->selectedIndex = selected;
    if (observer_ && !bulk_) observer_->nodeChanged(node);
}

void Tree::unindex(Node* top) {
    // The categories leaving, by identifier: each identifier's list is then
    // filtered once, however many of its nodes go.
    std::unordered_map<std::int32_t, std::unordered_set<const Node*>> leaving;
    forEachInSubtree(top, [&](const Node* n) {
        --count_;
        unindexRecord(n);
        if (n->hasData && n->data.EhCategoria) leaving[n->data.ID].insert(n);
    });
    for (const auto& entry : leaving) {
        // Not a structured binding: clang 14 (the fuzz build) cannot capture one.
        const auto& nodes = entry.second;
        auto it = categoriesById_.find(entry.first);
        if (it == categoriesById_.end()) continue;
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Node* n) { return nodes.count(n) != 0; }), v.end());
        if (v.empty()) categoriesById_.erase(it);
    }
}

void Tree::remove(Node* node) {
    settleDeferred();  // no pending list may outlive its parent
    Node* p = parentOrRoot(node->parent);
    int row = node->row;
    bool selectionGoes = selected_ && contains(node, selected_);
    Node* next = nullptr;
    if (selectionGoes) {
        if (row + 1 < static_cast<int>(p->children.size()))
            next = p->children[row + 1].get();
        else if (row > 0)
            next = p->children[row - 1].get();
        else
            next = node->parent;
    }
    if (selectionGoes) selected_ = nullptr;
    if (observer_ && !bulk_) observer_->beginRemove(node->parent, row);
    unindex(node);
    p->children.erase(p->children.begin() + row);
    renumber(p, row);
    if (observer_ && !bulk_) observer_->endRemove();
    if (selectionGoes) {
        if (next) {
            select(next);
        } else if (observer_) {
            observer_->selectionChanged(nullptr);
        }
    }
}

void Tree::moveTo(Node* node, Node* target, AttachMode mode) {
    settleDeferred();
    if (node == target || contains(node, target)) return;
    Node* newParent = mode == AttachMode::AddChild ? target : target->parent;
    Node* np = parentOrRoot(newParent);
    Node* op = parentOrRoot(node->parent);
    int destBefore = mode == AttachMode::AddChild ? static_cast<int>(np->children.size()) : target->row;
    int from = node->row;
    bool stays = op == np && (destBefore == from || destBefore == from + 1);
    if (!stays) {
        if (observer_ && !bulk_) observer_->beginMove(node, newParent, destBefore);
        NodePtr moving = std::move(op->children[from]);
        op->children.erase(op->children.begin() + from);
        renumber(op, from);
        int to = destBefore - (op == np && from < destBefore ? 1 : 0);
        moving->parent = newParent;
        np->children.insert(np->children.begin() + to, std::move(moving));
        renumber(np, std::min(to, op == np ? from : to));
        np->childrenInOrder = false;
        if (observer_ && !bulk_) observer_->endMove();
    }
    if (newParent && observer_ && !bulk_) observer_->expandRequested(newParent);
}

void Tree::select(Node* node) {
    if (node == selected_) {
        if (node && observer_) observer_->revealRequested(node);
        return;
    }
    selected_ = node;
    if (observer_) {
        observer_->selectionChanged(node);
        if (node) observer_->revealRequested(node);
    }
    if (onChange_) onChange_();
}

}  // namespace korvana
