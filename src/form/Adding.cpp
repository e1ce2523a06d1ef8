// Adding categories, subcategories and snippets.
#include <algorithm>
#include <limits>

#include "form/Form.h"

namespace korvana {

Node* TForm1::findParentCategory(std::int32_t id) const { return Lista.firstCategoryWithId(id); }

namespace {
// A category whose ID reads 0 (a record with no value there) cannot hold new
// items: a PARENTID of 0 files a subcategory at the top level, and a snippet
// with ID 0 names no category. Giving it a fresh identifier would mean
// rewriting the records already filed under it, so adding is refused.
bool canFileUnder(std::int32_t categoryId) { return categoryId != 0; }

const char* const kParentGone =
    "A categoria escolhida foi apagada ou alterada por outro programa. Nada foi incluído. Use o botão de "
    "recarregar (a engrenagem) para ver a outra versão.";
const char* const kMoveTargetGone =
    "A categoria escolhida foi apagada ou alterada por outro programa. A mudança de categoria não foi gravada. "
    "Use o botão de recarregar (a engrenagem) para ver a outra versão.";
const char* const kNoIdentifierLeft =
    "Não há mais identificadores livres para uma nova categoria: a tabela já usa o maior possível. Nada foi "
    "incluído.";
}  // namespace

std::int32_t TForm1::newCategoryId() {
    // Another window may have added categories since this tree was built:
    // the identifiers already in the table count as well.
    const std::int64_t next = std::max<std::int64_t>(ProximoID, std::int64_t(Table1.largestId()) + 1);
    if (next > std::numeric_limits<std::int32_t>::max()) throw StoreError(kNoIdentifierLeft);
    return static_cast<std::int32_t>(next);
}

void TForm1::takeCategoryId(std::int32_t id) {
    ProximoID = id < std::numeric_limits<std::int32_t>::max() ? id + 1 : id;
}

void TForm1::requireParentCategory(std::int32_t id) {
    // The record of the node the new item goes under; without such a node
    // the record is filed by its ID alone and shows after a refresh.
    if (Node* parent = findParentCategory(id); parent && !Table1.holdsCategory(parent->data.Registro, id))
        throw StoreError(kParentGone);
}

void TForm1::requireMoveTarget(std::int32_t id) {
    Node* category = findParentCategory(id);
    if (!category || !Table1.holdsCategory(category->data.Registro, id)) throw StoreError(kMoveTargetGone);
}

void TForm1::AddPastaClick(Sender sender) {
    if (!ui_.isChecked(CheckBox::EditMode)) {
        ui_.showMessage("Para efetuar esta operação é necessário ativar o modo de edição.");
        return;
    }
    using I = std::int64_t;
    if (sender == Sender::AddPasta) {
        std::string name = ui_.inputBox("Inclusão", "Entre com o nome da categoria:");
        if (name.empty()) return;
        std::int32_t id = 0;
        {
            SnippetTable::Transaction tx(Table1);
            id = newCategoryId();
            Table1.appendRecord({Value(I(id)), Value(I(0)), Value(name), Value(std::string("-")), Value(), Value()});
            tx.commit();
        }
        int registro = Table1.recNo();
        // The counters move on before the selection runs the save of the item
        // being left, so a failing save cannot leave an identifier to be reused.
        Node* node = AdicionaNo(nullptr, name, id, registro, true, false);
        takeCategoryId(id);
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
        std::int32_t id = 0;
        {
            SnippetTable::Transaction tx(Table1);
            requireParentCategory(IDAtual);
            id = newCategoryId();
            Table1.appendRecord(
                {Value(I(id)), Value(I(IDAtual)), Value(name), Value(std::string("-")), Value(), Value()});
            tx.commit();
        }
        Node* node = nullptr;
        if (Node* parent = findParentCategory(IDAtual)) {
            int registro = Table1.recNo();
            node = AdicionaNo(parent, name, id, registro, true, false);
        }
        takeCategoryId(id);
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
        {
            SnippetTable::Transaction tx(Table1);
            requireParentCategory(IDAtual);
            Table1.appendRecord({Value(I(IDAtual)), Value(I(0)), Value(std::string()), Value(name), Value(), Value()});
            tx.commit();
        }
        if (Node* parent = findParentCategory(IDAtual)) {
            int registro = Table1.recNo();
            Node* node = AdicionaNo(parent, name, IDAtual, registro, false, false);
            TotalSnippets += 1;
            Lista.select(node);
        }
    }
}

}  // namespace korvana
