// Removing a snippet, or a category with everything that belongs to it.
#include <algorithm>
#include <unordered_set>

#include "form/Form.h"
#include "form/WriteRefusals.h"
#include "store/History.h"

namespace korvana {

namespace {

// The record indexes among `sorted` (ordered by `field`) whose field equals key.
std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator>
equalKeys(const std::vector<int>& sorted, const std::vector<RecordIds>& records, std::int32_t RecordIds::*field,
          std::int32_t key) {
    auto lo = std::lower_bound(sorted.begin(), sorted.end(), key,
                               [&](int index, std::int32_t k) { return records[index].*field < k; });
    auto hi =
        std::upper_bound(lo, sorted.end(), key, [&](std::int32_t k, int index) { return k < records[index].*field; });
    return {lo, hi};
}

// The records the recursive scan with restarts deletes for category `id`:
// every record whose ID or PARENTID is in the closure D, where D holds `id`
// and the ID of every record whose PARENTID is in D. Worked out on one read
// of the identifiers instead of a scan per subcategory. 0 never names a
// category (a PARENTID of 0 means the top level), so it never enters D: a
// category whose ID reads 0 would otherwise take every top-level record.
// Returns 1-based indexes, ascending.
std::vector<int> recordsOfCategory(const std::vector<RecordIds>& records, std::int32_t id) {
    const int n = static_cast<int>(records.size());
    std::vector<int> out;
    if (id == 0) return out;

    // Identifiers the program hands out are small and positive: records are
    // grouped by them directly, in linear time. Any other file is searched
    // through sorted index arrays.
    std::int64_t largest = id;
    bool small = id > 0;
    for (const RecordIds& r : records) {
        small = small && r.id >= 0 && r.parentId >= 0;
        largest = std::max<std::int64_t>(largest, std::max(r.id, r.parentId));
    }
    if (small && largest <= 4 * std::int64_t(n) + 1024) {
        // The records under each parent as linked lists (one pass, no sort),
        // the closure over them, then one pass for ID or PARENTID in it.
        const std::size_t size = std::size_t(largest) + 1;
        std::vector<int> firstUnder(size, -1), nextUnder(records.size());
        for (int i = n - 1; i >= 0; --i) {
            const std::size_t p = std::size_t(records[std::size_t(i)].parentId);
            nextUnder[std::size_t(i)] = firstUnder[p];
            firstUnder[p] = i;
        }
        std::vector<char> inClosure(size, 0);
        inClosure[std::size_t(id)] = 1;
        std::vector<std::int32_t> pending{id};
        while (!pending.empty()) {
            const std::size_t c = std::size_t(pending.back());
            pending.pop_back();
            for (int k = firstUnder[c]; k >= 0; k = nextUnder[std::size_t(k)]) {
                const std::int32_t sub = records[std::size_t(k)].id;
                if (sub != 0 && !inClosure[std::size_t(sub)]) {
                    inClosure[std::size_t(sub)] = 1;
                    pending.push_back(sub);
                }
            }
        }
        for (int i = 0; i < n; ++i) {
            const RecordIds& r = records[std::size_t(i)];
            if (inClosure[std::size_t(r.id)] || inClosure[std::size_t(r.parentId)]) out.push_back(i + 1);
        }
        return out;
    }
    std::vector<char> doomed(records.size(), 0);
    std::vector<int> byId(n), byParent(n);
    for (int i = 0; i < n; ++i) byId[i] = byParent[i] = i;
    std::sort(byId.begin(), byId.end(), [&](int a, int b) { return records[a].id < records[b].id; });
    std::sort(byParent.begin(), byParent.end(),
              [&](int a, int b) { return records[a].parentId < records[b].parentId; });
    auto withId = [&](std::int32_t key) { return equalKeys(byId, records, &RecordIds::id, key); };
    auto withParent = [&](std::int32_t key) { return equalKeys(byParent, records, &RecordIds::parentId, key); };

    std::unordered_set<std::int32_t> closure{id};
    std::vector<std::int32_t> pending{id};
    while (!pending.empty()) {
        std::int32_t c = pending.back();
        pending.pop_back();
        for (auto [a, b] = withId(c); a != b; ++a) doomed[*a] = 1;
        for (auto [p, q] = withParent(c); p != q; ++p) {
            doomed[*p] = 1;
            const std::int32_t sub = records[*p].id;
            if (sub != 0 && closure.insert(sub).second) pending.push_back(sub);
        }
    }
    for (int i = 0; i < n; ++i)
        if (doomed[i]) out.push_back(i + 1);
    return out;
}

}  // namespace

std::vector<int> TForm1::ApagaCategoria(std::int32_t id, Node* node, std::vector<Node*>* leavingNodes) {
    // Read inside the delete's transaction: a record another window filed
    // under the category meanwhile goes with it, though no node names it.
    const SnippetTable::Identifiers ids = Table1.identifiersNow();
    const int listed = static_cast<int>(ids.records->size());
    std::vector<RecordIds> withUnlisted;  // only when another program added rows
    if (!ids.unlisted.empty()) {
        withUnlisted = *ids.records;
        for (const auto& row : ids.unlisted) withUnlisted.push_back(row.second);
    }
    std::vector<int> doomed = recordsOfCategory(ids.unlisted.empty() ? *ids.records : withUnlisted, id);
    std::vector<std::int64_t> unlistedKeys;
    while (!doomed.empty() && doomed.back() > listed) {
        unlistedKeys.push_back(ids.unlisted[std::size_t(doomed.back() - listed - 1)].first);
        doomed.pop_back();
    }
    // Every node that leaves the tree takes its subtree, so the records of
    // that subtree go too, also those no identifier ties to the category
    // (snippets under a category whose ID reads 0): the tree stays what a
    // refresh would build from the table.
    std::vector<Node*> leaving = Lista.outermostNaming(doomed, node);
    // Marked, then collected in order: no sort of a list already nearly sorted.
    std::vector<char> marked(std::size_t(listed) + 1, 0);
    for (int r : doomed) marked[std::size_t(r)] = 1;
    std::vector<int> outside;  // record numbers no record has (kept as the delete reports them)
    auto mark = [&](const Node* n) {
        const std::int32_t r = n->data.Registro;
        if (r >= 1 && r <= listed)
            marked[std::size_t(r)] = 1;
        else
            outside.push_back(r);
    };
    for (Node* top : leaving) Lista.forEachInSubtree(top, mark);
    const bool strays = !outside.empty();
    doomed = std::move(outside);
    for (int r = 1; r <= listed; ++r)
        if (marked[std::size_t(r)]) doomed.push_back(r);
    if (strays) {
        std::sort(doomed.begin(), doomed.end());
        doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    }
    Table1.deleteUnlistedRows(unlistedKeys);
    Table1.deleteRecords(doomed);
    if (leavingNodes) *leavingNodes = std::move(leaving);
    return doomed;
}

void TForm1::fixRecordNumbersAfterDelete(const std::vector<int>& deletedSorted, const std::vector<Node*>& leaving) {
    const int oldCount = Table1.recordCount() + static_cast<int>(deletedSorted.size());
    Lista.renumberAfterDelete(deletedSorted, oldCount, leaving);
    if (currentRemoved_ || RegistroAtual < 1) return;
    // The current item's number follows its node's.
    const auto before = std::lower_bound(deletedSorted.begin(), deletedSorted.end(), RegistroAtual);
    RegistroAtual -= static_cast<std::int32_t>(before - deletedSorted.begin());
}

void TForm1::ApagarClick() {
    if (!ui_.isChecked(CheckBox::EditMode)) {
        ui_.showMessage("Para efetuar esta operação é necessário ativar o modo de edição.");
        return;
    }
    if (Table1.recordCount() == 0) {
        ui_.beep();
        return;
    }
    // Nothing selected (a rebuild that stopped with an error): nothing to remove.
    if (Lista.selectionCount() == 0) {
        ui_.beep();
        return;
    }
    // The question, the records and the node must all be the item on screen.
    if (!selectionIsCurrentItem()) {
        ui_.beep();
        return;
    }
    Node* node = Lista.selected();
    if (!CategoriaAtual) {
        if (!ui_.confirm("Tem certeza de que quer apagar este code snippet?", "Confirmação")) return;
        const TrashNote note = trashNoteFor(node);
        std::int64_t entry = 0;
        refusingWrite(WriteKind::RemoveSnippet, [&] {
            // The record and its copy in the trash go together, or neither.
            SnippetTable::Transaction tx(Table1);
            entry = Table1.keepRemovalsInTrash(note);
            Table1.goToRecord(RegistroAtual);
            Table1.deleteRecord();
            tx.commit();
        });
        noteRemoval(entry, note, 0, 1);
        currentRemoved_ = true;
        fixRecordNumbersAfterDelete({RegistroAtual}, {node});
        // Counted before the selection that follows can fail on the table.
        TotalSnippets -= 1;
        Lista.remove(node);
        if (Lista.selectionCount() == 0) forgetRemovedSnippet();
        ListaClick();
        return;
    }

    if (!ui_.confirm("Tem certeza de que quer apagar esta (sub)categoria?", "Confirmação")) return;
    // All of the category's records go in one transaction, or none does.
    // Nodes outside the subtree whose records went too (a snippet dropped
    // beside its category, a category sharing an identifier) leave the tree
    // as well: no node may name a record that is gone.
    std::vector<int> deleted;
    std::vector<Node*> leaving;
    const TrashNote note = trashNoteFor(node);
    std::int64_t entry = 0;
    refusingWrite(WriteKind::RemoveCategory, [&] {
        SnippetTable::Transaction tx(Table1);
        // The category's own record first: gone or changed, its ID may name
        // another window's new category by now, and what is filed under it.
        Table1.requireRecord(RegistroAtual);
        entry = Table1.keepRemovalsInTrash(note);
        deleted = ApagaCategoria(IDAtual, node, &leaving);
        tx.commit();
    });
    currentRemoved_ = true;
    fixRecordNumbersAfterDelete(deleted, leaving);
    int removedSnippets = 0;
    for (Node* n : leaving) removedSnippets += Lista.countSnippets(n);
    TotalSnippets -= removedSnippets;
    noteRemoval(entry, note, -1, -1);
    // The one holding the selection goes last, so the tree picks the next
    // node among those that stay and the selection handler runs once.
    Node* holdsSelection = nullptr;
    // The selection's ancestors, gathered once: asking each leaving node
    // whether it holds the selection would walk up a deep tree each time.
    std::unordered_set<const Node*> aboveSelection;
    for (const Node* p = Lista.selected(); p; p = p->parent) aboveSelection.insert(p);
    for (Node* n : leaving) {
        if (aboveSelection.count(n))
            holdsSelection = n;
        else
            Lista.remove(n);
    }
    if (holdsSelection) Lista.remove(holdsSelection);
}

void TForm1::forgetRemovedSnippet() {
    // No node is left to show: the removed snippet's text cannot be saved
    // anywhere, so the memos stop offering it.
    ui_.setMemoEnabled(Memo::Codigo, false);
    ui_.setMemoEnabled(Memo::Notas, false);
    ui_.clearMemo(Memo::Codigo);
    ui_.clearMemo(Memo::Notas);
    Alterado = false;
}

}  // namespace korvana
