// Removing a snippet, or a category with everything that belongs to it.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/Form.h"

namespace korvana {

namespace {

// The records the recursive scan with restarts deletes for category `id`:
// every record whose ID or PARENTID is in the closure D, where D holds `id`
// and the ID of every record whose PARENTID is in D. Worked out on one read
// of the short fields instead of a scan per subcategory.
std::vector<int> recordsOfCategory(const std::vector<ShortRecord>& records, std::int32_t id) {
    std::unordered_multimap<std::int32_t, int> byParent;
    std::unordered_multimap<std::int32_t, int> byId;
    std::vector<std::int32_t> ids(records.size()), parents(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        ids[i] = valueToInt(records[i].id);
        parents[i] = valueToInt(records[i].parentId);
        byId.emplace(ids[i], static_cast<int>(i));
        byParent.emplace(parents[i], static_cast<int>(i));
    }
    std::unordered_set<std::int32_t> closure{id};
    std::vector<std::int32_t> pending{id};
    std::vector<char> doomed(records.size(), 0);
    while (!pending.empty()) {
        std::int32_t c = pending.back();
        pending.pop_back();
        auto [a, b] = byId.equal_range(c);
        for (auto it = a; it != b; ++it) doomed[it->second] = 1;
        auto [p, q] = byParent.equal_range(c);
        for (auto it = p; it != q; ++it) {
            doomed[it->second] = 1;
            if (closure.insert(ids[it->second]).second) pending.push_back(ids[it->second]);
        }
    }
    std::vector<int> out;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (doomed[i]) out.push_back(static_cast<int>(i) + 1);
    return out;
}

}  // namespace

void TForm1::ApagaCategoria(std::int32_t id) {
    std::vector<int> doomed = recordsOfCategory(Table1.readShortFields(), id);
    Table1.deleteRecords(doomed);
    lastDeleted_ = std::move(doomed);
}

void TForm1::fixRecordNumbersAfterDelete(std::vector<int> deleted) {
    std::sort(deleted.begin(), deleted.end());
    auto shift = [&](std::int32_t n) {
        return static_cast<std::int32_t>(std::lower_bound(deleted.begin(), deleted.end(), n) - deleted.begin());
    };
    Lista.forEach([&](Node* n) { n->data.Registro -= shift(n->data.Registro); });
    if (!currentRemoved_) RegistroAtual -= shift(RegistroAtual);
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
    Node* node = Lista.selected();
    if (!CategoriaAtual) {
        if (!ui_.confirm("Tem certeza de que quer apagar este code snippet?", "Confirmação")) return;
        Table1.goToRecord(RegistroAtual);
        Table1.deleteRecord();
        currentRemoved_ = true;
        fixRecordNumbersAfterDelete({RegistroAtual});
        // Counted before the selection that follows can fail on the table.
        TotalSnippets -= 1;
        Lista.remove(node);
        if (Lista.selectionCount() == 0) forgetRemovedSnippet();
        ListaClick();
        return;
    }

    if (!ui_.confirm("Tem certeza de que quer apagar esta (sub)categoria?", "Confirmação")) return;
    // All of the category's records go in one transaction, or none does.
    {
        SnippetTable::Transaction tx(Table1);
        ApagaCategoria(IDAtual);
        tx.commit();
    }
    std::vector<int> deleted = std::move(lastDeleted_);
    std::sort(deleted.begin(), deleted.end());
    auto wasDeleted = [&](std::int32_t r) { return std::binary_search(deleted.begin(), deleted.end(), r); };
    // Nodes outside the subtree whose records went too (a snippet dropped
    // beside its category) leave the tree as well: no node may name a
    // record that is gone.
    std::vector<Node*> strays;
    Lista.forEach([&](Node* n) {
        if (wasDeleted(n->data.Registro)) {
            bool inside = false;
            for (Node* a = n; a; a = a->parent)
                if (a == node) inside = true;
            if (!inside) strays.push_back(n);
        }
    });
    int removedSnippets = Lista.countSnippets(node);
    for (Node* s : strays) {
        removedSnippets += Lista.countSnippets(s);
    }
    currentRemoved_ = true;
    fixRecordNumbersAfterDelete(deleted);
    TotalSnippets -= removedSnippets;
    for (Node* s : strays) Lista.remove(s);
    Lista.remove(node);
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
