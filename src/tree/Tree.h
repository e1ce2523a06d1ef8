// The category tree: our own node structure, kept in the order the window
// shows. It re-orders a sibling list only when asked to (a node's data is
// attached, a node's text changes), never by itself, and announces every
// change to an observer so a view can follow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvana {

// The record attached to every node.
struct TDadosNo {
    std::int32_t ID = 0;
    std::int32_t Registro = 0;  // record number of the node's record
    bool EhCategoria = false;
};

// Picture indexes of the image list.
enum : int { kImageFolder = 0, kImageSheet = 1, kImageSheetSelected = 2 };

struct Node;
// Destroys a node; a node the tree made in a batch lives in the tree's block
// storage, which is given back when the tree is cleared.
struct NodeDelete {
    void operator()(Node* node) const noexcept;
};
using NodePtr = std::unique_ptr<Node, NodeDelete>;

struct Node {
    std::string text;
    TDadosNo data;
    bool hasData = false;
    int imageIndex = 0;
    int selectedIndex = 0;
    Node* parent = nullptr;  // nullptr for top-level nodes
    int row = 0;             // position among its siblings
    std::vector<NodePtr> children;
    // False once a move has put a child out of order; an attach then sorts fully.
    bool childrenInOrder = true;
    // Data was attached to a child during a batch; the list is sorted when it ends.
    bool sortPending = false;
    // Made in a batch, in the tree's block storage.
    bool inBlocks = false;
};

// How MoveTo places a node relative to its target.
enum class AttachMode { AddChild, Insert };

class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    virtual void beginReset() {}
    virtual void endReset() {}
    virtual void beginInsert(Node* /*parent*/, int /*row*/) {}
    virtual void endInsert() {}
    virtual void beginRemove(Node* /*parent*/, int /*row*/) {}
    virtual void endRemove() {}
    // destRow counts in newParent's list before the node is taken out (as
    // QAbstractItemModel::beginMoveRows does); a move to where the node
    // already stands is never announced.
    virtual void beginMove(Node* /*node*/, Node* /*newParent*/, int /*destRow*/) {}
    virtual void endMove() {}
    // A sibling list is about to be / was re-ordered (permutation unknown to the view).
    virtual void beginReorder(Node* /*parent*/) {}
    virtual void endReorder(Node* /*parent*/) {}
    virtual void nodeChanged(Node* /*node*/) {}       // text or pictures
    virtual void selectionChanged(Node* /*node*/) {}  // nullptr: none
    virtual void expandRequested(Node* /*node*/) {}   // show the node's children
    virtual void revealRequested(Node* /*node*/) {}   // expand its ancestors
    virtual void repaintRequested() {}
};

// Sibling order: snippets before categories, names folded A-Z and compared
// as Windows-1252 bytes (a name that is not UTF-8 is read as Windows-1252,
// as it is shown). Returns <0, 0, >0 like the compare event.
int ListaCompareNodes(const Node& a, const Node& b);
int compareFoldedNames(const std::string& a, const std::string& b);
// Appends the name's sort key: comparing two keys as bytes orders the names
// as compareFoldedNames does.
void appendFoldedSortKey(const std::string& name, std::string& out);

class Tree {
public:
    Tree();
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    void setObserver(TreeObserver* o) { observer_ = o; }
    // The selection-change event; runs synchronously on every change.
    void setChangeHandler(std::function<void()> h) { onChange_ = std::move(h); }

    // Hidden root; its children are the top-level nodes.
    Node* root() { return &root_; }
    const Node* root() const { return &root_; }
    Node* parentOrRoot(Node* parent) { return parent ? parent : &root_; }
    int count() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Removes every node. The selection becomes none without a change event.
    void clear();
    // Batch mode for a rebuild: the observer sees one reset instead of each
    // step, and attaching data only marks the sibling list; each marked list
    // is sorted once (stably, so the order is the one attaching one by one
    // gives) when the batch ends or the order is first needed.
    void beginBulk();
    void endBulk();

    // A new last child (parent nullptr: last top-level node), without data.
    Node* add(Node* parent, std::string text);
    // add, attachData and setImages in one step (a batch's common case).
    Node* addWithData(Node* parent, std::string&& text, const TDadosNo& data, int image, int selected);
    // Attaches the node's data; re-orders the node's sibling list.
    void attachData(Node* node, const TDadosNo& data);
    // Changes a node's text; re-orders its siblings when the text differs.
    void setText(Node* node, std::string text);
    void setImages(Node* node, int image, int selected);
    // Removes the node and its subtree. When the selection was inside it, the
    // tree selects the next sibling, else the previous one, else the parent,
    // and the change event runs.
    void remove(Node* node);
    // Moves the node as the platform's MoveTo does; nothing is re-ordered.
    void moveTo(Node* node, Node* target, AttachMode mode);

    Node* selected() const { return selected_; }
    int selectionCount() const { return selected_ ? 1 : 0; }
    // Selects and reveals the node; runs the change event when it differs.
    void select(Node* node);

    Node* firstTopLevel() { return root_.children.empty() ? nullptr : root_.children.front().get(); }

    // Depth-first (absolute index) order.
    // Inline: a walk of the whole tree calls them once a node.
    Node* nextInOrder(Node* n) const {
        if (!deferred_.empty()) settleDeferred();
        if (!n->children.empty()) return n->children.front().get();
        return nextAfterSubtree(n);
    }
    // The next node in order outside n's subtree.
    Node* nextAfterSubtree(Node* n) const {
        if (!deferred_.empty()) settleDeferred();
        while (n) {
            const Node* p = n->parent ? n->parent : &root_;
            if (n->row + 1 < static_cast<int>(p->children.size())) return p->children[std::size_t(n->row + 1)].get();
            n = n->parent;
        }
        return nullptr;
    }
    Node* itemAt(int absoluteIndex) const;   // O(index)
    int absoluteIndex(const Node* n) const;  // O(count)
    void forEach(const std::function<void(Node*)>& fn);
    // The same walk with no call through std::function a node: fn(Node*)
    // must not add, remove or move nodes.
    template <class Fn>
    void forEachInOrder(Fn&& fn) {
        if (!deferred_.empty()) settleDeferred();
        std::vector<std::pair<const std::vector<NodePtr>*, std::size_t>> stack;
        stack.emplace_back(&root_.children, 0);
        while (!stack.empty()) {
            auto& [list, at] = stack.back();
            if (at == list->size()) {
                stack.pop_back();
                continue;
            }
            Node* n = (*list)[at++].get();
            fn(n);
            if (!n->children.empty()) stack.emplace_back(&n->children, 0);
        }
    }
    // Calls fn(node) for top (a node or the hidden root) and every node
    // below it, in absolute order, without recursion (a subtree may be nested
    // a million deep). Reads the rows as they stand: fn must not add, remove
    // or move nodes.
    template <class Fn>
    void forEachInSubtree(const Node* top, Fn&& fn) const {
        const Node* n = top;
        for (;;) {
            fn(n);
            if (!n->children.empty()) {
                n = n->children.front().get();
                continue;
            }
            // Up to the nearest ancestor inside the subtree with a next child.
            for (;;) {
                if (n == top) return;
                const Node* p = n->parent ? n->parent : &root_;
                if (std::size_t(n->row) + 1 < p->children.size()) {
                    n = p->children[std::size_t(n->row) + 1].get();
                    break;
                }
                n = p;
            }
        }
    }
    // Number of snippet nodes in the subtree of n, n included.
    int countSnippets(const Node* n) const;

    // The first node in absolute order whose data has this ID and is a
    // category. O(1) unless several categories share the identifier.
    Node* firstCategoryWithId(std::int32_t id) const;

    // Whether n is top or lies below it (false for a null n).
    static bool contains(const Node* top, const Node* n);

    // Whether a comes before b in absolute order.
    bool precedes(const Node* a, const Node* b) const;

    // Record numbers (RecordIndex.cpp). The tree keeps, for each record
    // number, the node whose data names it, so a removal touches the nodes
    // it concerns rather than walking a million of them.
    //
    // A table of this many records is about to be placed: numbers up to it
    // are indexed whatever order they come in.
    void expectRecords(int count);
    // The nodes naming one of `recordsSorted` (ascending), and `also`, that
    // no other of them holds: each leaves with its whole subtree.
    std::vector<Node*> outermostNaming(const std::vector<int>& recordsSorted, Node* also);
    // Records `deletedSorted` (ascending, each once) are gone from a table
    // of `oldCount` records: every node that stays names its record by its
    // new number. The nodes under `leaving` are about to be removed and keep
    // theirs.
    void renumberAfterDelete(const std::vector<int>& deletedSorted, int oldCount, const std::vector<Node*>& leaving);

private:
    void renumber(Node* parent, int from = 0);
    void reorderAfterAttach(Node* node);
    void reorderAll(Node* parent);
    void unindex(Node* n);        // drops n's subtree from the id index and counts
    void settleDeferred() const;  // sorts the lists a batch left unsorted
    void settleDeferredShared();  // the same on several threads, for a large batch
    void indexRecord(Node* n);
    void unindexRecord(const Node* n);
    void renumberThroughIndex(const std::vector<int>& deletedSorted);
    void placePendingRecords();
    // Whether every node is in byRecord_, each under its own number.
    bool recordIndexWhole();

    // A batch's nodes, made in blocks rather than one allocation each; their
    // addresses never change. Declared before root_ so the nodes go first.
    class NodeBlocks {
    public:
        NodeBlocks() = default;
        NodeBlocks(const NodeBlocks&) = delete;
        NodeBlocks& operator=(const NodeBlocks&) = delete;
        ~NodeBlocks() { release(); }
        Node* make() {
            if (blocks_.empty() || used_ == blocks_.back().capacity) return makeInNewBlock();
            Node* node = new (blocks_.back().nodes + used_) Node();
            ++used_;
            node->inBlocks = true;
            return node;
        }
        // Only once no node made here is alive.
        void release();

    private:
        Node* makeInNewBlock();
        struct Block {
            Node* nodes;
            std::size_t capacity;
        };
        std::vector<Block> blocks_;
        std::size_t used_ = 0;  // nodes made in the last block
    };

    NodeBlocks nodeBlocks_;
    Node root_;
    int count_ = 0;
    Node* selected_ = nullptr;
    bool bulk_ = false;
    TreeObserver* observer_ = nullptr;
    std::function<void()> onChange_;
    std::unordered_map<std::int32_t, std::vector<Node*>> categoriesById_;
    // byRecord_[r]: the node whose data names record r. A node whose number
    // another node already holds, or is out of reach, is left out, and the
    // removal then walks the tree instead. Stale after such a walk, until
    // the tree is cleared.
    std::vector<Node*> byRecord_;
    int indexedNodes_ = 0;
    int recordsExpected_ = 0;
    bool recordIndexStale_ = false;
    // What a batch attached, placed in the index when it ends.
    std::vector<std::pair<std::int32_t, Node*>> pendingRecords_;
    // Sibling lists (parents, or the root) with data attached during a batch
    // and not yet sorted. Sorting them changes no observable state but the
    // order it settles, so const readers may do it.
    mutable std::vector<Node*> deferred_;
};

// The names from the top-level node down to `node`, joined by "/", each as
// `shown` writes it (as it is when no `shown` is given). Walks up the
// parents, so a path a million deep costs no stack.
std::string pathOf(const Node* node, const std::function<std::string(std::string_view)>& shown = {});

}  // namespace korvana
