// The Qt face of the core tree: a thin adapter that answers the view's
// questions straight from the nodes (O(1) each) and turns every change the
// tree announces into the matching model signal pair.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <functional>
#include <string>
#include <vector>

#include "tree/Tree.h"

namespace korvana::ui {

// The tree's picture for an image index (0 folder, 1 sheet, 2 blue sheet).
QIcon treePicture(int imageIndex);

class TreeModel : public QAbstractItemModel, public TreeObserver {
    Q_OBJECT
public:
    // Confirms a rename; returns false when the new text is refused.
    using RenameHandler = std::function<bool(Node*, const std::string&)>;

    // Registers itself as the tree's observer; the tree must outlive the model.
    explicit TreeModel(Tree& tree, QObject* parent = nullptr);
    ~TreeModel() override;

    Tree& tree() { return tree_; }
    void setRenameHandler(RenameHandler h) { rename_ = std::move(h); }

    static Node* nodeOf(const QModelIndex& index);
    QModelIndex indexOf(const Node* node) const;  // invalid for none or the root
    // True between the begin and end of a structural change of the tree.
    bool isChanging() const { return changing_ > 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The one column's title, which a screen reader reads; the header stays hidden.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Edits never change the text here: the rename handler does, through the tree.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

signals:
    // The tree's selection changed from code or from the view (nullptr: none).
    void treeSelectionChanged(korvana::Node* node);
    void expandNodeRequested(korvana::Node* node);
    void revealNodeRequested(korvana::Node* node);
    void repaintNeeded();

private:
    // TreeObserver
    void beginReset() override;
    void endReset() override;
    void beginInsert(Node* parent, int row) override;
    void endInsert() override;
    void beginRemove(Node* parent, int row) override;
    void endRemove() override;
    void beginMove(Node* node, Node* newParent, int destRow) override;
    void endMove() override;
    void beginReorder(Node* parent) override;
    void endReorder(Node* parent) override;
    void nodeChanged(Node* node) override;
    void selectionChanged(Node* node) override;
    void expandRequested(Node* node) override;
    void revealRequested(Node* node) override;
    void repaintRequested() override;

    const Node* normalized(const Node* parent) const { return parent ? parent : tree_.root(); }
    // Layout change with every persistent index re-pointed at its node's new row.
    void beginLayoutChange(const QList<QPersistentModelIndex>& parents);
    void endLayoutChange();
    void redecorate(const Node* node);

    Tree& tree_;
    RenameHandler rename_;
    int changing_ = 0;
    bool resetting_ = false;
    // A move Qt cannot express as a row move falls back to a layout change.
    bool moveAsLayout_ = false;
    QList<QPersistentModelIndex> layoutParents_;
    std::vector<std::pair<QModelIndex, Node*>> heldIndexes_;
    // The node shown with its selected picture; cleared before it can dangle.
    const Node* decorated_ = nullptr;
};

}  // namespace korvana::ui
