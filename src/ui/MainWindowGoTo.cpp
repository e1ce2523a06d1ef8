// "Ir para...": the quick pick's box over the window's tree. The snippet
// chosen is selected as a click selects it: through the selection handler,
// which saves a pending edit of the item left first.
#include <vector>

#include "picking/PickTree.h"
#include "search/Picker.h"
#include "ui/MainWindow.h"
#include "ui/PickerBox.h"
#include "ui/TreeView.h"

namespace korvana::ui {

void MainWindow::IrPara1Click() {
    // Read when asked: the tree is the one shown now, and the box is modal.
    PickIndex index;
    std::vector<Node*> nodes;
    picking::addTreeSnippets(form_->Lista, index, nodes);
    PickerBox box(this);
    box.setIndex(&index);
    Node* chosen = nullptr;
    box.setChooser([&](std::uint32_t entry, bool) {
        chosen = nodes[entry];
        return true;
    });
    box.placeCentred();
    if (box.exec() != QDialog::Accepted || !chosen) return;
    run([this, chosen] { form_->Lista.select(chosen); });
    // The press selects, the release is the click.
    if (form_->Lista.selected() == chosen) run([this] { form_->ListaClick(); });
    lista_->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvana::ui
