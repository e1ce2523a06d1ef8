// Edit mode, change tracking, the save, and the offer to switch edit mode on.
#include "form/Form.h"
#include "form/WriteRefusals.h"

namespace korvana {

void TForm1::CheckBox2Click() {
    if (!ui_.isChecked(CheckBox::EditMode)) {
        // Outside edit mode no save runs, so text whose save failed here
        // would be dropped by the next selection: edit mode stays on, the
        // text pending, and the error is shown.
        try {
            AtualizaSnipClick(Sender::CheckBox2);
        } catch (...) {
            ui_.setChecked(CheckBox::EditMode, true);
            throw;
        }
        ui_.setMemoReadOnly(Memo::Codigo, true);
        ui_.setMemoReadOnly(Memo::Notas, true);
        ui_.setTreeReadOnly(true);
        ui_.setEditFrameLowered(false);
    } else {
        ui_.setMemoReadOnly(Memo::Codigo, false);
        ui_.setMemoReadOnly(Memo::Notas, false);
        ui_.setTreeReadOnly(false);
        ui_.setEditFrameLowered(true);
    }
}

void TForm1::AtualizaSnipClick(Sender sender) {
    if (!textPending()) return;
    if (sender != Sender::CheckBox2 && !ui_.isChecked(CheckBox::EditMode)) return;
    if (CategoriaAtual) {
        if (sender != Sender::Lista) ui_.beep();
        return;
    }
    // The shown snippet's record is gone: its text goes with it, never into
    // the record that now holds its number.
    if (currentRemoved_ || RegistroAtual < 1) return;
    // The table writes only when the record still holds what was shown (or
    // last saved); otherwise the text stays in the memos, unsaved.
    refusingWrite(WriteKind::Save, [&] {
        Table1.goToRecord(RegistroAtual);
        Table1.edit();
        try {
            Table1.setFieldValue("CODIGO", Value(ui_.memoText(Memo::Codigo)));
            Table1.setFieldValue("NOTAS", Value(ui_.memoText(Memo::Notas)));
            Table1.post();
        } catch (...) {
            Table1.cancel();
            throw;
        }
    });
    savedSinceTyping_ = true;
}

void TForm1::CodigoKeyDown(int virtualKey, bool modifier) {
    if (!ui_.memoReadOnly(Memo::Codigo)) return;
    if (modifier) return;
    if (virtualKey >= 33 && virtualKey <= 40) return;
    if (ui_.confirm("Deseja alternar para o modo de edição?", "Cofirmação")) ui_.setChecked(CheckBox::EditMode, true);
}

}  // namespace korvana
