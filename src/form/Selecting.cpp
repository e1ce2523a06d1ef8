// The selection handler: makes the selected node the current item and shows it.
#include "form/Form.h"
#include "text/Text.h"

namespace korvana {

void TForm1::ListaChange() { ListaClick(); }

void TForm1::ListaClick() {
    // While a failed selection is being undone, the handler stays out.
    if (restoringSelection_ || Lista.selectionCount() == 0) return;
    const TDadosNo d = Lista.selected()->data;
    // A click runs this twice (the press changes the selection, the release
    // is the click): the second finds the memos holding the snippet as read,
    // untouched, in a file that has not changed since, and reads nothing.
    if (!d.EhCategoria && !CategoriaAtual && !currentRemoved_ && !Alterado && d.Registro == RegistroAtual &&
        shownState_ && Table1.active() && *shownState_ == Table1.fileState()) {
        IDAtual = d.ID;
        ui_.setMemoEnabled(Memo::Codigo, true);
        ui_.setMemoEnabled(Memo::Notas, true);
        return;
    }
    shownState_.reset();
    // The save of the item being left and the read of the new one come first:
    // when either fails, the selection goes back and nothing else changes, so
    // the selection, the current item and the memos always agree.
    std::string code, notes;
    std::int64_t key = 0;
    std::optional<SnippetTable::FileState> state;
    try {
        AtualizaSnipClick(Sender::Lista);
        if (!d.EhCategoria) {
            Table1.goToRecord(d.Registro);
            key = Table1.rowKeyOf(d.Registro);
            code = toCrLf(Table1.textField("CODIGO"));
            notes = toCrLf(Table1.textField("NOTAS"));
            state = Table1.fileState();
        }
    } catch (...) {
        putSelectionBack();
        throw;
    }
    // What the window shows of its names is what a later save or rename of
    // this item checks, field by field.
    if (Table1.active()) Table1.noteNames(d.Registro);
    IDAtual = d.ID;
    RegistroAtual = d.Registro;
    savedSinceTyping_ = false;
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
    currentKey_ = key;
    ui_.setMemoText(Memo::Codigo, std::move(code));
    ui_.setMemoText(Memo::Notas, std::move(notes));
    Alterado = false;
    shownState_ = state;
}

Node* TForm1::nodeOfCurrentItem() {
    if (currentRemoved_ || RegistroAtual < 1) return nullptr;
    // Every node names its own record, so the record number finds the node.
    for (Node* n = Lista.firstTopLevel(); n; n = Lista.nextInOrder(n))
        if (n->data.Registro == RegistroAtual && n->data.EhCategoria == CategoriaAtual) return n;
    return nullptr;
}

bool TForm1::selectionIsCurrentItem() const {
    const Node* s = Lista.selected();
    return s && !currentRemoved_ && s->data.Registro == RegistroAtual && s->data.EhCategoria == CategoriaAtual;
}

void TForm1::putSelectionBack() {
    Node* back = nodeOfCurrentItem();
    restoringSelection_ = true;
    Lista.select(back);
    restoringSelection_ = false;
    // The item left has no node any more (it was just removed): nothing
    // is selected, and the memos stop offering text that has no record.
    if (!back && currentRemoved_) forgetRemovedSnippet();
}

}  // namespace korvana
