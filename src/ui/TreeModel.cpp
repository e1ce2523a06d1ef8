/*
 * Lets Qt's views walk the core tree without a copy of it: each valid index carries its Node's
 * address, and row and parent are read from the node. Changes arrive in begin/end pairs around the
 * tree's own work, and changing_ stays above zero until Qt's closing signals have gone out, so
 * TreeView can ignore selection moves made by Qt meanwhile. During a reset, single-node news is
 * held back and the selection is announced once at the end. Edits travel the other way, from
 * setData through the rename handler.
 */
#include "ui/TreeModel.h"

#include <QPixmap>

#include "ui/Icons.h"
#include "ui/Memo.h"

namespace korvana::ui {

namespace {

// The selected node already shows its own picture (the blue sheet): the
// view must not tint it with the highlight colour as well.
QIcon untinted(const QIcon& source) {
    QIcon icon;
    // Pixmaps of 16 and 32 pixels, for normal and doubled screens.
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = source.pixmap(QSize(16, 16), dpr);
        icon.addPixmap(pm, QIcon::Normal);
        // Without a pixmap for the selected mode, QIcon would derive a tinted one from the normal
        // picture.
        icon.addPixmap(pm, QIcon::Selected);
    }
    return icon;
}

}  // namespace

QIcon treePicture(int imageIndex) {
    switch (imageIndex) {
        case kImageFolder: return picture(Picture::TreeFolder);
        case kImageSheet: return picture(Picture::TreeSheet);
        case kImageSheetSelected: return picture(Picture::TreeSheetSelected);
        default: return {};
    }
}

TreeModel::TreeModel(Tree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {
    tree_.setObserver(this);
    decorated_ = tree_.selected();
}

// The tree outlives the model and would otherwise go on calling a destroyed observer.
TreeModel::~TreeModel() { tree_.setObserver(nullptr); }

// The cast holds only for indexes made by this model; one from another model or a proxy must not
// be passed.
Node* TreeModel::nodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TreeModel::indexOf(const Node* node) const {
    // The root is never a row: a top-level node's parent therefore comes out as the invalid index,
    // as Qt expects.
    if (!node || node == tree_.root()) return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const Node* p = parent.isValid() ? nodeOf(parent) : tree_.root();
    if (parent.isValid() && parent.column() != 0) return {};
    if (row >= static_cast<int>(p->children.size())) return {};
    return createIndex(row, 0, p->children[row].get());
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    const Node* n = nodeOf(child);
    if (!n) return {};
    return indexOf(n->parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(tree_.root()->children.size());
    if (parent.column() != 0) return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    const Node* n = nodeOf(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole: return fromStored(n->text);
        case Qt::AccessibleDescriptionRole: {
            // What the picture tells a sighted user, and the depth a screen
            // reader cannot learn from the row itself.
            int level = 0;
            // The root is not counted: a snippet inside a top-level category gives 2, read as
            // "Snippet, nível 2".
            for (const Node* p = n; p && p != tree_.root(); p = p->parent) ++level;
            // A node with children is called a category even if its own flag says otherwise.
            const bool folder = n->data.EhCategoria || !n->children.empty();
            return QStringLiteral("%1, nível %2")
                .arg(folder ? QStringLiteral("Categoria") : QStringLiteral("Snippet"))
                .arg(level);
        }
        case Qt::DecorationRole: {
            // The selected node shows its selected picture (the blue sheet of a snippet).
            static const QIcon pictures[3] = {untinted(treePicture(0)), untinted(treePicture(1)),
                                              untinted(treePicture(2))};
            // Asks the tree, not decorated_, so the tree's selection must already have changed
            // when a repaint is requested.
            int i = n == tree_.selected() ? n->selectedIndex : n->imageIndex;
            if (i < 0 || i > 2) return {};
            return pictures[i];
        }
        default: return {};
    }
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return QStringLiteral("Nome");
    return QAbstractItemModel::headerData(section, orientation, role);
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Node* n = nodeOf(index);
    // No dataChanged follows from here; the view learns of a new name through nodeChanged.
    if (!n || role != Qt::EditRole || !rename_) return false;
    return rename_(n, value.toString().toStdString());
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the area outside the nodes, which takes drops as well.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

// --- Tree announcements -------------------------------------------------

void TreeModel::beginReset() {
    // Counted before Qt is told, because views react inside the signal and may ask isChanging() at
    // once.
    ++changing_;
    resetting_ = true;
    decorated_ = nullptr;
    beginResetModel();
}

void TreeModel::endReset() {
    endResetModel();
    resetting_ = false;
    --changing_;
    decorated_ = tree_.selected();
    // Sent after the flags are cleared, so listeners may use indexes again and are not ignored as
    // part of the change.
    if (decorated_) emit treeSelectionChanged(tree_.selected());
}

void TreeModel::beginInsert(Node* parent, int row) {
    ++changing_;
    beginInsertRows(indexOf(parent), row, row);
}

void TreeModel::endInsert() {
    endInsertRows();
    --changing_;
}

void TreeModel::beginRemove(Node* parent, int row) {
    ++changing_;
    const Node* gone = normalized(parent)->children[row].get();
    // Climbs from the decorated node to see whether it goes too, as when a category is removed
    // with the selected snippet inside. Kept, the pointer would dangle and the next
    // selectionChanged would use it.
    for (const Node* n = decorated_; n; n = n->parent)
        if (n == gone) {
            decorated_ = nullptr;
            break;
        }
    beginRemoveRows(indexOf(parent), row, row);
}

void TreeModel::endRemove() {
    endRemoveRows();
    --changing_;
}

void TreeModel::beginMove(Node* node, Node* newParent, int destRow) {
    ++changing_;
    // The tree counts destRow as beginMoveRows does and never announces a
    // move to where the node already stands; should Qt still refuse the
    // move, a layout change expresses it all the same.
    QModelIndex from = indexOf(node->parent);
    // destRow counts rows as they stand before the move: taking row 1 to just after row 3 under
    // the same parent passes 4, and the node ends at row 3.
    moveAsLayout_ = !beginMoveRows(from, node->row, node->row, indexOf(newParent), destRow);
    if (moveAsLayout_) beginLayoutChange({});
}

void TreeModel::endMove() {
    // endMoveRows may only close a move that beginMoveRows accepted, hence the remembered flag.
    if (moveAsLayout_)
        endLayoutChange();
    else
        endMoveRows();
    moveAsLayout_ = false;
    --changing_;
}

void TreeModel::beginReorder(Node* parent) {
    ++changing_;
    QList<QPersistentModelIndex> parents;
    // For the top level this is a list with one invalid index, unlike the empty list of the move
    // fallback, which stands for the whole model.
    parents.append(QPersistentModelIndex(indexOf(parent)));
    beginLayoutChange(parents);
}

void TreeModel::endReorder(Node*) {
    endLayoutChange();
    --changing_;
}

void TreeModel::beginLayoutChange(const QList<QPersistentModelIndex>& parents) {
    layoutParents_ = parents;
    emit layoutAboutToBeChanged(layoutParents_, QAbstractItemModel::VerticalSortHint);
    // Nodes keep their addresses: remember each held index's node and
    // point the index at that node's new row afterwards.
    heldIndexes_.clear();
    // Taken after the signal, since selection models and views may create persistent indexes in
    // answer to it, and those need moving too.
    const QModelIndexList held = persistentIndexList();
    heldIndexes_.reserve(held.size());
    for (const QModelIndex& i : held) heldIndexes_.emplace_back(i, nodeOf(i));
}

void TreeModel::endLayoutChange() {
    QModelIndexList from, to;
    from.reserve(static_cast<qsizetype>(heldIndexes_.size()));
    to.reserve(static_cast<qsizetype>(heldIndexes_.size()));
    for (const auto& [i, n] : heldIndexes_) {
        from.append(i);
        // The two lists run in parallel: a node sorted from row 3 to row 0 pairs its old index (3)
        // with a new one (0) on the same address.
        to.append(n ? createIndex(n->row, i.column(), n) : QModelIndex());
    }
    heldIndexes_.clear();
    // Must precede layoutChanged, on which views read their persistent indexes again.
    changePersistentIndexList(from, to);
    emit layoutChanged(layoutParents_, QAbstractItemModel::VerticalSortHint);
    layoutParents_.clear();
}

void TreeModel::nodeChanged(Node* node) {
    // Indexes cannot be used in mid-reset, and views read everything afresh when it ends.
    if (resetting_) return;
    QModelIndex i = indexOf(node);
    emit dataChanged(i, i);
}

void TreeModel::redecorate(const Node* node) {
    if (!node || resetting_) return;
    QModelIndex i = indexOf(node);
    // Naming the picture's role alone lets the tree's header skip measuring the labels again.
    emit dataChanged(i, i, {Qt::DecorationRole});
}

void TreeModel::selectionChanged(Node* node) {
    if (resetting_) return;  // followed up when the reset ends
    const Node* before = decorated_;
    decorated_ = node;
    // Selecting the same node again repaints nothing but is still announced below, so a view that
    // strayed can return to it.
    if (before != node) {
        redecorate(before);
        redecorate(node);
    }
    emit treeSelectionChanged(node);
}

void TreeModel::expandRequested(Node* node) {
    // Dropped during a reset and, unlike the selection, not made up for afterwards.
    if (!resetting_) emit expandNodeRequested(node);
}

void TreeModel::revealRequested(Node* node) {
    if (!resetting_) emit revealNodeRequested(node);
}

void TreeModel::repaintRequested() { emit repaintNeeded(); }

}  // namespace korvana::ui
