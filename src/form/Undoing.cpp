// The trash, the undo of a removal and the earlier versions of a snippet:
// commands of edit mode, as adding and removing are.
#include <ctime>

#include "form/Form.h"
#include "form/Undoing.h"
#include "form/WriteRefusals.h"
#include "store/History.h"

namespace korvana {

namespace {

const char* const kNeedsEditMode = "Para efetuar esta operação é necessário ativar o modo de edição.";

// Exactly 1 takes the singular; removalNotice leaves out zero counts before it gets here.
std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

// Counts of zero or less are left out, and the joining words follow from what remains: 0 and 1
// give `com 1 snippet`, 2 and 5 give `com 2 subcategorias e 5 snippets`, and 0 and 0 leave the
// quoted name alone.
std::string removalNotice(const std::string& what, int subcategories, int snippets) {
    std::string text = "Removido: \"" + what + "\"";
    std::vector<std::string> parts;
    if (subcategories > 0) parts.push_back(plural(subcategories, "subcategoria", "subcategorias"));
    if (snippets > 0) parts.push_back(plural(snippets, "snippet", "snippets"));
    if (!parts.empty()) text += " com " + parts[0];
    if (parts.size() > 1) text += " e " + parts[1];
    return text;
}

// Reads the node and its parent link, so it has to run while the node still hangs in the tree.
TrashNote TForm1::trashNoteFor(const Node* node) const {
    TrashNote note;
    note.what = node->text;
    note.category = node->data.EhCategoria;
    note.rootId = node->data.ID;
    const Node* parent = node->parent;
    if (note.category) {
        // A category at the top level has no parent node; 0 and an empty path stand for that.
        note.parentId = parent ? parent->data.ID : 0;
        note.parentPath = parent ? pathOf(parent) : std::string();
    } else {
        // For a snippet, the node's own data.ID serves as the parent's ID, while the path still
        // comes from the parent node.
        note.parentId = node->data.ID;
        note.parentPath = parent ? pathOf(parent) : std::string();
    }
    return note;
}

// Only the latest removal is remembered, and 0 in lastRemoval_ means there is none to undo. A
// negative count means the caller does not know it, and both are then taken from the trash entry.
void TForm1::noteRemoval(std::int64_t entry, const TrashNote& note, int subcategories, int snippets) {
    lastRemoval_ = entry;
    if (subcategories < 0 || snippets < 0) {
        // Cleared first, so an entry that is not found in the trash gives a notice without counts,
        // not one with negative numbers.
        subcategories = snippets = 0;
        for (const TrashEntry& e : Table1.trashEntries())
            if (e.entry == entry) {
                // The removed category is itself in the entry's count, so 4 categories make 3
                // subcategories.
                subcategories = e.categories > 0 ? e.categories - 1 : 0;
                snippets = e.snippets;
            }
    }
    ui_.showUndoNotice(removalNotice(note.what, note.category ? subcategories : 0, note.category ? snippets : 0));
}

// Tells the user itself when edit mode is off, so a caller only has to return on false.
bool TForm1::requireEditMode() {
    if (ui_.isChecked(CheckBox::EditMode)) return true;
    ui_.showMessage(kNeedsEditMode);
    return false;
}

void TForm1::putBack(std::int64_t entry) {
    // Typed text goes to its own record first; putting back only appends,
    // so every record number the tree holds stays right.
    AtualizaSnipClick(Sender::Lista);
    PutBackResult r;
    try {
        r = Table1.putBack(entry);
    } catch (const TrashEntryGoneError&) {
        // The entry may have been picked in the trash dialog; the undo on offer is withdrawn only
        // when it is for this same entry.
        if (entry == lastRemoval_) {
            lastRemoval_ = 0;
            ui_.hideUndoNotice();
        }
        throw StoreError("Este item não está mais na lixeira: outra janela já o recolocou, ou ele foi descartado.");
    } catch (const TrashParentGoneError&) {
        // lastRemoval_ and the notice stay as they are here, so the undo can be tried again once
        // the category is back.
        throw StoreError("Este snippet não pode ser recolocado: a categoria onde ele estava não existe mais. "
                         "Recoloque primeiro a categoria, se ela estiver na lixeira.");
    }
    if (entry == lastRemoval_) {
        lastRemoval_ = 0;
        ui_.hideUndoNotice();
    }
    // What another window wrote meanwhile shows too: the refresh reads the
    // file again. The first restored row is found again by its key.
    const std::int64_t key = Table1.rowKeyOf(r.firstRecord);
    SpeedButton1Click();
    // The refresh may have given the row another number, so the one in r.firstRecord is not used
    // after it. A result of 0 skips the search and leaves the selection alone.
    const int first = Table1.recordNumberOfKey(key);
    for (Node* n = Lista.firstTopLevel(); n && first != 0; n = Lista.nextInOrder(n))
        if (n->data.Registro == first) {
            Lista.select(n);
            ListaClick();
            break;
        }
    if (r.atTopLevel)
        ui_.showMessage("A categoria onde o item estava não existe mais: ele foi recolocado no nível superior.");
}

void TForm1::DesfazerClick() {
    if (!requireEditMode()) return;
    if (lastRemoval_ == 0) {
        ui_.beep();
        return;
    }
    putBack(lastRemoval_);
}

void TForm1::LixeiraClick() {
    if (!requireEditMode()) return;
    // The lines are built one for one from this list, so the index the dialog returns picks the
    // entry here too.
    const std::vector<TrashEntry> entries = Table1.trashEntries();
    std::vector<Platform::TrashLine> lines;
    for (const TrashEntry& e : entries) {
        Platform::TrashLine l;
        l.what = (e.category ? "Categoria " : "Snippet ") + ("\"" + e.what + "\"");
        l.from = e.parentPath.empty() ? std::string("(nível superior)") : e.parentPath;
        l.when = store::localDateTime(e.removedAt);
        l.snippets = std::to_string(e.snippets);
        lines.push_back(std::move(l));
    }
    const int chosen = ui_.trashDialog(lines);
    // A negative index means nothing was chosen.
    if (chosen < 0 || std::size_t(chosen) >= entries.size()) return;
    putBack(entries[std::size_t(chosen)].entry);
}

void TForm1::VersoesClick() {
    if (!requireEditMode()) return;
    // Past this check RegistroAtual is the record of the selected node, and that node is a
    // snippet.
    if (Lista.selectionCount() == 0 || !selectionIsCurrentItem() || CategoriaAtual || currentRemoved_) {
        ui_.beep();
        return;
    }
    std::vector<VersionEntry> versions;
    // Entries of other kinds are dropped before the dialog's lines are made, so the chosen index
    // counts within the filtered list and not within what versionsOf returned.
    for (VersionEntry& v : Table1.versionsOf(RegistroAtual))
        if (v.kind == VersionKind::Text) versions.push_back(std::move(v));
    if (versions.empty()) {
        ui_.showMessage("Este snippet não tem versões anteriores.");
        return;
    }
    std::vector<Platform::VersionLine> lines;
    for (const VersionEntry& v : versions)
        lines.push_back({store::localDateTime(v.savedAt), valueToText(v.first), valueToText(v.second)});
    const int chosen = ui_.versionsDialog(Lista.selected()->text, lines);
    if (chosen < 0 || std::size_t(chosen) >= versions.size()) return;
    // A save like any other: the text it replaces is kept in turn.
    ui_.setMemoText(Memo::Codigo, lines[std::size_t(chosen)].code);
    ui_.setMemoText(Memo::Notas, lines[std::size_t(chosen)].notes);
    AtualizaSnipClick(Sender::AtualizaSnip);
}

}  // namespace korvana
