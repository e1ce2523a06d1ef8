// The selection handler: makes the selected node the current item and shows it.
#include "app/Form.h"
#include "text/Text.h"

namespace korvana {

// Copies the selected node's identifier, record number and kind into the form, then blanks both
// memos for a category or fills them from a snippet's record.
void TForm1::ListaChange() { ListaClick(); }

void TForm1::ListaClick() {
    if (Lista.selectionCount() == 0) return;
    // Runs while IDAtual and RegistroAtual still describe the previous item; called any later, it
    // would see the new one.
    AtualizaSnipClick(Sender::Lista);
    const TDadosNo& d = Lista.selected()->data;
    IDAtual = d.ID;
    RegistroAtual = d.Registro;
    CategoriaAtual = d.EhCategoria;
    currentRemoved_ = false;
    if (CategoriaAtual) {
        ui_.setMemoEnabled(Memo::Codigo, false);
        ui_.setMemoEnabled(Memo::Notas, false);
        ui_.clearMemo(Memo::Codigo);
        ui_.clearMemo(Memo::Notas);
        Alterado = false;
        return;
    }
    ui_.setMemoEnabled(Memo::Codigo, true);
    ui_.setMemoEnabled(Memo::Notas, true);
    // textField takes no record number, so the table must stand on this record before the reads
    // below.
    Table1.goToRecord(RegistroAtual);
    currentKey_ = Table1.rowKeyOf(RegistroAtual);
    ui_.setMemoText(Memo::Codigo, toCrLf(Table1.textField("CODIGO")));
    ui_.setMemoText(Memo::Notas, toCrLf(Table1.textField("NOTAS")));
    Alterado = false;
}

}  // namespace korvana
