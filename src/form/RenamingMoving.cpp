// Renaming a node in place and moving a snippet by drag and drop.
#include "form/Form.h"
#include "form/WriteRefusals.h"

namespace korvana {

namespace {
// Writes one field of a record, leaving no record in edit state on failure.
void writeField(SnippetTable& table, int recordNumber, const char* field, const Value& value) {
    table.goToRecord(recordNumber);
    table.edit();
    try {
        table.setFieldValue(field, value);
        table.post();
    } catch (...) {
        table.cancel();
        throw;
    }
}
}  // namespace

bool TForm1::ListaEdited(Node* node, const std::string& s) {
    // An empty name cannot be stored, and "-" would turn a snippet's record
    // into a category's: both are refused and the label keeps its text.
    if (s.empty() || (!CategoriaAtual && s == "-")) {
        ui_.beep();
        return false;
    }
    // The record written is the current item's: it must be the node edited.
    if (!selectionIsCurrentItem() || (node && node != Lista.selected())) {
        ui_.beep();
        return false;
    }
    refusingWrite(WriteKind::Rename,
                  [&] { writeField(Table1, RegistroAtual, CategoriaAtual ? "CATEGORIA" : "DESCRICAO", Value(s)); });
    if (node) Lista.setText(node, s);
    return true;
}

bool TForm1::ListaDragOver(bool sourceIsLista) {
    if (!sourceIsLista) return false;
    if (!ui_.isChecked(CheckBox::EditMode)) return false;
    return Lista.selectionCount() == 0 || !Lista.selected()->data.EhCategoria;
}

void TForm1::ListaDragDrop(bool sourceIsLista, HitZone zone, Node* target) {
    if (!ui_.isChecked(CheckBox::EditMode)) {
        ui_.beep();
        return;
    }
    if (!sourceIsLista) return;
    if (Lista.selectionCount() == 0) return;
    Node* moving = Lista.selected();
    if (moving->data.EhCategoria) {
        ui_.beep();
        return;
    }
    // The record written is the current item's: it must be the node moved.
    if (!selectionIsCurrentItem()) {
        ui_.beep();
        return;
    }
    if (zone != HitZone::OnItem && zone != HitZone::OnIndent && zone != HitZone::Below) return;
    AttachMode mode = zone == HitZone::OnItem ? AttachMode::AddChild : AttachMode::Insert;
    if (!target) {
        ui_.beep();
        return;
    }
    // ID 0 names no category: the record would be filed elsewhere at the
    // next rebuild. Refused as adding under such a category is.
    if (target->data.ID == 0) {
        ui_.beep();
        return;
    }
    if (!target->data.EhCategoria) mode = AttachMode::Insert;
    Lista.moveTo(moving, target, mode);
    const std::int32_t newId = target->data.ID;
    refusingWrite(WriteKind::Move, [&] {
        // The category is read in the move's own transaction: one another
        // window removed, or whose ID now names another category, takes nothing.
        SnippetTable::Transaction tx(Table1);
        requireMoveTarget(newId);
        writeField(Table1, RegistroAtual, "ID", Value(static_cast<std::int64_t>(newId)));
        tx.commit();
    });
    // The node now carries the identifier its record holds, so adding next to
    // it files the new item under the same category as a rebuild would.
    moving->data.ID = newId;
    if (moving == Lista.selected()) IDAtual = newId;
}

}  // namespace korvana
