// The trash's commands in the window: the line that offers to undo a
// removal, "Desfazer" (Ctrl+Z in the tree, and in "Arquivo"), "Lixeira...",
// "Versões anteriores..." in the tree's popup, and their two dialogs.
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

namespace korvana::ui {

namespace {

// Reads the bytes as UTF-8, so text handed to this window must already be in that encoding.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Memo text comes with CR LF; the viewer shows plain line breaks.
QString shown(const std::string& crlf) {
    QString t = q(crlf);
    // Only whole CR LF pairs change: "a\r\nb" (four characters) becomes "a\nb" (three), while a
    // lone CR or LF stays as it came.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

}  // namespace

// Needs form_, lista_, speedButton1_ and the menus to exist already. No trash logic lives here:
// each command calls a handler of the form through run(), so the button, the shortcut and the menu
// item for undoing all end in the same DesfazerClick.
void MainWindow::buildTrashCommands() {
    // The undo line: a status bar, shown only while there is a removal to undo.
    undoBar_ = new QWidget(this);
    undoBar_->setObjectName(QStringLiteral("UndoBar"));
    auto* row = new QHBoxLayout(undoBar_);
    row->setContentsMargins(4, 0, 4, 0);
    undoText_ = new QLabel(undoBar_);
    undoText_->setObjectName(QStringLiteral("UndoText"));
    // Without this QLabel guesses the format, and a notice holding something like "<b>x</b>" would
    // lose its tags instead of showing them.
    undoText_->setTextFormat(Qt::PlainText);
    auto* undo = new QPushButton(QStringLiteral("Desfazer"), undoBar_);
    undo->setObjectName(QStringLiteral("UndoButton"));
    auto* dismiss = new QToolButton(undoBar_);
    dismiss->setObjectName(QStringLiteral("UndoDismiss"));
    dismiss->setText(QStringLiteral("×"));
    dismiss->setToolTip(QStringLiteral("Fechar"));
    // The visible text is only a "×" sign, which tells a screen reader nothing useful.
    dismiss->setAccessibleName(QStringLiteral("Fechar"));
    // Stretch 1 gives the text all the spare width and keeps both buttons at the right end.
    row->addWidget(undoText_, 1);
    row->addWidget(undo);
    row->addWidget(dismiss);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(undoBar_, 1);
    statusBar()->hide();
    // Tab reaches the line's buttons after every control of the design.
    QWidget::setTabOrder(speedButton1_, undo);
    // The chain is built link by link, so this call has to follow the one that places the undo
    // button.
    QWidget::setTabOrder(undo, dismiss);

    // The lambdas below capture the form object itself, not this local name, so they stay valid
    // after the method returns for as long as that form lives.
    TForm1& f = *form_;
    connect(undo, &QPushButton::clicked, this, [this, &f] { run([&f] { f.DesfazerClick(); }); });
    // Hides the line and calls nothing in the form; the shortcut and the menu item stay connected.
    connect(dismiss, &QToolButton::clicked, this, [this] { statusBar()->hide(); });

    // Ctrl+Z undoes a removal only while the tree has the focus: in the
    // memos it stays the editor's own undo.
    auto* ctrlZ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), lista_);
    ctrlZ->setObjectName(QStringLiteral("DesfazerAtalho"));
    // The label editor opened inside the tree is a widget of its own, so it too keeps Ctrl+Z for
    // its text while a rename is going on.
    ctrlZ->setContext(Qt::WidgetShortcut);
    connect(ctrlZ, &QShortcut::activated, this, [this, &f] { run([&f] { f.DesfazerClick(); }); });

    if (auto* arquivo = menuBar()->findChild<QMenu*>(QStringLiteral("Arquivo1"))) {
        QAction* sair = arquivo->findChild<QAction*>(QStringLiteral("Sair1"));
        QAction* before = nullptr;
        // findChild looks at ownership, not at what the menu lists. The position is used only if
        // the action is really listed; otherwise `before` stays null and the insertions below
        // append at the end.
        for (QAction* a : arquivo->actions())
            if (a == sair) before = a;
        // The menu shows Ctrl+Z; the key itself is the tree's (above).
        auto* desfazer = new QAction(QStringLiteral("&Desfazer remoção"), arquivo);
        desfazer->setObjectName(QStringLiteral("Desfazer1"));
        desfazer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        // With the default window-wide context this action and the tree's shortcut would both
        // claim Ctrl+Z, and Qt activates neither of two ambiguous shortcuts.
        desfazer->setShortcutContext(Qt::WidgetShortcut);
        auto* lixeira = new QAction(QStringLiteral("&Lixeira..."), arquivo);
        lixeira->setObjectName(QStringLiteral("Lixeira1"));
        // Each insertion lands directly in front of `before`, so the calls' order is the menu's
        // order: undo, trash, separator, then "Sair1".
        arquivo->insertAction(before, desfazer);
        arquivo->insertAction(before, lixeira);
        arquivo->insertSeparator(before);
        connect(desfazer, &QAction::triggered, this, [this, &f] { run([&f] { f.DesfazerClick(); }); });
        connect(lixeira, &QAction::triggered, this, [this, &f] { run([&f] { f.LixeiraClick(); }); });
    }
    if (popupMenu1_) {
        QAction* before = popupMenu1_->findChild<QAction*>(QStringLiteral("Removeritemselecionar1"));
        const QList<QAction*> actions = popupMenu1_->actions();
        // -1 when the action was not found. With the action at 2, the anchor is the entry at 1 and
        // the new item takes that place; at 0 or -1 the anchor is `before` itself, and a null one
        // appends.
        const int at = static_cast<int>(actions.indexOf(before));
        // Before the separator that stands in front of "Remover item selecionado".
        QAction* anchor = at > 0 ? actions[at - 1] : before;
        auto* versoes = new QAction(QStringLiteral("&Versões anteriores..."), popupMenu1_);
        versoes->setObjectName(QStringLiteral("Versoesanteriores1"));
        popupMenu1_->insertAction(anchor, versoes);
        connect(versoes, &QAction::triggered, this, [this, &f] { run([&f] { f.VersoesClick(); }); });
    }
}

void MainWindow::showUndoNotice(const std::string& text) {
    // The label doubles as the sign that buildTrashCommands has run; before that, a notice is
    // dropped.
    if (!undoText_) return;
    undoText_->setText(q(text));
    undoBar_->setAccessibleName(q(text));
    statusBar()->show();
}

void MainWindow::hideUndoNotice() {
    if (undoText_) statusBar()->hide();
}

// Blocks until the dialog closes and returns the chosen row as an index into `lines`, or -1 when
// nothing is to be put back.
int MainWindow::trashDialog(const std::vector<TrashLine>& lines) {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("LixeiraDialog"));
    dialog.setWindowTitle(QStringLiteral("Lixeira"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("LixeiraLista"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(
        {QStringLiteral("O quê"), QStringLiteral("De onde"), QStringLiteral("Quando"), QStringLiteral("Snippets")});
    // Rows keep the order of `lines` and the list is never sorted, which is what lets a row number
    // serve as the index returned.
    for (const TrashLine& l : lines)
        list->addTopLevelItem(new QTreeWidgetItem({q(l.what), q(l.from), q(l.when), q(l.snippets)}));
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Gives "Recolocar" a row to act on even if the user accepts without touching the list.
    if (!lines.empty()) list->setCurrentItem(list->topLevelItem(0));
    auto* empty = new QLabel(QStringLiteral("A lixeira está vazia."), &dialog);
    empty->setVisible(lines.empty());
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* putBack = buttons->addButton(QStringLiteral("Recolocar"), QDialogButtonBox::AcceptRole);
    putBack->setObjectName(QStringLiteral("Recolocar"));
    putBack->setEnabled(!lines.empty());
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QTreeWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(list);
    layout->addWidget(empty);
    layout->addWidget(buttons);
    dialog.resize(560, 320);
    // The button is disabled for an empty trash; the second test keeps -1 as the answer however
    // the dialog was accepted.
    if (dialog.exec() != QDialog::Accepted || lines.empty()) return -1;
    return list->indexOfTopLevelItem(list->currentItem());
}

// Shows one version at a time and returns the index into `lines` of the one to restore, or -1 when
// the dialog is closed without restoring. It changes nothing itself.
int MainWindow::versionsDialog(const std::string& snippet, const std::vector<VersionLine>& lines) {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("VersoesDialog"));
    dialog.setWindowTitle(QStringLiteral("Versões anteriores de \"%1\"").arg(q(snippet)));
    auto* layout = new QVBoxLayout(&dialog);
    auto* split = new QSplitter(&dialog);
    auto* dates = new QListWidget(split);
    dates->setObjectName(QStringLiteral("VersoesDatas"));
    for (const VersionLine& l : lines) dates->addItem(q(l.when));
    auto* texts = new QWidget(split);
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    auto* code = new QPlainTextEdit(texts);
    code->setObjectName(QStringLiteral("VersoesCodigo"));
    auto* notes = new QPlainTextEdit(texts);
    notes->setObjectName(QStringLiteral("VersoesNotas"));
    for (QPlainTextEdit* e : {code, notes}) {
        e->setReadOnly(true);
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    // Old code appears in the same font as the main window's code memo, when that memo exists.
    code->setFont(codigo_ ? codigo_->font() : code->font());
    textLayout->addWidget(new QLabel(QStringLiteral("Código"), texts));
    textLayout->addWidget(code, 3);
    textLayout->addWidget(new QLabel(QStringLiteral("Notas"), texts));
    textLayout->addWidget(notes, 1);
    // Only the pane with the texts grows with the dialog; the dates keep their width.
    split->setStretchFactor(1, 1);
    split->setSizes({150, 470});
    // The lambda refers to this function's locals and to `lines`, which works because exec() keeps
    // the function running while the user moves through the dates.
    connect(dates, &QListWidget::currentRowChanged, &dialog, [&](int r) {
        // Qt reports -1 when no row is current. That is tested before the cast, which would turn
        // it into a huge index.
        if (r < 0 || std::size_t(r) >= lines.size()) return;
        code->setPlainText(shown(lines[std::size_t(r)].code));
        notes->setPlainText(shown(lines[std::size_t(r)].notes));
    });
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* restore = buttons->addButton(QStringLiteral("Restaurar esta versão"), QDialogButtonBox::AcceptRole);
    restore->setObjectName(QStringLiteral("RestaurarVersao"));
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(split);
    layout->addWidget(buttons);
    // Has to come after the connect above: this change of row is what fills both memos for the
    // first version.
    if (!lines.empty()) dates->setCurrentRow(0);
    dialog.resize(640, 420);
    if (dialog.exec() != QDialog::Accepted) return -1;
    // With no versions there is no current row, so this too gives -1.
    return dates->currentRow();
}

}  // namespace korvana::ui
