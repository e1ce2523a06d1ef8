#include "ui/TreeView.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <vector>

#include "ui/Accessibility.h"
#include "ui/Colors.h"
#include "ui/TreeModel.h"

namespace korvana::ui {

namespace {

// Paints the selection only while the tree has the focus, paints the drop
// target as selected, and edits labels in a line of at most 255 characters.
class TreeDelegate : public QStyledItemDelegate {
public:
    explicit TreeDelegate(TreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("RenameEdit"));
        editor->setAccessibleName(QStringLiteral("Novo nome"));
        editor->setMaxLength(255);
        return editor;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        opt.rect.setWidth(qMin(opt.rect.width(), sizeHint(option, index).width()));
        if (index.isValid() && index == view_->dropTarget())
            opt.state |= QStyle::State_Selected | QStyle::State_Active;
        else if (!view_->hasFocus())
            opt.state &= ~QStyle::State_Active;  // the inactive group paints no highlight
        QStyledItemDelegate::paint(painter, opt, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // A node taken by Ctrl+X shows a faded picture and a slanted name
        // until it is put down; its name keeps its colours.
        if (index.isValid() && index == view_->cutIndex()) {
            const QSize size = view_->iconSize();
            option->icon = QIcon(option->icon.pixmap(size, view_->devicePixelRatioF(), QIcon::Disabled));
            option->font.setItalic(true);
        }
    }

private:
    TreeView* view_;
};

// A desktop tree highlights the selected label only, never the lines and
// buttons left of it.
class LabelOnlySelectionStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_ItemView_ShowDecorationSelected) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// The one column is as wide as its widest label, so that long names scroll
// sideways. Qt measures the labels again (up to a thousand rows of text
// layout) on every change of an item's data; a change of the picture alone,
// which every selection change makes, leaves every width as it was (all the
// tree's pictures have the same size), so it measures nothing then.
class LabelWidthHeader : public QHeaderView {
public:
    explicit LabelWidthHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // As the tree view's own header is set up.
        setSectionsMovable(true);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override {
        if (roles.size() == 1 && roles.first() == Qt::DecorationRole) return;
        QHeaderView::dataChanged(topLeft, bottomRight, roles);
    }
};

}  // namespace

TreeView::TreeView(TForm1& form, QWidget* parent) : QTreeView(parent), form_(form) {
    setObjectName(QStringLiteral("Lista"));
    setAccessibleName(QStringLiteral("Categorias e snippets"));

    model_ = new TreeModel(form_.Lista, this);
    model_->setRenameHandler([this](Node* node, const std::string& text) {
        bool accepted = false;
        form_.dispatch([&] { accepted = form_.ListaEdited(node, text); });
        return accepted;
    });
    setHeader(new LabelWidthHeader(this));
    setModel(model_);
    setItemDelegate(new TreeDelegate(this));
    auto* style = new LabelOnlySelectionStyle;
    style->setParent(this);
    setStyle(style);

    setHeaderHidden(true);
    setIndentation(27);
    setFrameShape(QFrame::NoFrame);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);  // keeps layout cheap with 100,000 nodes
    setAnimated(false);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the label shows the selection, and long names scroll sideways
    // instead of being cut short.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    followTheme();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { onViewSelectionChanged(); });
    connect(model_, &TreeModel::treeSelectionChanged, this, &TreeView::followTreeSelection);
    connect(model_, &TreeModel::revealNodeRequested, this, &TreeView::reveal);
    connect(model_, &TreeModel::expandNodeRequested, this, [this](Node* node) { expand(model_->indexOf(node)); });
    connect(model_, &TreeModel::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        // Opened by hand or by a key beyond the limit: closed again at once,
        // before any layout can recurse through it.
        if (withinReach(model_->index(0, 0, i)) != model_->index(0, 0, i)) {
            collapse(i);
            sayTooDeep();
            return;
        }
        announceExpansion(i);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) { announceExpansion(i); });

    if (Node* n = form_.Lista.selected()) followTreeSelection(n);
}

TreeView::~TreeView() {
    // Stop observing the tree before the view goes: the form lives on.
    setModel(nullptr);
    delete model_;
}

void TreeView::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

bool TreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A label edit always concerns the selected node, and never happens in
    // read-only mode or while a drag is in progress.
    if (readOnly_ || state() == DraggingState || dragStarted_) return false;
    if (TreeModel::nodeOf(index) != form_.Lista.selected()) return false;
    return QTreeView::edit(index, trigger, event);
}

// --- Selection ----------------------------------------------------------

void TreeView::onViewSelectionChanged() {
    // Qt moves the selection by itself while rows go; the tree decides then.
    if (syncing_ || model_->isChanging()) return;
    Tree& tree = form_.Lista;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    Node* node = rows.isEmpty() ? nullptr : TreeModel::nodeOf(rows.first());
    if (!node) {
        // The tree never loses its selected node to the user.
        if (tree.selected()) followTreeSelection(tree.selected());
        return;
    }
    if (node == tree.selected()) return;
    if (node == refused_) return;
    form_.dispatch([&] { tree.select(node); });
    if (tree.selected() == node) return;
    // Refused: the view goes back to the tree's selection once Qt has done
    // moving its current row, and asks no second time meanwhile.
    refused_ = node;
    ++refusals_;
    QTimer::singleShot(0, this, [this] {
        refused_ = nullptr;
        followTreeSelection(form_.Lista.selected());
    });
}

void TreeView::followTreeSelection(Node* node) {
    QScopedValueRollback<bool> guard(syncing_, true);
    if (!node) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex i = model_->indexOf(node);
    if (currentIndex() != i || !selectionModel()->isSelected(i))
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TreeView::reveal(Node* node) {
    if (!node) return;
    std::vector<Node*> ancestors;
    for (Node* p = node->parent; p; p = p->parent) ancestors.push_back(p);
    if (ancestors.size() > std::size_t(kDeepestOpenLevel)) {
        // Opened down to the limit; the node itself stays inside its
        // deepest shown ancestor, which comes into view, and the user is told.
        ancestors.erase(ancestors.begin(), ancestors.end() - kDeepestOpenLevel);
        sayTooDeep();
    }
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) expand(model_->indexOf(*it));
    scrollTo(model_->indexOf(node));
}

QModelIndex TreeView::withinReach(const QModelIndex& index) const {
    const Node* n = TreeModel::nodeOf(index);
    if (!n) return index;
    std::size_t depth = 0;  // open ancestors it needs
    for (const Node* p = n->parent; p; p = p->parent) ++depth;
    while (depth > std::size_t(kDeepestOpenLevel)) {
        n = n->parent;
        --depth;
    }
    return n == TreeModel::nodeOf(index) ? index : model_->indexOf(n);
}

void TreeView::sayTooDeep() {
    // After the change that led here has finished.
    QTimer::singleShot(0, this, [this] { form_.dispatch([this] { form_.ui().showMessage(kTooDeepMessage); }); });
}

// --- Keyboard -----------------------------------------------------------

bool TreeView::event(QEvent* event) {
    // The platform's own keyboard request for a context menu (the Menu key on
    // some desktops) opens it where Shift+F10 does, not under the mouse.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        emit keyboardPopupRequested(keyboardPopupPoint());
        return true;
    }
    const bool result = QTreeView::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange) followTheme();
    return result;
}

void TreeView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        event->accept();
        emit keyboardPopupRequested(keyboardPopupPoint());
        return;
    }
    if (event->key() == Qt::Key_Asterisk) {
        // Qt opens the whole subtree in one recursive layout: not for a
        // subtree that reaches beyond the levels the view opens.
        const Node* top = TreeModel::nodeOf(currentIndex());
        int level = 0, deepest = 0;  // of the deepest node it would open
        for (const Node* p = top; p; p = p->parent) ++level;
        std::vector<std::pair<const Node*, int>> pending;
        if (top) pending.emplace_back(top, level);
        while (!pending.empty() && deepest <= kDeepestOpenLevel) {
            const auto [n, at] = pending.back();
            pending.pop_back();
            if (n->children.empty()) continue;
            deepest = std::max(deepest, at);
            for (const auto& c : n->children) pending.emplace_back(c.get(), at + 1);
        }
        if (deepest > kDeepestOpenLevel) {
            event->accept();
            sayTooDeep();
            return;
        }
    }
    if (event->matches(QKeySequence::Cut)) {
        event->accept();
        cutSelected();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        pasteOnSelected();
        return;
    }
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier && cut_.isValid()) {
        event->accept();
        const QModelIndex was = cut_;
        cut_ = QPersistentModelIndex();
        update(was);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TreeView::scrollTo(const QModelIndex& shown, ScrollHint hint) {
    // Qt opens every ancestor of the row it scrolls to.
    const QModelIndex index = withinReach(shown);
    // Vertically only: the narrow tree scrolled sideways to a deep node hides
    // the top-level categories and their buttons, so the sideways position
    // is the user's alone.
    QScrollBar* bar = horizontalScrollBar();
    const int x = bar->value();
    QTreeView::scrollTo(index, hint);
    bar->setValue(x);
}

QPoint TreeView::keyboardPopupPoint() {
    const QModelIndex index = model_->indexOf(form_.Lista.selected());
    if (!index.isValid()) return QPoint(0, 0);
    scrollTo(index);
    const QRect label = labelRect(index);
    // Below the name, clear of it, so that the menu leaves the node readable;
    // inside the tree when the name lies beyond its sides.
    const int x = qBound(0, label.left() + iconSize().width(), qMax(0, viewport()->width() - 1));
    return QPoint(x, label.bottom() + 1);
}

void TreeView::cutSelected() {
    Node* node = form_.Lista.selected();
    bool accepted = false;
    // The same test a drag over the tree passes.
    form_.dispatch([&] { accepted = node && form_.ListaDragOver(true); });
    const QModelIndex was = cut_;
    if (!accepted) {
        cut_ = QPersistentModelIndex();
        if (was.isValid()) update(was);
        form_.dispatch([this] { form_.ui().beep(); });
        return;
    }
    cut_ = QPersistentModelIndex(model_->indexOf(node));
    if (was.isValid()) update(was);
    update(cut_);
}

void TreeView::pasteOnSelected() {
    Node* moving = TreeModel::nodeOf(cut_);
    const QModelIndex was = cut_;
    cut_ = QPersistentModelIndex();
    if (was.isValid()) update(was);
    if (!moving) {
        form_.dispatch([this] { form_.ui().beep(); });
        return;
    }
    Tree& tree = form_.Lista;
    Node* target = tree.selected();
    // A drag starts by selecting the dragged node (the node left is saved),
    // then drops on the target's label: the same handler with the same zone.
    if (moving != tree.selected()) {
        form_.dispatch([&] { tree.select(moving); });
        if (tree.selected() != moving) return;  // the selection was refused and said why
    }
    form_.dispatch([&] { form_.ListaDragDrop(true, HitZone::OnItem, target); });
}

void TreeView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) followTheme();
}

void TreeView::followTheme() {
    // A new desktop theme: the text is paired again with the white background.
    if (followingTheme_) return;  // setPalette raises the change it answers
    QScopedValueRollback<bool> guard(followingTheme_, true);
    setPalette(treePalette(QApplication::palette(this)));
}

// --- Accessibility ------------------------------------------------------

QAccessibleInterface* TreeView::accessibleRow(const QModelIndex& index) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(this);
    const QRect cell = visualRect(index);
    if (!tree || !cell.isValid() || !viewport()->rect().intersects(cell)) return nullptr;
    const QPoint centre = viewport()->mapToGlobal(cell.center());
    return tree->childAt(centre.x(), centre.y());
}

void TreeView::announceExpansion(const QModelIndex& index) {
    // Qt's tree only reports the rows it adds or removes; a screen reader is
    // told that the node itself opened or closed, and, when it is the focused
    // row, hears that row again with its new state.
    QAccessibleInterface* row = accessibleRow(index);
    if (!row) return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent stateEvent(row, changed);
    sendAccessibleEvent(&stateEvent);
    if (hasFocus() && index == currentIndex()) {
        QAccessibleEvent focusEvent(row, QAccessible::Focus);
        sendAccessibleEvent(&focusEvent);
    }
}

// --- Mouse --------------------------------------------------------------

void TreeView::mousePressEvent(QMouseEvent* event) {
    dragStarted_ = false;
    leftPressed_ = event->button() == Qt::LeftButton;
    if (!leftPressed_) {
        // A right click opens the popup menu and leaves the selection alone.
        event->accept();
        return;
    }
    const int refusalsBefore = refusals_;
    QTreeView::mousePressEvent(event);
    pressRefused_ = refusals_ != refusalsBefore;
}

void TreeView::mouseMoveEvent(QMouseEvent* event) {
    // Once a drag has ended, the rest of the press must not drag-select.
    if (dragStarted_) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void TreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    const bool click = event->button() == Qt::LeftButton && leftPressed_ && !dragStarted_ && !pressRefused_;
    leftPressed_ = false;
    pressRefused_ = false;
    // Every click in the tree runs the click handler, on a node or not.
    if (click) form_.dispatch([this] { form_.ListaClick(); });
}

void TreeView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void TreeView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

// --- Geometry -----------------------------------------------------------

QModelIndex TreeView::rowIndexAt(const QPoint& pos) const {
    // Only the row matters: any point of it across the whole width counts.
    const int left = columnViewportPosition(0);
    const int right = left + qMax(columnWidth(0), 1) - 1;
    return indexAt(QPoint(qBound(left, pos.x(), right), pos.y()));
}

Node* TreeView::nodeAt(const QPoint& pos) const { return TreeModel::nodeOf(rowIndexAt(pos)); }

QRect TreeView::labelRect(const QModelIndex& index) const {
    const QRect cell = visualRect(index);
    if (!cell.isValid()) return {};
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = cell;
    const int width = itemDelegate()->sizeHint(opt, index).width();
    return QRect(cell.left(), cell.top(), qMin(width, cell.width()), cell.height());
}

namespace {
constexpr int kButtonHalfWidth = 6;
}  // namespace

HitZone TreeView::hitZoneAt(const QPoint& pos) const {
    const QModelIndex index = rowIndexAt(pos);
    if (!index.isValid()) return HitZone::Below;
    // visualRect starts after the indentation; the strip just left of it
    // holds the expand button, and further left the ancestors' indentation.
    const QRect label = labelRect(index);
    if (pos.x() >= label.left()) return pos.x() <= label.right() ? HitZone::OnItem : HitZone::OnRight;
    // Only the button's own box (drawn around the middle of the node's strip,
    // with a little slack) is the button; the rest of the strip is indentation,
    // so a top-level category with children still has an indentation to drop into.
    const int buttonCentre = label.left() - indentation() + indentation() / 2;
    if (model_->hasChildren(index) && std::abs(pos.x() - buttonCentre) <= kButtonHalfWidth) return HitZone::OnButton;
    return HitZone::OnIndent;
}

}  // namespace korvana::ui
