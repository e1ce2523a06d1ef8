// "Importar de outro programa...": the form's part. The window reads the
// source and writes the library on its own threads (ui/ImportDialog.cpp);
// the form says whether an import may start, and shows its result.
#include "form/Form.h"

namespace korvana {

bool TForm1::ImportarPermitido() {
    // Like every entry that adds, only in edit mode.
    if (!ui_.isChecked(CheckBox::EditMode)) {
        ui_.showMessage("Para efetuar esta operação é necessário ativar o modo de edição.");
        return false;
    }
    // The text typed so far is saved first, so that the refresh after the
    // import has nothing to ask about.
    AtualizaSnipClick(Sender::Lista);
    return true;
}

void TForm1::MostraImportado(std::int32_t categoryId) {
    SpeedButton1Click();
    if (Node* node = Lista.firstCategoryWithId(categoryId)) Lista.select(node);
}

}  // namespace korvana
