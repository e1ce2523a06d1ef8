// Word wrap, the memo font and background, and copying the code.
#include "form/Form.h"

namespace korvana {

void TForm1::CheckBox1Click() { ui_.setWordWrap(ui_.isChecked(CheckBox::WordWrap)); }

void TForm1::BitBtn1Click() {
    ui_.fontDialog(FontDialog1Font);
    AplicaAparencia();
}

void TForm1::BitBtn2Click() {
    ui_.colorDialog(ColorDialog1Color);
    AplicaAparencia();
}

void TForm1::AplicaAparencia() { ui_.applyAppearance(FontDialog1Font, ColorDialog1Color); }

void TForm1::CopiarClick() {
    if (ui_.memoText(Memo::Codigo).empty()) {
        ui_.beep();
        return;
    }
    ui_.copyCodeToClipboard();
}

}  // namespace korvana
