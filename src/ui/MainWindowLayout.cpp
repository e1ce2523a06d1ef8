// The window's layout: every control built at its design place, and the tab order.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "ui/CheckFrames.h"
#include "ui/CodeColouring.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

namespace korvana::ui {

namespace {

// The memos' design background: the system window colour.
constexpr std::int32_t kClWindow = std::int32_t(0xFF000005u);

const QKeySequence kCopiarShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
const QKeySequence kRefreshShortcut(Qt::Key_F5);

// A panel whose children sit at fixed places, some of them kept at a fixed
// distance from the right edge when the panel is resized.
class Bar : public QFrame {
public:
    // designWidth is the width the children's coordinates were laid out for. It is not applied as
    // a size; it only serves to work out the gaps in anchorRight.
    Bar(QWidget* parent, int designWidth) : QFrame(parent), designWidth_(designWidth) {}

    void anchorRight(QWidget* child) { anchored_.push_back({child, designWidth_ - (child->x() + child->width())}); }

protected:
    // Recomputes each anchored child's left edge from the new width and leaves its height on the
    // bar alone. With the toolbar at 626 pixels, Apagar moves to 626 - 36 - 80 = 510. Children
    // that were never anchored keep their place.
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        for (const auto& [child, gap] : anchored_) child->move(width() - gap - child->width(), child->y());
    }

private:
    int designWidth_;
    // Each entry pairs a child with its gap. The pointers are borrowed: the children belong to
    // their Qt parent.
    std::vector<std::pair<QWidget*, int>> anchored_;
};

}  // namespace

QToolButton* MainWindow::speedButton(QWidget* parent, const QString& name, int left, int top, int width, int height,
                                     const QString& caption, const QString& hint) {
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

QPushButton* MainWindow::bitmapButton(QWidget* parent, const QString& name, int left, int top, int width, int height,
                                      const QString& caption, const QString& hint) {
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
    speedButton1_ = speedButton(panel1_, "SpeedButton1", 495, 5, 25, 22, {}, "Atualiza informações do banco de dados");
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
    // The refresh has no menu entry either: Tab reaches it, and F5.
    speedButton1_->setFocusPolicy(Qt::TabFocus);
    speedButton1_->setShortcut(kRefreshShortcut);
    speedButton1_->setToolTip(speedButton1_->toolTip() +
                              QStringLiteral(" (%1)").arg(kRefreshShortcut.toString(QKeySequence::NativeText)));
    speedButton1_->setAccessibleName(speedButton1_->toolTip());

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
    buildCodeHeader(label4_, languageLabel_, checkBox3_);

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
    colouring_ = new CodeColouring(codigo_, languageLabel_, this);

    auto* bar5 = new Bar(codeBlock, 360);
    panel5_ = bar5;
    panel5_->setObjectName(QStringLiteral("Panel5"));
    panel5_->setFrameStyle(QFrame::NoFrame);
    panel5_->setFixedHeight(31);
    codeLayout->addWidget(panel5_);
    checkBox2_ = new QCheckBox(QStringLiteral("Modo de edição"), panel5_);
    checkBox2_->setObjectName(QStringLiteral("CheckBox2"));
    checkBox2_->setGeometry(0, 7, 97, 17);
    checkBox2_->setToolTip("Ativa o modo de edição: você poderá alterar qualquer um dos campos a qualquer momento");
    checkBox1_ = new QCheckBox(QStringLiteral("Quebra de linha"), panel5_);
    checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
    checkBox1_->setGeometry(100, 7, 97, 17);
    checkBox1_->setToolTip("Ativa a quebra de linha nos campos código e notas");
    auto* frames = new CheckFrameStyle;
    frames->setParent(this);
    for (QCheckBox* b : {checkBox1_, checkBox2_}) {
        b->setStyle(frames);
        b->setAccessibleName(b->text());
        b->setAccessibleDescription(b->toolTip());
    }
    // The design width fits the captions in Tahoma; a wider face would clip
    // them, so the boxes grow and keep their 3-pixel gap.
    checkBox2_->resize(std::max(97, checkBox2_->sizeHint().width()), 17);
    checkBox1_->setGeometry(checkBox2_->geometry().right() + 4, 7, std::max(97, checkBox1_->sizeHint().width()), 17);
    copiar_ =
        speedButton(panel5_, "Copiar", 285, 3, 75, 25, "Copiar", "Copia o conteúdo do snippet atual para o clipboard");
    copiar_->setIcon(picture(Picture::Copiar));
    // The one command of the window with no menu entry: Tab reaches it (a
    // click still leaves the focus where it was) and it has a key, named in
    // its hint.
    copiar_->setFocusPolicy(Qt::TabFocus);
    copiar_->setShortcut(kCopiarShortcut);
    copiar_->setToolTip(copiar_->toolTip() +
                        QStringLiteral(" (%1)").arg(kCopiarShortcut.toString(QKeySequence::NativeText)));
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
    followThemeInIcons();
    bar6->anchorRight(bitBtn2_);
    bar6->anchorRight(bitBtn1_);

    // The tree keeps its width and the code memo takes what the window gains.
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
    splitter1_->setCollapsible(0, true);  // the tree snaps shut below its minimum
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

void MainWindow::setTabOrderChain() {
    const std::vector<QWidget*> order = {lista_,  notas_,     bitBtn1_,   atualizaSnip_, bitBtn2_,     checkBox3_,
                                         codigo_, checkBox1_, checkBox2_, copiar_,       speedButton1_};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

}  // namespace korvana::ui
