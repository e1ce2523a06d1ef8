#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "ui/AccessLetters.h"
#include "ui/Colors.h"
#include "ui/Dialogs.h"
#include "ui/FontDialog.h"
#include "ui/Icons.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

namespace korvana::ui {

namespace {

constexpr auto kTitle = "Korvana";
// The memos' design background: the system window colour.
constexpr std::int32_t kClWindow = std::int32_t(0xFF000005u);

// A panel whose children sit at fixed places, some of them kept at a fixed
// distance from the right edge when the panel is resized.
class Bar : public QFrame {
public:
    Bar(QWidget* parent, int designWidth) : QFrame(parent), designWidth_(designWidth) {}

    void anchorRight(QWidget* child) {
        anchored_.push_back({child, designWidth_ - (child->x() + child->width())});
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        for (const auto& [child, gap] : anchored_) child->move(width() - gap - child->width(), child->y());
    }

private:
    int designWidth_;
    std::vector<std::pair<QWidget*, int>> anchored_;
};

QFont toQFont(const FontSpec& spec) {
    QFont f(QString::fromStdString(spec.name));
    f.setStyleHint(QFont::TypeWriter);
    // Sizes far beyond any screen would stall the text layout.
    f.setPointSize(spec.size > 0 ? std::min(spec.size, 1000) : 10);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStrikeOut(spec.strikeOut);
    return f;
}

}  // namespace

QString MainWindow::defaultConfigPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
}

MainWindow::MainWindow(const QString& configPath, QWidget* parent) : QMainWindow(parent) {
    // The design fonts are Windows faces; point them at their metric twins.
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});

    const QString path = configPath.isEmpty() ? defaultConfigPath() : configPath;
    form_ = std::make_unique<TForm1>(*this, path.toStdString());

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvana v1.0"));
    buildControls();
    buildMenus();
    connectControls();
    setTabOrderChain();

    setMinimumSize(kMinWidth, kMinHeight);
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    splitter1_->setSizes({153, 370});
    splitter2_->setSizes({195, 106});
    lista_->setFocus();
}

MainWindow::~MainWindow() = default;

QToolButton* MainWindow::speedButton(QWidget* parent, const QString& name, int left, int top, int width,
                                     int height, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setGeometry(left, top, width, height);
    b->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAccessibleName(caption.isEmpty() ? hint : caption);
    b->setAccessibleDescription(hint);
    return b;
}

QPushButton* MainWindow::bitmapButton(QWidget* parent, const QString& name, int left, int top, int width,
                                      int height, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(left, top, width, height);
    b->setAutoDefault(false);
    b->setIconSize(QSize(16, 16));
    b->setToolTip(hint);
    b->setAccessibleName(caption);
    b->setAccessibleDescription(hint);
    return b;
}

void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(QFont(QStringLiteral("Tahoma"), 8));
    setCentralWidget(client);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // Toolbar.
    auto* bar1 = new Bar(client, kClientWidth);
    panel1_ = bar1;
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setFrameStyle(QFrame::Box | QFrame::Sunken);  // lowered outside, raised inside
    panel1_->setLineWidth(1);
    panel1_->setMidLineWidth(0);
    panel1_->setFixedHeight(32);
    clientLayout->addWidget(panel1_);
    addPasta_ = speedButton(panel1_, "AddPasta", 6, 5, 25, 22, {}, "Adicionar uma nova categoria");
    addSub_ = speedButton(panel1_, "AddSub", 37, 5, 25, 22, {},
                          "Adicionar uma nova subcategoria a partir da categoria atualmente selecionada");
    addSnippet_ = speedButton(panel1_, "AddSnippet", 68, 5, 25, 22, {}, "Adicionar um novo snippet");
    procurar_ = speedButton(panel1_, "Procurar", 99, 5, 25, 22, {}, "Procurar por um snippet");
    procurarProx_ = speedButton(panel1_, "ProcurarProx", 130, 5, 25, 22, {}, "Procurar próxima ocorrência...");
    apagar_ = speedButton(panel1_, "Apagar", 410, 5, 80, 22, "Remover", "Remove o item atualmente selecionado");
    speedButton1_ = speedButton(panel1_, "SpeedButton1", 495, 5, 25, 22, {},
                                "Atualiza informações do banco de dados");
    bar1->anchorRight(apagar_);
    bar1->anchorRight(speedButton1_);
    addPasta_->setIcon(picture(Picture::AddPasta));
    addSub_->setIcon(picture(Picture::AddSub));
    addSnippet_->setIcon(picture(Picture::AddSnippet));
    procurar_->setIcon(picture(Picture::Procurar));
    procurarProx_->setIcon(picture(Picture::ProcurarProx));
    apagar_->setIcon(picture(Picture::Apagar));
    speedButton1_->setIcon(picture(Picture::Refresh));
    procurarProx_->setEnabled(false);

    splitter1_ = new QSplitter(Qt::Horizontal, client);
    splitter1_->setObjectName(QStringLiteral("Splitter1"));
    splitter1_->setHandleWidth(3);
    splitter1_->setOpaqueResize(false);  // a line follows the mouse while dragging
    clientLayout->addWidget(splitter1_, 1);

    // The tree, framed by its panel.
    panel2_ = new QFrame(splitter1_);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    panel2_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel2_->setLineWidth(1);
    panel2_->setMinimumWidth(30);
    auto* panel2Layout = new QVBoxLayout(panel2_);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    lista_ = new TreeView(*form_, panel2_);
    lista_->setFrameShape(QFrame::NoFrame);
    lista_->setAccessibleName(QStringLiteral("Categorias e snippets"));
    panel2Layout->addWidget(lista_);

    // The text side.
    panel3_ = new QFrame(splitter1_);
    panel3_->setObjectName(QStringLiteral("Panel3"));
    panel3_->setFrameStyle(QFrame::NoFrame);
    panel3_->setLineWidth(1);
    panel3_->setMinimumWidth(30);
    auto* panel3Layout = new QVBoxLayout(panel3_);
    panel3Layout->setContentsMargins(5, 5, 5, 5);
    panel3Layout->setSpacing(0);

    label4_ = new QLabel(QStringLiteral("Código"), panel3_);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setFixedHeight(15);
    label4_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel3Layout->addWidget(label4_);

    splitter2_ = new QSplitter(Qt::Vertical, panel3_);
    splitter2_->setObjectName(QStringLiteral("Splitter2"));
    splitter2_->setHandleWidth(3);
    splitter2_->setOpaqueResize(false);
    splitter2_->setChildrenCollapsible(false);
    panel3Layout->addWidget(splitter2_, 1);

    auto* codeBlock = new QWidget(splitter2_);
    codeBlock->setObjectName(QStringLiteral("CodeBlock"));
    auto* codeLayout = new QVBoxLayout(codeBlock);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(0);
    codigo_ = new MemoEdit(codeBlock);
    codigo_->setObjectName(QStringLiteral("Codigo"));
    codigo_->setAccessibleName(QStringLiteral("Código"));
    codigo_->setMinimumSize(30, 30);
    codeLayout->addWidget(codigo_, 1);
    label4_->setBuddy(codigo_);

    auto* bar5 = new Bar(codeBlock, 360);
    panel5_ = bar5;
    panel5_->setObjectName(QStringLiteral("Panel5"));
    panel5_->setFrameStyle(QFrame::NoFrame);
    panel5_->setFixedHeight(31);
    codeLayout->addWidget(panel5_);
    checkBox2_ = new QCheckBox(QStringLiteral("Modo de edição"), panel5_);
    checkBox2_->setObjectName(QStringLiteral("CheckBox2"));
    checkBox2_->setGeometry(0, 7, 97, 17);
    checkBox2_->setToolTip(
        "Ativa o modo de edição: você poderá alterar qualquer um dos campos a qualquer momento");
    checkBox1_ = new QCheckBox(QStringLiteral("Quebra de linha"), panel5_);
    checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
    checkBox1_->setGeometry(100, 7, 97, 17);
    checkBox1_->setToolTip("Ativa a quebra de linha nos campos código e notas");
    for (QCheckBox* b : {checkBox1_, checkBox2_}) {
        b->setAccessibleName(b->text());
        b->setAccessibleDescription(b->toolTip());
    }
    // The design width fits the captions in Tahoma; a wider face would clip
    // them, so the boxes grow and keep their 3-pixel gap.
    checkBox2_->resize(std::max(97, checkBox2_->sizeHint().width()), 17);
    checkBox1_->setGeometry(checkBox2_->geometry().right() + 4, 7,
                            std::max(97, checkBox1_->sizeHint().width()), 17);
    copiar_ = speedButton(panel5_, "Copiar", 285, 3, 75, 25, "Copiar",
                          "Copia o conteúdo do snippet atual para o clipboard");
    copiar_->setIcon(picture(Picture::Copiar));
    bar5->anchorRight(copiar_);

    // Notes block.
    panel4_ = new QFrame(splitter2_);
    panel4_->setObjectName(QStringLiteral("Panel4"));
    panel4_->setFrameStyle(QFrame::NoFrame);
    panel4_->setMinimumHeight(30);
    auto* panel4Layout = new QVBoxLayout(panel4_);
    panel4Layout->setContentsMargins(0, 0, 0, 0);
    panel4Layout->setSpacing(0);
    label5_ = new QLabel(QStringLiteral("Notas"), panel4_);
    label5_->setObjectName(QStringLiteral("Label5"));
    label5_->setFixedHeight(15);
    label5_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel4Layout->addWidget(label5_);
    notas_ = new MemoEdit(panel4_);
    notas_->setObjectName(QStringLiteral("Notas"));
    notas_->setAccessibleName(QStringLiteral("Notas"));
    notas_->setMinimumSize(30, 30);
    panel4Layout->addWidget(notas_, 1);
    label5_->setBuddy(notas_);

    auto* bar6 = new Bar(panel4_, 360);
    panel6_ = bar6;
    panel6_->setObjectName(QStringLiteral("Panel6"));
    panel6_->setFrameStyle(QFrame::NoFrame);
    panel6_->setFixedHeight(33);
    panel4Layout->addWidget(panel6_);
    atualizaSnip_ = bitmapButton(panel6_, "AtualizaSnip", 0, 7, 80, 25, "Atualizar",
                                 "Clique aqui para efetuar as alterações feitas no snippet atual");
    bitBtn2_ = bitmapButton(panel6_, "BitBtn2", 202, 7, 75, 25, "Fundo",
                            "Clique aqui para alterar a cor de fundo das áreas de texto");
    bitBtn1_ = bitmapButton(panel6_, "BitBtn1", 280, 7, 80, 25, "Fonte...",
                            "Clique aqui para alterar a fonte dos campos código e notas");
    atualizaSnip_->setIcon(picture(Picture::AtualizaSnip));
    bitBtn2_->setIcon(picture(Picture::Fundo));
    bitBtn1_->setIcon(picture(Picture::Fonte));
    bar6->anchorRight(bitBtn2_);
    bar6->anchorRight(bitBtn1_);

    // The tree keeps its width and the code memo takes what the window gains.
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
    splitter1_->setCollapsible(0, true);   // the tree snaps shut below its minimum
    splitter1_->setCollapsible(1, false);
    splitter2_->setStretchFactor(0, 1);
    splitter2_->setStretchFactor(1, 0);
    splitter2_->setCollapsible(0, false);  // stops at the minimum, never snaps shut
    splitter2_->setCollapsible(1, false);

    // Memos: disabled and browse-only until a snippet is shown.
    for (MemoEdit* m : {codigo_, notas_}) {
        m->setEnabled(false);
        m->setBrowseOnly(true);
    }
    applyAppearance(FontSpec{}, kClWindow);
}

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
    const QStringList a = withAccessLetters(
        {"Criar nova categoria", "Criar nova subcategoria", "Adicionar um snippet", "Sair"});
    QAction* criarCategoria = menuAction(arquivo, "Criarnovacategoria1", a[0]);
    QAction* criarSub = menuAction(arquivo, "Criarnovasubcategoria1", a[1]);
    QAction* adicionarSnippet =
        menuAction(arquivo, "Adicionarumsnippet1", a[2], QKeySequence(Qt::CTRL | Qt::Key_N));
    arquivo->addSeparator();
    QAction* sair = menuAction(arquivo, "Sair1", a[3], QKeySequence(Qt::ALT | Qt::Key_X));

    QMenu* procurar = bar->addMenu(barCaptions[1]);
    procurar->setObjectName(QStringLiteral("Procurar1"));
    const QStringList p = withAccessLetters({"Procurar...", "Procurar próximo"});
    QAction* procuraGeral = menuAction(procurar, "Procurageral1", p[0], QKeySequence(Qt::CTRL | Qt::Key_F));
    procurar->addSeparator();
    QAction* procurarProximo = menuAction(procurar, "Procurarprximo1", p[1], QKeySequence(Qt::Key_F3));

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

    // Forwarders: each calls the shared handler with the button it stands for.
    auto forward = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { run(handler); });
    };
    TForm1& f = *form_;
    forward(criarCategoria, [&f] { f.AddPastaClick(Sender::AddPasta); });
    forward(criarSub, [&f] { f.AddPastaClick(Sender::AddSub); });
    forward(adicionarSnippet, [&f] { f.AddPastaClick(Sender::AddSnippet); });
    forward(sair, [&f] { f.Sair1Click(); });
    forward(procuraGeral, [&f] { f.ProcurarClick(Sender::Procurar); });
    forward(procurarProximo, [&f] { f.Procurarprximo1Click(); });
    forward(sobre, [&f] { f.Sobre1Click(); });
    forward(addCategoria, [&f] { f.AddPastaClick(Sender::AddPasta); });
    forward(addSubcategoria, [&f] { f.AddPastaClick(Sender::AddSub); });
    forward(addSnippet, [&f] { f.AddPastaClick(Sender::AddSnippet); });
    forward(remover, [&f] { f.ApagarClick(); });
}

void MainWindow::connectControls() {
    TForm1& f = *form_;
    auto click = [this](QAbstractButton* button, std::function<void()> handler) {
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

    connect(codigo_, &QPlainTextEdit::textChanged, this, [this, &f] { run([&f] { f.CodigoChange(); }); });
    connect(notas_, &QPlainTextEdit::textChanged, this, [this, &f] { run([&f] { f.NotasChange(); }); });
    auto keyDown = [this, &f](int vk, bool modifier) { run([&f, vk, modifier] { f.CodigoKeyDown(vk, modifier); }); };
    codigo_->setKeyDownHandler(keyDown);
    notas_->setKeyDownHandler(keyDown);

    // A right click opens the popup and leaves the selection alone.
    connect(lista_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu1_->popup(lista_->viewport()->mapToGlobal(pos)); });
}

void MainWindow::setTabOrderChain() {
    const std::vector<QWidget*> order = {lista_,  notas_,   bitBtn1_,    atualizaSnip_,
                                         bitBtn2_, codigo_, checkBox1_, checkBox2_};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void MainWindow::run(const std::function<void()>& handler) { form_->dispatch(handler); }

void MainWindow::create() {
    run([this] { form_->FormCreate(); });
}

void MainWindow::showAsConfigured() {
    if (isMaximized())
        showMaximized();
    else
        show();
}

MemoEdit* MainWindow::memo(korvana::Memo m) const { return m == korvana::Memo::Codigo ? codigo_ : notas_; }

QCheckBox* MainWindow::box(korvana::CheckBox b) const {
    return b == korvana::CheckBox::WordWrap ? checkBox1_ : checkBox2_;
}

// ---- Reporting -------------------------------------------------------------

void MainWindow::showMessage(const std::string& text) {
    CentredMessageBox box(this);
    setUpMessageBox(box, kTitle, QString::fromStdString(text), QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::showError(const std::string& text) {
    CentredMessageBox box(this);
    setUpMessageBox(box, kTitle, QString::fromStdString(text), QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::beep() { QApplication::beep(); }

bool MainWindow::confirm(const std::string& text, const std::string& caption) {
    CentredMessageBox box(this);
    setUpMessageBox(box, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::string MainWindow::inputBox(const std::string& caption, const std::string& prompt) {
    return InputDialog::ask(this, QString::fromStdString(caption), QString::fromStdString(prompt))
        .toStdString();
}

// ---- Memos -----------------------------------------------------------------

std::string MainWindow::memoText(korvana::Memo m) const { return memo(m)->crlfText(); }

void MainWindow::setMemoText(korvana::Memo m, const std::string& crlfText) {
    MemoEdit* edit = memo(m);
    bool changed;
    {
        // The change event is raised below, outside the signal, so that an
        // error it raises reaches the handler that set the text.
        const QSignalBlocker blocker(edit);
        changed = edit->setCrlfText(crlfText);
    }
    if (!changed) return;
    if (m == korvana::Memo::Codigo)
        form_->CodigoChange();
    else
        form_->NotasChange();
}

void MainWindow::clearMemo(korvana::Memo m) { setMemoText(m, {}); }

void MainWindow::setMemoEnabled(korvana::Memo m, bool enabled) { memo(m)->setEnabled(enabled); }

void MainWindow::setMemoReadOnly(korvana::Memo m, bool readOnly) { memo(m)->setBrowseOnly(readOnly); }

bool MainWindow::memoReadOnly(korvana::Memo m) const { return memo(m)->isReadOnly(); }

// ---- Check boxes, tree, frame, find next -----------------------------------

bool MainWindow::isChecked(korvana::CheckBox b) const { return box(b)->isChecked(); }

void MainWindow::setChecked(korvana::CheckBox b, bool checked) {
    QCheckBox* cb = box(b);
    if (cb->isChecked() == checked) return;
    {
        const QSignalBlocker blocker(cb);
        cb->setChecked(checked);
    }
    if (b == korvana::CheckBox::WordWrap)
        form_->CheckBox1Click();
    else
        form_->CheckBox2Click();
}

void MainWindow::setTreeReadOnly(bool readOnly) { lista_->setReadOnly(readOnly); }

void MainWindow::setEditFrameLowered(bool lowered) {
    panel3_->setFrameStyle(lowered ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    panel3_->setLineWidth(1);
}

void MainWindow::setFindNextEnabled(bool enabled) { procurarProx_->setEnabled(enabled); }

bool MainWindow::findNextEnabled() const { return procurarProx_->isEnabled(); }

// ---- Presentation ----------------------------------------------------------

void MainWindow::setWordWrap(bool wrap) {
    for (MemoEdit* m : {codigo_, notas_}) {
        m->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        m->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void MainWindow::applyAppearance(const FontSpec& font, std::int32_t background) {
    const QFont f = toQFont(font);
    for (MemoEdit* m : {codigo_, notas_}) {
        QPalette pal = m->palette();
        const QColor text = toQColor(font.color, QApplication::palette());
        const QColor base = toQColor(background, QApplication::palette());
        pal.setColor(QPalette::Active, QPalette::Text, text);
        pal.setColor(QPalette::Inactive, QPalette::Text, text);
        pal.setColor(QPalette::All, QPalette::Base, base);
        m->setPalette(pal);
        m->setFont(f);
    }
}

bool MainWindow::fontDialog(FontSpec& font) { return FontDialog::ask(this, font); }

bool MainWindow::colorDialog(std::int32_t& color) {
    QColorDialog dialog(toQColor(color, QApplication::palette()), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    color = fromQColor(dialog.selectedColor());
    return true;
}

void MainWindow::copyCodeToClipboard() {
    codigo_->selectAll();
    QGuiApplication::clipboard()->setText(QString::fromStdString(codigo_->crlfText()));
    QTextCursor cursor = codigo_->textCursor();
    cursor.movePosition(QTextCursor::Start);
    codigo_->setTextCursor(cursor);
    codigo_->ensureCursorVisible();
}

// ---- The window -------------------------------------------------------------

WindowRect MainWindow::windowRect() const { return WindowRect{x(), y(), width(), height()}; }

void MainWindow::setWindowSize(int w, int h) {
    resize(std::max(w, minimumWidth()), std::max(h, minimumHeight()));
}

void MainWindow::setWindowPos(int x, int y) { move(x, y); }

int MainWindow::screenWidth() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int MainWindow::screenHeight() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

bool MainWindow::isMaximized() const { return QMainWindow::isMaximized(); }

void MainWindow::setMaximized() { setWindowState(windowState() | Qt::WindowMaximized); }

void MainWindow::terminate() {
    // exit(), not quit(): quit() would ask the window to close, and this
    // road must not run the close query.
    terminateRequested_ = true;
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool allowed = false;
    run([&] { allowed = form_->FormCloseQuery(); });
    event->setAccepted(allowed);
}

}  // namespace korvana::ui
