// Which node names which record, and the record numbers after a delete.
// Record numbers are positions in the table, so a delete shifts every later
// one: with the index that is one pass over the later numbers, without it a
// walk of the whole tree.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tree/Parts.h"
#include "tree/Tree.h"

namespace korvana {

namespace {

// Visits the nodes under `top` in absolute order, from the child lists
// directly; where visit returns false, the node's subtree is skipped.
template <class Visit>
void walkSkipping(Node* top, Visit visit) {
    std::vector<std::pair<Node*, std::size_t>> stack{{top, 0}};
    while (!stack.empty()) {
        Node* parent = stack.back().first;
        const std::size_t i = stack.back().second++;
        if (i == parent->children.size()) {
            stack.pop_back();
            continue;
        }
        Node* n = parent->children[i].get();
        if (visit(n) && !n->children.empty()) stack.emplace_back(n, 0);
    }
}

// An index this small stays in the cache: filled in place.
constexpr std::size_t kCachedSlots = std::size_t(1) << 17;

}  // namespace

void Tree::indexRecord(Node* n) {
    if (recordIndexStale_ || !n->hasData) return;
    const std::int32_t r = n->data.Registro;
    if (r < 1) return;
    if (std::size_t(r) >= byRecord_.size()) {
        // Numbers far beyond the nodes there are would cost memory for
        // nothing; such a tree is walked instead.
        if (r > recordsExpected_ && std::int64_t(r) > 4 * std::int64_t(count_) + 4096) return;
        byRecord_.resize(std::size_t(r) + 1, nullptr);
    }
    if (bulk_ && byRecord_.size() > kCachedSlots) {
        // Filled at the batch's end, in order (placePendingRecords).
        pendingRecords_.emplace_back(r, n);
        return;
    }
    Node*& slot = byRecord_[std::size_t(r)];
    if (slot) return;
    slot = n;
    ++indexedNodes_;
}

void Tree::placePendingRecords() {
    if (pendingRecords_.empty()) return;
    std::vector<std::pair<std::int32_t, Node*>> pending = std::move(pendingRecords_);
    pendingRecords_.clear();
    if (recordIndexStale_) return;
    // A batch places nodes category by category, so their numbers come in
    // any order, and a store at random into a million slots costs a cache
    // miss each (tens of milliseconds of a start). Grouped first by the
    // slots' neighbourhood (4,096 slots, 32 KB), the stores of each group
    // stay in the cache.
    constexpr int kShift = 12;
    const std::size_t groups = (byRecord_.size() >> kShift) + 1;
    std::vector<std::uint32_t> start(groups + 1, 0);
    for (const auto& p : pending) ++start[(std::size_t(p.first) >> kShift) + 1];
    for (std::size_t g = 1; g <= groups; ++g) start[g] += start[g - 1];
    std::vector<std::pair<std::int32_t, Node*>> grouped(pending.size());
    for (const auto& p : pending) grouped[start[std::size_t(p.first) >> kShift]++] = p;
    pending = {};
    for (const auto& [r, n] : grouped) {
        Node*& slot = byRecord_[std::size_t(r)];
        if (slot) continue;  // a number named twice: the index is not whole
        slot = n;
        ++indexedNodes_;
    }
}

bool Tree::recordIndexWhole() {
    placePendingRecords();
    return !recordIndexStale_ && indexedNodes_ == count_;
}

void Tree::expectRecords(int count) {
    recordsExpected_ = std::max(count, 0);
    if (recordIndexStale_) return;
    if (byRecord_.size() < std::size_t(recordsExpected_) + 1)
        byRecord_.resize(std::size_t(recordsExpected_) + 1, nullptr);
    if (bulk_ && byRecord_.size() > kCachedSlots) pendingRecords_.reserve(std::size_t(recordsExpected_));
}

void Tree::unindexRecord(const Node* n) {
    if (!n->hasData) return;
    if (!pendingRecords_.empty()) {
        // Gone before the batch placed it: the index is not trusted.
        pendingRecords_.clear();
        recordIndexStale_ = true;
        byRecord_ = {};
        indexedNodes_ = 0;
        return;
    }
    const std::int32_t r = n->data.Registro;
    if (r < 1 || std::size_t(r) >= byRecord_.size() || byRecord_[std::size_t(r)] != n) return;
    byRecord_[std::size_t(r)] = nullptr;
    --indexedNodes_;
}

std::vector<Node*> Tree::outermostNaming(const std::vector<int>& recordsSorted, Node* also) {
    std::vector<Node*> out;
    if (!recordIndexWhole()) {
        // A node whose record is named leaves with its whole subtree; below
        // it nothing needs looking at. Walking in absolute order and skipping
        // each such subtree yields only the outermost nodes, each once.
        const int count = recordsSorted.empty() ? 0 : recordsSorted.back();
        std::vector<char> named(static_cast<std::size_t>(std::max(count, 0)) + 1, 0);
        for (int r : recordsSorted)
            if (r >= 1 && r <= count) named[std::size_t(r)] = 1;
        settleDeferred();
        walkSkipping(&root_, [&](Node* n) {
            const std::int32_t r = n->data.Registro;
            if (n == also || (r >= 1 && r <= count && named[std::size_t(r)])) {
                out.push_back(n);
                return false;
            }
            return true;
        });
        return out;
    }
    // The candidates come from the index; one of them is outermost when no
    // other lies above it. What was learnt about each node passed on the way
    // up is kept, so every node is passed once however deep the tree is.
    std::unordered_set<const Node*> candidates;
    std::vector<Node*> order;
    auto consider = [&](Node* n) {
        if (n && candidates.insert(n).second) order.push_back(n);
    };
    consider(also);
    for (int r : recordsSorted)
        if (r >= 1 && std::size_t(r) < byRecord_.size()) consider(byRecord_[std::size_t(r)]);
    std::unordered_map<const Node*, bool> underCandidate;  // a candidate at or above the node
    std::vector<const Node*> passed;
    for (Node* n : order) {
        bool covered = false;
        passed.clear();
        for (const Node* p = n->parent; p; p = p->parent) {
            if (candidates.count(p)) {
                covered = true;
                break;
            }
            if (auto known = underCandidate.find(p); known != underCandidate.end()) {
                covered = known->second;
                break;
            }
            passed.push_back(p);
        }
        for (const Node* p : passed) underCandidate.emplace(p, covered);
        if (!covered) out.push_back(n);
    }
    return out;
}

void Tree::renumberThroughIndex(const std::vector<int>& deletedSorted) {
    // Every node is in the index and those under the leaving nodes name
    // deleted records: each later number drops by the deleted ones before it.
    const auto first = std::lower_bound(deletedSorted.begin(), deletedSorted.end(), 1);
    const auto last = std::lower_bound(first, deletedSorted.end(), static_cast<int>(byRecord_.size()));
    if (first == last) return;
    for (auto k = first; k != last; ++k)
        if (byRecord_[std::size_t(*k)]) --indexedNodes_;  // leaving: removed next, by pointer
    // The numbers. A million nodes take milliseconds to write, most of it
    // waiting on memory, so large ranges are shared out: each part writes
    // nodes of its own.
    auto renumberPart = [&](std::size_t from, std::size_t to) {
        auto k = std::lower_bound(first, last, static_cast<int>(from));
        std::size_t removedBefore = std::size_t(k - first);
        for (std::size_t r = from; r < to; ++r) {
            if (k != last && std::size_t(*k) == r) {
                ++k;
                ++removedBefore;
                continue;
            }
            if (Node* n = byRecord_[r]) n->data.Registro = static_cast<std::int32_t>(r - removedBefore);
        }
    };
    const std::size_t from = std::size_t(*first), to = byRecord_.size();
    constexpr std::size_t kPart = 1 << 18;
    const std::size_t parts = tree_parts::partsUpTo((to - from + kPart - 1) / kPart);
    const std::size_t step = (to - from + parts - 1) / parts;
    tree_parts::runInParts(parts, [&](std::size_t part) {
        renumberPart(std::min(to, from + part * step), std::min(to, from + (part + 1) * step));
    });
    // The index closes up over the gaps.
    std::size_t out = std::size_t(*first);
    for (auto k = first; k != last; ++k) {
        const std::size_t begin = std::size_t(*k) + 1;
        const std::size_t end = k + 1 != last ? std::size_t(*(k + 1)) : to;
        out = std::size_t(std::copy(byRecord_.begin() + std::ptrdiff_t(begin), byRecord_.begin() + std::ptrdiff_t(end),
                                    byRecord_.begin() + std::ptrdiff_t(out)) -
                          byRecord_.begin());
    }
    byRecord_.resize(out);
}

void Tree::renumberAfterDelete(const std::vector<int>& deletedSorted, int oldCount, const std::vector<Node*>& leaving) {
    if (deletedSorted.empty()) return;
    if (recordIndexWhole()) {
        renumberThroughIndex(deletedSorted);
        return;
    }
    // removedBefore[r]: how many deleted records stood in front of record r.
    std::vector<int> removedBefore(static_cast<std::size_t>(oldCount) + 2, 0);
    std::vector<char> removed(static_cast<std::size_t>(oldCount) + 2, 0);
    for (int r : deletedSorted)
        if (r >= 1 && r <= oldCount) removed[std::size_t(r)] = 1;
    for (int r = 1; r <= oldCount + 1; ++r)
        removedBefore[std::size_t(r)] = removedBefore[std::size_t(r) - 1] + removed[std::size_t(r) - 1];
    auto shifted = [&](std::int32_t r) {
        return r >= 1 && r <= oldCount + 1 ? r - removedBefore[std::size_t(r)]
                                           : r - static_cast<int>(deletedSorted.size());
    };
    const std::unordered_set<const Node*> goes(leaving.begin(), leaving.end());
    // One walk over the nodes that stay. A leaving node's record is always
    // among the deleted, so only those are looked up in the set.
    walkSkipping(&root_, [&](Node* n) {
        const std::int32_t r = n->data.Registro;
        if (r >= 1 && r <= oldCount && removed[std::size_t(r)] && goes.count(n)) return false;
        n->data.Registro = shifted(r);
        return true;
    });
    // The numbers moved under the index: it is not trusted again until the
    // tree is cleared.
    recordIndexStale_ = true;
    byRecord_ = {};
    indexedNodes_ = 0;
}

}  // namespace korvana
