// The tree view's drag and drop: a node dragged within this view moves
// through the form's drop handler; drags from anywhere else are refused.
#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyleOptionViewItem>

#include "ui/TreeModel.h"
#include "ui/TreeView.h"

namespace korvana::ui {

// Carries a node drag from its start to the drop, and paints the branch lines. startDrag tags the
// drag's data with this view's identity; the enter and move handlers ask the form whether the drag
// may land, and a move marks the row under the pointer. dropEvent clears that mark and the drag
// state, then turns the point into a zone and a node for the form, whose handler does the moving.
const char* const TreeView::kDragMimeType = "application/x-korvana-lista-node";

namespace {

// The process id keeps apart two running programs whose views lie at the same address: process
// 4711 with its view at address 4096 gives "4711:4096".
QByteArray dragIdentity(const TreeView* view) {
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(view));
}

}  // namespace

// --- Drag and drop ------------------------------------------------------

void TreeView::startDrag(Qt::DropActions) {
    // The press has selected the node: the dragged node is the selected one.
    const QModelIndex index = model_->indexOf(form_.Lista.selected());
    if (!index.isValid()) return;
    // Stays set after the drag until the next press, so the release runs no click handler and
    // further moves select nothing.
    dragStarted_ = true;

    // Events run while exec waits, and the drag object may be gone when it returns; the guarded
    // pointer is then null.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(dragMimeData());

    const QRect label = labelRect(index);
    if (label.isValid()) {
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels: a label of 100 x 20 at ratio 2 needs 200 x 40, while the painter
        // still works in label units.
        QPixmap pixmap(label.size() * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        opt.rect = QRect(QPoint(0, 0), label.size());
        itemDelegate()->paint(&painter, opt, index);
        painter.end();
        drag->setPixmap(pixmap);
        const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos()) - label.topLeft();
        // The picture stays where it was grabbed: a label at (54, 40) with the pointer at (60, 45)
        // gives (6, 5). A pointer already off the label gets a fixed point instead.
        drag->setHotSpot(label.translated(-label.topLeft()).contains(cursor) ? cursor : QPoint(8, 8));
    }

    // A drop moves the node through the tree and the table; nothing is ever
    // removed here, whatever action the drag reports.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (drag) drag->deleteLater();
    setDropTarget({});
    setState(NoState);
}

QMimeData* TreeView::dragMimeData() const {
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragMimeType), dragIdentity(this));
    return mime;
}

// The source widget settles it within one process; source() is null for a drag from another
// application, so the identity in the data is compared too.
bool TreeView::cameFromHere(const QDropEvent* event) const {
    if (event->source() == this || event->source() == viewport()) return true;
    const QMimeData* mime = event->mimeData();
    return mime && mime->data(QString::fromLatin1(kDragMimeType)) == dragIdentity(this);
}

bool TreeView::acceptsDrag(const QDropEvent* event) {
    bool accept = false;
    const bool fromHere = cameFromHere(event);
    form_.dispatch([&] { accept = form_.ListaDragOver(fromHere); });
    return accept;
}

void TreeView::setDropTarget(const QModelIndex& index) {
    if (QModelIndex(dropTarget_) == index) return;
    const QModelIndex before = dropTarget_;
    dropTarget_ = index;
    if (before.isValid()) update(before);
    if (index.isValid()) update(index);
}

void TreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    setState(DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrag(event)) {
        setDropTarget({});
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    setDropTarget(rowIndexAt(pos));
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (hasAutoScroll()) {
        const QRect area = viewport()->rect();
        const int m = autoScrollMargin();
        if (pos.y() - area.top() < m || area.bottom() - pos.y() < m || pos.x() - area.left() < m ||
            area.right() - pos.x() < m)
            startAutoScroll();
    }
}

void TreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget({});
    stopAutoScroll();
    setState(NoState);
    event->accept();
}

void TreeView::dropEvent(QDropEvent* event) {
    setDropTarget({});
    stopAutoScroll();
    setState(NoState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropAt(event->position().toPoint(), cameFromHere(event));
}

// A point on no row reaches the handler as Below with a null target.
void TreeView::dropAt(const QPoint& pos, bool sourceIsLista) {
    const HitZone zone = hitZoneAt(pos);
    Node* target = zone == HitZone::Below ? nullptr : nodeAt(pos);
    form_.dispatch([&] { form_.ListaDragDrop(sourceIsLista, zone, target); });
}

// --- Painting -----------------------------------------------------------

void TreeView::drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const {
    // Dotted lines joining siblings and parents, and a boxed plus or minus
    // on every node with children, as a desktop tree draws them.
    const int ind = indentation();
    if (ind <= 0 || !index.isValid()) return;
    const QColor lineColor(128, 128, 128);
    auto vdots = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (((x + y) & 1) == 0) p->fillRect(x, y, 1, 1, lineColor);
    };
    auto hdots = [&](int x0, int x1, int y) {
        for (int x = x0; x <= x1; ++x)
            if (((x + y) & 1) == 0) p->fillRect(x, y, 1, 1, lineColor);
    };

    p->save();
    const int midY = rect.top() + rect.height() / 2;
    // rect ends where the label's cell begins. With an indentation of 27 and a right edge of 53,
    // left is 27 and midX 40, the same centre hitZoneAt computes for the button; the two must
    // change together.
    const int left = rect.right() + 1 - ind;  // the node's own strip
    const int midX = left + ind / 2;
    const QModelIndex parent = index.parent();
    const bool hasNext = index.row() + 1 < model_->rowCount(parent);
    const bool hasAbove = index.row() > 0 || parent.isValid();
    hdots(midX, left + ind - 2, midY);
    // The first top-level row has nothing above it, so its line starts at the middle; a last
    // sibling's line ends there.
    vdots(midX, hasAbove ? rect.top() : midY, hasNext ? rect.bottom() : midY);

    if (model_->hasChildren(index)) {
        const QRect box(midX - 4, midY - 4, 8, 8);
        p->fillRect(box, Qt::white);
        p->setPen(lineColor);
        p->drawRect(box);
        p->setPen(Qt::black);
        p->drawLine(midX - 2, midY, midX + 2, midY);
        if (!isExpanded(index)) p->drawLine(midX, midY - 2, midX, midY + 2);
    }

    // Each step goes one ancestor up and one strip left; a line passes through this row where that
    // ancestor has a later sibling to reach.
    int x = left - ind;
    for (QModelIndex a = parent; a.isValid() && x + ind > rect.left(); a = a.parent(), x -= ind)
        if (a.row() + 1 < model_->rowCount(a.parent())) vdots(x + ind / 2, rect.top(), rect.bottom());
    p->restore();
}

}  // namespace korvana::ui
