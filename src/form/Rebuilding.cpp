// Rebuilding the tree from the table, the node pictures, and the refresh command.
#include <exception>
#include <utility>

#include "form/Form.h"
#include "form/WriteRefusals.h"
#include "tree/Placement.h"

namespace korvana {

Node* TForm1::AdicionaNo(Node* parent, std::string text, std::int32_t id, std::int32_t registro, bool ehCategoria,
                         bool select) {
    Node* node = addRecordNode(Lista, parent, std::move(text), id, registro, ehCategoria);
    if (select) Lista.select(node);
    return node;
}

void TForm1::MontaArvore() {
    Lista.beginBulk();
    const Rebuild r = rebuildTree(Lista, Table1, ProximoID, TotalSnippets);
    // The view catches up before any message box can repaint it.
    Lista.endBulk();
    if (r.treeCheckFailed) ui_.showMessage(kTreeCheckFailedMessage);
    if (r.error) std::rethrow_exception(r.error);
    if (!r.complete) return;  // empty table

    if (r.allPlaced(Lista)) {
        // The placement gave each node its pictures and hangs nodes only
        // under categories: the walk would change nothing.
        AjustaIcones(true);
        ListaClick();
    } else {
        ui_.showMessage(kRecordsLeftOutMessage);
    }
}

void TForm1::AjustaIcones(bool picturesPlaced) {
    if (picturesPlaced) {
        Lista.select(Lista.firstTopLevel());
        return;
    }
    // A plain walk: it visits every node of the library.
    Lista.forEachInOrder([&](Node* n) {
        const bool folder = !n->children.empty() || n->data.EhCategoria;
        const int image = folder ? kImageFolder : kImageSheet, selected = folder ? kImageFolder : kImageSheetSelected;
        // Most nodes have their pictures already (the rebuild gave them).
        if (n->imageIndex != image || n->selectedIndex != selected) Lista.setImages(n, image, selected);
    });
    Lista.select(Lista.firstTopLevel());
}

void TForm1::keepTypedText(const TypedText& typed) {
    // Beside the snippet when its category is still there; otherwise in a
    // new top-level category, so that nothing typed is lost.
    using I = std::int64_t;
    Node* parent = findParentCategory(typed.category);
    std::int32_t id = typed.category;
    int categoryRecord = 0;
    {
        SnippetTable::Transaction tx(Table1);
        if (!parent || !Table1.holdsCategory(parent->data.Registro, id)) {
            id = newCategoryId();
            Table1.appendRecord({Value(I(id)), Value(I(0)), Value(std::string(kKeptTextCategory)),
                                 Value(std::string("-")), Value(), Value()});
            categoryRecord = Table1.recNo();
        }
        Table1.appendRecord({Value(I(id)), Value(I(0)), Value(std::string()), Value(typed.name), Value(typed.code),
                             Value(typed.notes)});
        tx.commit();
    }
    const int registro = Table1.recNo();
    if (categoryRecord != 0) {
        parent = AdicionaNo(nullptr, kKeptTextCategory, id, categoryRecord, true, false);
        takeCategoryId(id);
    }
    Node* node = AdicionaNo(parent, typed.name, id, registro, false, false);
    TotalSnippets += 1;
    Lista.select(node);
}

void TForm1::SpeedButton1Click() {
    std::optional<TypedText> keep;
    bool goneWithText = false;
    // Text typed into the shown snippet that the rebuild's selection would save.
    const bool pending = textPending() && ui_.isChecked(CheckBox::EditMode) && !CategoriaAtual && !currentRemoved_ &&
                         RegistroAtual >= 1 && currentKey_ != 0;
    std::optional<TypedText> typed;
    if (pending) {
        const Node* shown = Lista.selectionCount() ? Lista.selected() : nullptr;
        typed = TypedText{IDAtual, keptTextName(shown ? shown->text : std::string()), ui_.memoText(Memo::Codigo),
                          ui_.memoText(Memo::Notas)};
    }
    if (pending && Table1.active()) {
        // Another program changed the snippet since it was shown: the typed
        // text cannot be saved there, and the refresh goes on only when the
        // user says so; the text then goes into a new snippet.
        if (Table1.checkRecord(RegistroAtual) == SnippetTable::RecordState::Changed) {
            if (!ui_.confirm(kReloadChangedSnippetQuestion, "Confirmação")) return;
            keep = typed;
            Alterado = false;
            shownBeforeReopen_.reset();
        } else {
            shownBeforeReopen_ = Table1.stampOf(RegistroAtual);
        }
    }
    const bool saveFollows = pending && textPending();
    // A failed open leaves the table and the tree as they were.
    openTable(true);
    // Another program may have removed records in front of the shown snippet:
    // its record number follows its row, so the save that the rebuild's
    // selection runs writes into its own record, or nowhere when it is gone.
    if (!CategoriaAtual && !currentRemoved_ && currentKey_ != 0) {
        const int n = Table1.recordNumberOfKey(currentKey_);
        if (n != 0) {
            RegistroAtual = n;
            // The save checks the row against what was shown, not against
            // what this open read.
            if (saveFollows && shownBeforeReopen_ && shownBeforeReopen_->key == currentKey_)
                Table1.expectRecord(*shownBeforeReopen_);
        } else {
            currentRemoved_ = true;
            if (saveFollows) {
                keep = typed;
                goneWithText = true;
            }
        }
    }
    shownBeforeReopen_.reset();
    MontaArvore();
    if (keep) {
        keepTypedText(*keep);
        if (goneWithText) ui_.showMessage(typedTextKeptMessage(keep->name));
    }
}
}  // namespace korvana
