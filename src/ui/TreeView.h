// The category tree "Lista": shows the core tree through TreeModel and
// forwards the user's actions to the form's handlers. Its own logic is only
// geometry: which zone of the tree a point lies in.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

#include "form/Form.h"

class QAccessibleInterface;
class QMimeData;

namespace korvana::ui {

class TreeModel;

class TreeView : public QTreeView {
    Q_OBJECT
public:
    // The form must outlive the view.
    explicit TreeView(TForm1& form, QWidget* parent = nullptr);
    ~TreeView() override;

    TreeModel* treeModel() const { return model_; }

    // In-place renaming is possible only while the tree is not read-only.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // A label's in-place editor is open.
    bool isEditing() const { return state() == EditingState; }

    // The zone of the tree a viewport point lies in, as the drop handler
    // needs it, and the node whose row contains the point (none below the last).
    HitZone hitZoneAt(const QPoint& viewportPos) const;
    Node* nodeAt(const QPoint& viewportPos) const;
    // Drops the dragged node at a viewport point: what dropEvent does.
    void dropAt(const QPoint& viewportPos, bool sourceIsLista);

    // The node's icon and label, in viewport coordinates.
    QRect labelRect(const QModelIndex& index) const;
    // The node shown as the drop target while a drag is over the tree.
    QModelIndex dropTarget() const { return dropTarget_; }

    // The data a drag from this view carries: it tells this view's drags
    // from any other. The caller owns it.
    QMimeData* dragMimeData() const;
    static const char* const kDragMimeType;

    // Moving a snippet by keys, the drag and drop of the keyboard: Ctrl+X
    // takes the selected node as a drag would (refused with a beep where a
    // drag is refused), Ctrl+V drops it on the selected node's label.
    void cutSelected();
    void pasteOnSelected();
    // The node taken by Ctrl+X and not yet put down (invalid for none).
    QModelIndex cutIndex() const { return cut_; }

    // The screen reader's face of a row, while the row is on screen.
    QAccessibleInterface* accessibleRow(const QModelIndex& index);

    // Where the popup menu opens when asked for from the keyboard: below the
    // selected node's label, in viewport coordinates.
    QPoint keyboardPopupPoint();

    // Scrolls to the row vertically, as Qt does, and never sideways: the
    // horizontal position changes only when the user scrolls.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Qt lays out the rows of open categories by recursion, one level a
    // call: the view opens no category nested deeper than this, and a node
    // below them is shown through its deepest ancestor within reach.
    static constexpr int kDeepestOpenLevel = 10'000;
    static constexpr const char* kTooDeepMessage =
        "Este item está a mais de 10000 níveis de profundidade: a árvore abre só os 10000 primeiros níveis.";

signals:
    // The Menu key or Shift+F10: the popup menu at this viewport point, its
    // first entry active.
    void keyboardPopupRequested(const QPoint& viewportPos);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void onViewSelectionChanged();
    void followTreeSelection(Node* node);
    void reveal(Node* node);
    // The node, or its ancestor at the deepest level the view opens.
    QModelIndex withinReach(const QModelIndex& index) const;
    void sayTooDeep();
    bool cameFromHere(const QDropEvent* event) const;
    bool acceptsDrag(const QDropEvent* event);
    void setDropTarget(const QModelIndex& index);
    QModelIndex rowIndexAt(const QPoint& viewportPos) const;
    void followTheme();
    void announceExpansion(const QModelIndex& index);

    TForm1& form_;
    TreeModel* model_ = nullptr;
    bool readOnly_ = true;
    bool syncing_ = false;  // the view is following the tree's selection
    // A row the form refused to select (its save failed): Qt may select it
    // again while it finishes the same key or click; compared, never used.
    const Node* refused_ = nullptr;
    bool dragStarted_ = false;  // since the last press
    bool leftPressed_ = false;
    // Selections the form refused, and whether the last press made one: its
    // click then runs no second save of the same text, so one error shows.
    int refusals_ = 0;
    bool pressRefused_ = false;
    QPersistentModelIndex dropTarget_;
    QPersistentModelIndex cut_;
    bool followingTheme_ = false;
};

}  // namespace korvana::ui
