// The window's commands: menus, shortcuts, and every control's signal
// forwarded to the form's handler.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include "ui/AccessLetters.h"
#include "ui/CodeColouring.h"
#include "ui/HelpWindow.h"
#include "ui/ImportDialog.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

namespace korvana::ui {

// The action belongs to the menu, which deletes it; adding it to the window as well shares it
// without passing ownership. With an empty shortcut it stays in the menu alone.
QAction* MainWindow::menuAction(QMenu* menu, const QString& name, const QString& caption,
                                const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);  // the shortcut works from every control of the window
    }
    return a;
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const QStringList barCaptions = withAccessLetters({"&Arquivo", "Procurar", "Sobre..."});

    QMenu* arquivo = bar->addMenu(barCaptions[0]);
    arquivo->setObjectName(QStringLiteral("Arquivo1"));
    // Entries are picked by index, not by place in the menu: a[4], the import, is put above a[3],
    // Sair. A caption inserted in the middle shifts the indexes after it.
    const QStringList a = withAccessLetters({"Criar nova categoria", "Criar nova subcategoria", "Adicionar um snippet",
                                             "Sair", "Importar de outro programa..."});
    QAction* criarCategoria = menuAction(arquivo, "Criarnovacategoria1", a[0]);
    QAction* criarSub = menuAction(arquivo, "Criarnovasubcategoria1", a[1]);
    QAction* adicionarSnippet = menuAction(arquivo, "Adicionarumsnippet1", a[2], QKeySequence(Qt::CTRL | Qt::Key_N));
    arquivo->addSeparator();
    QAction* importar = menuAction(arquivo, "Importardeoutroprograma1", a[4]);
    QAction* sair = menuAction(arquivo, "Sair1", a[3], QKeySequence(Qt::ALT | Qt::Key_X));

    QMenu* procurar = bar->addMenu(barCaptions[1]);
    procurar->setObjectName(QStringLiteral("Procurar1"));
    const QStringList p = withAccessLetters({"Procurar...", "Procurar próximo", "Ir para..."});
    QAction* procuraGeral = menuAction(procurar, "Procurageral1", p[0], QKeySequence(Qt::CTRL | Qt::Key_F));
    procurar->addSeparator();
    QAction* procurarProximo = menuAction(procurar, "Procurarprximo1", p[1], QKeySequence(Qt::Key_F3));
    QAction* irPara = menuAction(procurar, "IrPara1", p[2], QKeySequence(Qt::CTRL | Qt::Key_P));
    // Goes straight to the window's own method instead of through run, which the form's handlers
    // below use.
    connect(irPara, &QAction::triggered, this, [this] { IrPara1Click(); });

    // The bar item itself is the About command.
    QAction* sobre = bar->addAction(barCaptions[2]);
    sobre->setObjectName(QStringLiteral("Sobre1"));

    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    const QStringList u = withAccessLetters({"Adicionar categoria...", "Adicionar subcategoria...",
                                             "Adicionar snippet...", "Remover item selecionado", "Cancelar"});
    QAction* addCategoria = menuAction(popupMenu1_, "Adicionarcategoria1", u[0]);
    QAction* addSubcategoria = menuAction(popupMenu1_, "Adicionarsubcategoria1", u[1]);
    QAction* addSnippet = menuAction(popupMenu1_, "Adicionarsnippet1", u[2]);
    popupMenu1_->addSeparator();
    QAction* remover = menuAction(popupMenu1_, "Removeritemselecionar1", u[3]);
    popupMenu1_->addSeparator();
    menuAction(popupMenu1_, "Cancelar1", u[4]);  // only closes the menu

    // F1: the keys of the window and where its files live. Like the other
    // shortcuts it works from every control.
    auto* ajuda = new QAction(QStringLiteral("Atalhos e ajuda"), this);
    ajuda->setObjectName(QStringLiteral("Ajuda1"));
    ajuda->setShortcut(QKeySequence(Qt::Key_F1));
    ajuda->setShortcutContext(Qt::WindowShortcut);
    addAction(ajuda);
    connect(ajuda, &QAction::triggered, this, [this] { showHelpWindow(); });

    // Forwarders: each calls the shared handler with the button it stands for.
    auto forward = [this](QAction* action, const std::function<void()>& handler) {
        // handler is copied into the connection because the parameter is gone once forward
        // returns, long before the action is triggered.
        connect(action, &QAction::triggered, this, [this, handler] { run(handler); });
    };
    // form_ has to be set by now. The lambdas refer to the form itself, so they stay valid after
    // this function returns, as long as form_ holds the same object.
    TForm1& f = *form_;
    forward(criarCategoria, [&f] { f.AddPastaClick(Sender::AddPasta); });
    forward(criarSub, [&f] { f.AddPastaClick(Sender::AddSub); });
    forward(adicionarSnippet, [&f] { f.AddPastaClick(Sender::AddSnippet); });
    // The whole import runs inside dispatch, so an error thrown by importFrom takes the same road
    // as one from a form handler.
    forward(importar, [this, &f] { importFromOtherProgram(this, f); });
    forward(sair, [&f] { f.Sair1Click(); });
    forward(procuraGeral, [&f] { f.ProcurarClick(Sender::Procurar); });
    // F3 has a handler of its own, while the toolbar's button calls ProcurarClick with
    // Sender::ProcurarProx.
    forward(procurarProximo, [&f] { f.Procurarprximo1Click(); });
    forward(sobre, [&f] { f.Sobre1Click(); });
    // The popup's three add commands pass the same Sender as the menu bar and the toolbar, so the
    // form cannot tell which of them was used.
    forward(addCategoria, [&f] { f.AddPastaClick(Sender::AddPasta); });
    forward(addSubcategoria, [&f] { f.AddPastaClick(Sender::AddSub); });
    forward(addSnippet, [&f] { f.AddPastaClick(Sender::AddSnippet); });
    forward(remover, [&f] { f.ApagarClick(); });
}

// The constructor calls this after buildControls: the buttons and memos have to exist, as connect
// refuses a null sender and the command would stay dead.
void MainWindow::connectControls() {
    TForm1& f = *form_;
    auto click = [this](QAbstractButton* button, const std::function<void()>& handler) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { run(handler); });
    };
    click(addPasta_, [&f] { f.AddPastaClick(Sender::AddPasta); });
    click(addSub_, [&f] { f.AddPastaClick(Sender::AddSub); });
    click(addSnippet_, [&f] { f.AddPastaClick(Sender::AddSnippet); });
    click(procurar_, [&f] { f.ProcurarClick(Sender::Procurar); });
    click(procurarProx_, [&f] { f.ProcurarClick(Sender::ProcurarProx); });
    click(apagar_, [&f] { f.ApagarClick(); });
    click(speedButton1_, [&f] { f.SpeedButton1Click(); });
    click(copiar_, [&f] { f.CopiarClick(); });
    click(atualizaSnip_, [&f] { f.AtualizaSnipClick(Sender::AtualizaSnip); });
    click(bitBtn1_, [&f] { f.BitBtn1Click(); });
    click(bitBtn2_, [&f] { f.BitBtn2Click(); });

    // The user's toggles; changes made through setChecked call the handler themselves.
    connect(checkBox1_, &QCheckBox::toggled, this, [this, &f] { run([&f] { f.CheckBox1Click(); }); });
    connect(checkBox2_, &QCheckBox::toggled, this, [this, &f] { run([&f] { f.CheckBox2Click(); }); });
    // Presentation only: the window colours or stops colouring, the form keeps the state.
    connect(checkBox3_, &QCheckBox::toggled, this, [this](bool on) { colouring_->setEnabled(on); });

    // Qt sends textChanged for text set by the program as well as for typing, unless signals are
    // blocked meanwhile, so a call is no proof of a keystroke.
    connect(codigo_, &QPlainTextEdit::textChanged, this, [this, &f] { run([&f] { f.CodigoChange(); }); });
    connect(notas_, &QPlainTextEdit::textChanged, this, [this, &f] { run([&f] { f.NotasChange(); }); });
    // Both memos share this handler, so CodigoKeyDown also gets the keys of the notes and is not
    // told which memo they came from.
    auto keyDown = [this, &f](int vk, bool modifier) { run([&f, vk, modifier] { f.CodigoKeyDown(vk, modifier); }); };
    codigo_->setKeyDownHandler(keyDown);
    notas_->setKeyDownHandler(keyDown);

    // A right click opens the popup and leaves the selection alone.
    connect(lista_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu1_->popup(lista_->viewport()->mapToGlobal(pos)); });
    // From the keyboard it opens at the selected node with its first entry
    // active, so that a screen reader reads that entry at once.
    connect(lista_, &TreeView::keyboardPopupRequested, this, [this](const QPoint& pos) {
        // The position arrives in the viewport's coordinates, while popup expects screen ones.
        popupMenu1_->popup(lista_->viewport()->mapToGlobal(pos));
        // Set once the menu is showing. value(0) gives null for an empty menu, where at(0) would
        // be out of range.
        popupMenu1_->setActiveAction(popupMenu1_->actions().value(0));
    });
}

// Handlers have to finish before this returns: closeEvent reads a local variable that its handler
// fills.
void MainWindow::run(const std::function<void()>& handler) { form_->dispatch(handler); }

void MainWindow::showHelpWindow() {
    HelpPlaces places;
    // A relative path is resolved against the current folder, so the help names the full place
    // even if the file does not exist yet.
    places.library = QFileInfo(QString::fromStdString(form_->Table1.path())).absoluteFilePath();
    places.settings = QFileInfo(QString::fromStdString(form_->ArquivoConfig)).absoluteFilePath();
    // Empty until setBackupsFolder has been given a folder.
    places.backups = backupsFolder_;
    showHelp(this, places);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Starts as a refusal, so the window stays open if dispatch takes an error that FormCloseQuery
    // threw before allowed was assigned.
    bool allowed = false;
    run([&] { allowed = form_->FormCloseQuery(); });
    event->setAccepted(allowed);
}

}  // namespace korvana::ui
