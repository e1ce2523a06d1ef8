// The tree widget over a small table file, driving the form as the main
// window does: shared by the tree view's test programs.
#pragma once

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <functional>
#include <memory>

#include "form/Form.h"
#include "support/FakePlatform.h"
#include "support/TestTable.h"
#include "ui/Accessibility.h"
#include "ui/TreeModel.h"
#include "ui/TreeView.h"

namespace korvana::testing::treeview {

using korvana::ui::TreeModel;
using korvana::ui::TreeView;

// The fake window with the real tree wired to it, as the main window does.
class ViewPlatform : public FakePlatform {
public:
    // Null until Library has made the view, which happens after the form exists; read-only changes
    // before that reach only the fake.
    TreeView* view = nullptr;
    void setTreeReadOnly(bool r) override {
        FakePlatform::setTreeReadOnly(r);
        if (view) view->setReadOnly(r);
    }
};

// Table order gives the record numbers 1..8.
inline std::vector<Row> sampleRows() {
    // A category takes its own ID, its parent's ID (0 for top level) and its name; a snippet takes
    // its category's ID first. Tests reach a row by its record number less one, so a row inserted
    // in the middle shifts their indexes.
    return {
        category(1, 0, "Linguagens"),          // 1
        category(2, 1, "Python"),              // 2
        category(3, 0, "Receitas"),            // 3
        snippet(2, "listas", "[1, 2]", "nL"),  // 4
        snippet(2, "dicts", "{}", "nD"),       // 5
        snippet(3, "bolo", "farinha", "nB"),   // 6
        snippet(1, "geral", "print()", "nG"),  // 7
        category(4, 0, "Vazia"),               // 8
    };
}
// Shown: Linguagens{geral, Python{dicts, listas}}, Receitas{bolo}, Vazia.

struct Library {
    // The order of the members matters: the form needs ui and a path in dir when it is built, and
    // the directory is destroyed last.
    TempDir dir;
    ViewPlatform ui;
    TForm1 form{ui, dir.file("config.ini")};
    std::unique_ptr<TreeView> view;

    explicit Library(const std::vector<Row>& rows = sampleRows()) {
        writeTable(dir.file("banco.db"), rows);
        ui.form = &form;
        view = std::make_unique<TreeView>(form);
        // Wired before the table is opened and the tree built, so read-only changes made from then
        // on reach the view.
        ui.view = view.get();
        form.Table1.setPath(dir.file("banco.db"));
        form.Table1.open();
        form.MontaArvore();
        view->resize(320, 400);
        view->show();
        // Drawn positions and clicks need a window on screen. A constructor cannot fail a test by
        // returning, so this ends the program.
        if (!QTest::qWaitForWindowExposed(view.get())) qFatal("tree not exposed");
    }
    ~Library() { view.reset(); }

    Node* node(const std::string& text) {
        Node* found = nullptr;
        form.Lista.forEach([&](Node* n) {
            // The walk goes on after a match, so the check on found keeps the first node of that
            // name.
            if (!found && n->text == text) found = n;
        });
        // Never returns null: an unknown name ends the test program, so callers use the result
        // unchecked.
        if (!found) qFatal("no node %s", text.c_str());
        return found;
    }
    QModelIndex index(const std::string& text) { return view->treeModel()->indexOf(node(text)); }
    // Qt gives an empty rectangle for a row inside a collapsed parent, so expand the tree before
    // asking for points.
    QRect cell(const std::string& text) { return view->visualRect(index(text)); }
    // The middle of a node's name as drawn: after the 16-pixel icon.
    QPoint onText(const std::string& text) {
        QRect r = cell(text);
        int w = view->fontMetrics().horizontalAdvance(QString::fromStdString(text));
        // Icon 16, gap 6, then half the name: a name 60 pixels wide is hit 52 pixels right of the
        // cell's left edge.
        return QPoint(r.left() + 16 + 6 + w / 2, r.center().y());
    }
    QPoint onIcon(const std::string& text) {
        QRect r = cell(text);
        return QPoint(r.left() + 9, r.center().y());
    }
    QPoint onButton(const std::string& text) {
        QRect r = cell(text);
        // Half an indentation left of the cell. A node without children has no button there, only
        // indentation.
        return QPoint(r.left() - view->indentation() / 2, r.center().y());
    }
    QPoint farRight(const std::string& text) {
        QRect r = cell(text);
        return QPoint(view->viewport()->width() - 4, r.center().y());
    }
    QPoint belowLast() {
        // Relies on Vazia being the last row shown, as in sampleRows; other rows need another node
        // here.
        QRect r = view->visualRect(view->treeModel()->indexOf(node("Vazia")));
        return QPoint(60, r.bottom() + 12);
    }
    void click(const QPoint& p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(view->viewport(), b, {}, p); }
    void setEditMode(bool on) { ui.setChecked(CheckBox::EditMode, on); }
    void select(const std::string& text) {
        form.dispatch([&] { form.Lista.select(node(text)); });
    }
    // Reads the file anew at each call, so it shows what was really written and not what the form
    // remembers.
    std::vector<Row> table() { return readTable(dir.file("banco.db")); }
    // The node's siblings as shown, by name.
    QStringList shownChildren(const QModelIndex& parent) {
        QStringList out;
        auto* m = view->treeModel();
        for (int r = 0; r < m->rowCount(parent); ++r) out << m->index(r, 0, parent).data().toString();
        return out;
    }
    // Null while no editor exists. Qt makes item editors children of the viewport.
    QLineEdit* editor() { return view->viewport()->findChild<QLineEdit*>(); }
};

// Every index of the model agrees with the node it stands for.
inline void checkMirrors(TreeModel& m, const Node* parent, const QModelIndex& pi) {
    // Checked first, since the loop uses the model's row numbers on the node's own children.
    QCOMPARE(m.rowCount(pi), static_cast<int>(parent->children.size()));
    for (int r = 0; r < m.rowCount(pi); ++r) {
        QModelIndex i = m.index(r, 0, pi);
        const Node* n = parent->children[r].get();
        QCOMPARE(TreeModel::nodeOf(i), n);
        QCOMPARE(n->row, r);
        QCOMPARE(i.data().toString(), QString::fromStdString(n->text));
        // The way back up must give the same index the children were reached from.
        QCOMPARE(m.parent(i), pi);
        checkMirrors(m, n, i);
    }
}

inline QImage iconImage(const QVariant& v) {
    // One size and one pixel format, so that two icons can be compared as images.
    return v.value<QIcon>().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

inline QMimeData* foreignMime() {
    // Holds only plain text, though it is the name of a sample node: a matching name must not pass
    // for a drag from the tree. The caller owns the object.
    auto* m = new QMimeData;
    m->setText("geral");
    return m;
}

}  // namespace korvana::testing::treeview
