// Adding categories, subcategories and snippets.
#include "app/Form.h"

namespace korvana {

Node* TForm1::findParentCategory(std::int32_t id) const { return Lista.firstCategoryWithId(id); }

namespace {
// A category whose ID reads 0 (a record with no value there) cannot hold new
// items: a PARENTID of 0 files a subcategory at the top level, and a snippet
// with ID 0 names no category. Giving it a fresh identifier would mean
// rewriting the records already filed under it, so adding is refused.
bool canFileUnder(std::int32_t categoryId) { return categoryId != 0; }
}  // namespace

void TForm1::AddPastaClick(Sender sender) {
    if (!ui_.isChecked(CheckBox::EditMode)) {
        ui_.showMessage("Para efetuar esta operação é necessário ativar o modo de edição.");
        return;
    }
    using I = std::int64_t;
    if (sender == Sender::AddPasta) {
        std::string name = ui_.inputBox("Inclusão", "Entre com o nome da categoria:");
        if (name.empty()) return;
        Table1.appendRecord({Value(I(ProximoID)), Value(I(0)), Value(name), Value(std::string("-")), Value(), Value()});
        int registro = Table1.recNo();
        // The counters move on before the selection runs the save of the item
        // being left, so a failing save cannot leave an identifier to be reused.
        Node* node = AdicionaNo(nullptr, name, ProximoID, registro, true, false);
        ProximoID += 1;
        Lista.select(node);
    }
    if (sender == Sender::AddSub) {
        if (Lista.selectionCount() == 0) {
            ui_.showMessage("Selecione uma categoria primeiro.");
            return;
        }
        if (Table1.recordCount() == 0 || !canFileUnder(IDAtual)) {
            ui_.beep();
            return;
        }
        std::string name = ui_.inputBox("Inclusão", "Entre com o nome da subcategoria:");
        if (name.empty()) return;
        Table1.appendRecord(
            {Value(I(ProximoID)), Value(I(IDAtual)), Value(name), Value(std::string("-")), Value(), Value()});
        Node* node = nullptr;
        if (Node* parent = findParentCategory(IDAtual)) {
            int registro = Table1.recNo();
            node = AdicionaNo(parent, name, ProximoID, registro, true, false);
        }
        ProximoID += 1;
        if (node) Lista.select(node);
    }
    if (sender == Sender::AddSnippet) {
        if (Lista.selectionCount() == 0) {
            ui_.showMessage("Selecione uma categoria primeiro.");
            return;
        }
        if (!canFileUnder(IDAtual)) {
            ui_.beep();
            return;
        }
        std::string name = ui_.inputBox("Inclusão", "Entre com o nome do code snippet:");
        if (name.empty() || name == "-") {
            ui_.beep();
            return;
        }
        Table1.appendRecord({Value(I(IDAtual)), Value(I(0)), Value(std::string()), Value(name), Value(), Value()});
        if (Node* parent = findParentCategory(IDAtual)) {
            int registro = Table1.recNo();
            Node* node = AdicionaNo(parent, name, IDAtual, registro, false, false);
            TotalSnippets += 1;
            Lista.select(node);
        }
    }
}

}  // namespace korvana
