// The category tree widget: the model against Qt's model checker, and the
// real view driving the form over a small table file: clicks, keys, scrolling, hit zones.
#include "TreeViewSupport.h"

using namespace korvana;
using namespace korvana::testing;
using namespace korvana::testing::treeview;

// Each slot except the model one builds its own Library, so selections, expanded nodes and table
// edits don't carry over between tests. The points to click come from the live layout, which is
// why a node's parents are expanded before its label is used.
class TestTreeView : public QObject {
    Q_OBJECT
private slots:
    void modelFollowsEveryTreeChange();
    void selectedSnippetShowsBlueSheet();
    void labelWidthFollowsNamesNotSelection();
    void clickSelectsAndFillsMemos();
    void pressSelectsAndReleaseClicksAgain();
    void clickOutsideNodesRunsClickHandler();
    void rightClickKeepsSelection();
    void keyboardMovesSelection();
    void aSelectionScrollsTheTreeVerticallyOnly();
    void codeSelectionIsFollowedAndRevealed();
    void rebuildCollapsesAndSelectsFirst();
    void hitZones();
    void expandButtonZoneIsWhereQtToggles();
};

void TestTreeView::modelFollowsEveryTreeChange() {
    Tree tree;
    TreeModel model(tree);
    // Attached while the tree is still empty, so the insertions below are checked as well as the
    // later steps. In QtTest mode a broken model rule fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The node enters the tree before its data is attached, so the model goes through both states
    // for each node added here.
    auto addNode = [&](Node* parent, const char* text, int id, bool cat) {
        Node* n = tree.add(parent, text);
        tree.attachData(n, TDadosNo{id, 0, cat});
        return n;
    };
    Node* a = addNode(nullptr, "A", 1, true);
    Node* b = addNode(nullptr, "B", 2, true);
    Node* s1 = addNode(a, "s1", 1, false);
    Node* s2 = addNode(a, "s2", 1, false);
    Node* s3 = addNode(a, "s3", 1, false);
    Node* sub = addNode(a, "Sub", 3, true);
    addNode(b, "t1", 2, false);
    checkMirrors(model, tree.root(), {});
    // Qt keeps a persistent index up to date only if the model announces its moves and re-sorts
    // properly. Following s1 through the steps therefore tests those announcements, which a
    // comparison of the finished tree would not.
    QPersistentModelIndex held(model.indexOf(s1));

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The order matters, as each step starts from the tree the previous one left. The fourth
    // repeats the third, so s1 already stands in front of s3 and nothing may move.
    const std::vector<Step> steps = {
        {"rename re-sorts within one parent", [&] { tree.setText(s1, "s9"); }},
        {"move forward within the parent", [&] { tree.moveTo(s2, sub, AttachMode::Insert); }},
        {"move backward within the parent", [&] { tree.moveTo(s1, s3, AttachMode::Insert); }},
        {"move to where it stands", [&] { tree.moveTo(s1, s3, AttachMode::Insert); }},
        {"move in front of the next node",
         [&] {
             // Looked up when the step runs, since the row of s1 depends on the moves before it.
             // There is a next node because s1 was just put in front of s3.
             Node* next = a->children[s1->row + 1].get();
             tree.moveTo(s1, next, AttachMode::Insert);
         }},
        {"move under another parent", [&] { tree.moveTo(s1, b, AttachMode::AddChild); }},
        {"move to the top level", [&] { tree.moveTo(s3, b, AttachMode::Insert); }},
        {"attach into an unordered list sorts it whole", [&] { addNode(b, "a0", 2, false); }},
        {"select, then remove the parent of the selection",
         [&] {
             // By now s1 is under b and s3 is at the top level, so removing a takes s2 and sub
             // with it but leaves the node behind held alive.
             tree.select(s2);
             tree.remove(a);
         }},
        {"bulk rebuild",
         [&] {
             // Has to be the last step: clear() destroys the nodes that a, b and s1 point to, and
             // a later step using them would read freed memory.
             tree.beginBulk();
             tree.clear();
             Node* x = addNode(nullptr, "X", 5, true);
             addNode(x, "x1", 5, false);
             tree.endBulk();
         }},
    };
    for (const Step& step : steps) {
        step.run();
        checkMirrors(model, tree.root(), {});
        // A failed check inside checkMirrors returns only from that helper, so the loop has to ask
        // for the result itself. Aborting here names the step that broke the model.
        if (QTest::currentTestFailed()) qFatal("after: %s", step.what);
        // After the rebuild s1 dangles. The index is invalid by then, so this guard also keeps
        // s1->row from being read.
        if (held.isValid()) {
            QCOMPARE(TreeModel::nodeOf(held), s1);
            QCOMPARE(held.row(), s1->row);
        }
    }
    QVERIFY(!held.isValid());  // its node went with the rebuild
}

void TestTreeView::selectedSnippetShowsBlueSheet() {
    Library lib;
    const QImage sheet = iconImage(QIcon(ui::treePicture(kImageSheet)));
    const QImage blue = iconImage(QIcon(ui::treePicture(kImageSheetSelected)));
    const QImage folder = iconImage(QIcon(ui::treePicture(kImageFolder)));
    // If the two pictures were equal, the checks for the blue one below would pass without any
    // change.
    QVERIFY(sheet != blue);
    QCOMPARE(iconImage(lib.index("Linguagens").data(Qt::DecorationRole)), folder);
    QCOMPARE(iconImage(lib.index("geral").data(Qt::DecorationRole)), sheet);

    // The spy starts before the first selection, so it records the changes of both selections.
    QSignalSpy changed(lib.view->treeModel(), &QAbstractItemModel::dataChanged);
    lib.select("geral");
    QCOMPARE(iconImage(lib.index("geral").data(Qt::DecorationRole)), blue);
    // Drawn as it is, not tinted by the view's selected mode.
    const QIcon shown = lib.index("geral").data(Qt::DecorationRole).value<QIcon>();
    // QIcon makes a tinted pixmap for Selected mode when it has none of its own, so equal images
    // show that the icon supplies one.
    QCOMPARE(shown.pixmap(16, 16, QIcon::Selected).toImage(), shown.pixmap(16, 16, QIcon::Normal).toImage());
    lib.select("bolo");
    QCOMPARE(iconImage(lib.index("geral").data(Qt::DecorationRole)), sheet);
    QCOMPARE(iconImage(lib.index("bolo").data(Qt::DecorationRole)), blue);
    // The view was told about both pictures that changed.
    bool toldGeral = false;
    // Argument 0 of dataChanged is the top-left index of the changed range, so a range that starts
    // at geral counts.
    for (const auto& args : changed) toldGeral = toldGeral || args.at(0).value<QModelIndex>() == lib.index("geral");
    QVERIFY(toldGeral);
}

// Counts the label measurements the view asks for.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint() is const in the base class and still has to count.
    mutable int measured = 0;
};

void TestTreeView::labelWidthFollowsNamesNotSelection() {
    std::vector<Row> rows = {category(1, 0, "Muitos")};
    // The names run from "snippet 1000" to "snippet 2199". They all have four digits, so sorting
    // them as text gives the same order as sorting by number.
    for (int i = 0; i < 1200; ++i) rows.push_back(snippet(1, "snippet " + std::to_string(1000 + i)));
    Library lib(rows);
    lib.view->expandAll();
    // setItemDelegate() does not take ownership, so the view is made the parent and deletes the
    // delegate with itself.
    auto* counting = new CountingDelegate(lib.view.get());
    lib.view->setItemDelegate(counting);
    QTest::qWait(50);  // the layout the new delegate asks for

    // Selecting swaps two pictures of the same size: no label is measured
    // again (Qt would measure up to a thousand rows for each).
    counting->measured = 0;
    lib.select("snippet 1500");
    // A click needs a point inside the viewport, and snippet 1001 stands 499 rows above the one
    // just selected.
    lib.view->scrollTo(lib.index("snippet 1001"));
    lib.click(lib.onText("snippet 1001"));
    QTest::qWait(50);
    QCOMPARE(lib.form.Lista.selected(), lib.node("snippet 1001"));
    // The limit leaves room for the few measurements that scrolling and clicking may need, yet is
    // far below the 1200 labels of a full pass.
    QVERIFY2(counting->measured < 20, qPrintable(QString::number(counting->measured)));

    // A longer name still widens the column, so that it can be scrolled to.
    const int before = lib.view->columnWidth(0);
    const std::string longName = "A" + std::string(150, 'W');  // sorted first, in view
    lib.form.Lista.setText(lib.node("snippet 1100"), longName);
    QTest::qWait(50);
    QVERIFY(lib.view->columnWidth(0) > before);
    // Growth alone could still cut the name off. The column also holds the indentation and the
    // icon, so the bare text width is a lower bound.
    QVERIFY(lib.view->columnWidth(0) >= lib.view->fontMetrics().horizontalAdvance(QString::fromStdString(longName)));
}

void TestTreeView::clickSelectsAndFillsMemos() {
    Library lib;
    // A newly built window already has its first top-level node selected, before any click.
    QCOMPARE(lib.form.Lista.selected(), lib.node("Linguagens"));
    lib.view->expand(lib.index("Linguagens"));

    lib.click(lib.onText("geral"));
    QCOMPARE(lib.form.Lista.selected(), lib.node("geral"));
    QCOMPARE(lib.view->currentIndex(), lib.index("geral"));
    QCOMPARE(lib.form.RegistroAtual, 7);
    QCOMPARE(lib.ui.memo[0], std::string("print()"));
    QCOMPARE(lib.ui.memo[1], std::string("nG"));
    QVERIFY(lib.ui.memoEnabled[0]);

    // Coming from a snippet, the memos hold text, so this shows that selecting a category empties
    // and disables them.
    lib.click(lib.onText("Python"));
    QCOMPARE(lib.form.RegistroAtual, 2);
    QVERIFY(lib.form.CategoriaAtual);
    QCOMPARE(lib.ui.memo[0], std::string());
    QVERIFY(!lib.ui.memoEnabled[0]);
}

void TestTreeView::pressSelectsAndReleaseClicksAgain() {
    Library lib;
    int changes = 0;
    // The counting handler still calls ListaChange(), because the memos are filled through it.
    lib.form.Lista.setChangeHandler([&] {
        ++changes;
        lib.form.ListaChange();
    });
    lib.view->expand(lib.index("Linguagens"));
    const QPoint p = lib.onText("geral");

    QTest::mousePress(lib.view->viewport(), Qt::LeftButton, {}, p);
    // Checked between press and release, so the selection is known to come from the press alone.
    QCOMPARE(changes, 1);
    QCOMPARE(lib.ui.memo[0], std::string("print()"));
    // The record changes behind the window between press and release: the
    // click handler, run again on release, shows the new text.
    lib.form.Table1.goToRecord(7);
    // The table must be in edit state before a field is set, and post() writes the record. Nothing
    // here selects a node, so the memo still shows the old text until the release.
    lib.form.Table1.edit();
    lib.form.Table1.setFieldValue("CODIGO", Value(std::string("novo")));
    lib.form.Table1.post();
    QTest::mouseRelease(lib.view->viewport(), Qt::LeftButton, {}, p);
    // Still one change, so the new text in the memo cannot have come through the change handler.
    QCOMPARE(changes, 1);
    QCOMPARE(lib.ui.memo[0], std::string("novo"));
}

void TestTreeView::clickOutsideNodesRunsClickHandler() {
    Library lib;
    lib.view->expand(lib.index("Linguagens"));
    lib.click(lib.onText("geral"));
    // Edit mode comes before the typing, so that the new text counts as a pending change to save.
    lib.setEditMode(true);
    lib.ui.type(Memo::Codigo, "editado");

    // Below the nodes and on an expand button: the selection stays, the
    // click handler runs and saves the pending change first.
    lib.click(lib.belowLast());
    QCOMPARE(lib.form.Lista.selected(), lib.node("geral"));
    // Records count from 1 and the vector from 0, so geral, which is record 7, is at index 6.
    QCOMPARE(*lib.table()[6].codigo, std::string("editado"));

    // A second, different text shows that this click saves too, rather than finding the result of
    // the first.
    lib.ui.type(Memo::Codigo, "de novo");
    lib.click(lib.onButton("Receitas"));
    QVERIFY(lib.view->isExpanded(lib.index("Receitas")));
    QCOMPARE(lib.form.Lista.selected(), lib.node("geral"));
    QCOMPARE(*lib.table()[6].codigo, std::string("de novo"));
}

void TestTreeView::rightClickKeepsSelection() {
    Library lib;
    // Qt emits this signal only under the custom context menu policy, which the next line checks.
    QSignalSpy menu(lib.view.get(), &QWidget::customContextMenuRequested);
    QCOMPARE(lib.view->contextMenuPolicy(), Qt::CustomContextMenu);
    lib.click(lib.onText("Receitas"), Qt::RightButton);
    QCOMPARE(lib.form.Lista.selected(), lib.node("Linguagens"));
    QCOMPARE(lib.view->currentIndex(), lib.index("Linguagens"));
    const QPoint at = lib.onText("Receitas");
    // QTest's right click sends only mouse events, so the context menu event that a platform would
    // add is sent by hand.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, lib.view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(lib.view->viewport(), &e);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(lib.form.Lista.selected(), lib.node("Linguagens"));
}

void TestTreeView::keyboardMovesSelection() {
    Library lib;
    lib.view->setFocus();
    QTest::keyClick(lib.view.get(), Qt::Key_Down);
    // Linguagens is still collapsed, so Down passes over its children and lands on the next
    // top-level node.
    QCOMPARE(lib.form.Lista.selected(), lib.node("Receitas"));
    QCOMPARE(lib.form.RegistroAtual, 3);
    QTest::keyClick(lib.view.get(), Qt::Key_Right);  // expands
    // With Receitas now open, the same key enters it and reaches its first child.
    QTest::keyClick(lib.view.get(), Qt::Key_Down);
    QCOMPARE(lib.form.Lista.selected(), lib.node("bolo"));
    QCOMPARE(lib.ui.memo[0], std::string("farinha"));
}

// A chain of categories deeper than the view is wide, ending in a snippet.
std::vector<Row> deepRows() {
    std::vector<Row> rows;
    // Category i has parent i - 1, and parent 0 means the top level: 1 is a root, 2 lies in 1, and
    // so on down to 14, which holds "fundo".
    for (int i = 1; i <= 14; ++i)
        rows.push_back(category(i, i - 1, "nivel " + std::to_string(i) + " de uma cadeia longa"));
    rows.push_back(snippet(14, "fundo", "codigo do fundo", "notas"));
    // This one and the next lie directly in category 1, so their labels start near the left edge,
    // far from that of "fundo".
    rows.push_back(snippet(1, "raiz", "codigo da raiz", ""));
    rows.push_back(snippet(1, "um snippet de nome bem mais longo do que a largura inteira da arvore", "longo", ""));
    return rows;
}

void TestTreeView::aSelectionScrollsTheTreeVerticallyOnly() {
    Library lib(deepRows());
    lib.view->expandAll();
    QTest::qWait(20);
    QScrollBar* h = lib.view->horizontalScrollBar();
    // Without a sideways range the scroll bar would stay at 0 and the position checks below would
    // prove nothing.
    QVERIFY(h->maximum() > 0);
    // A label counts as shown when its left edge and the 40 pixels after it are inside the
    // viewport. It may run out on the right, so a label wider than the view can still count.
    auto labelShown = [&](const std::string& name) {
        const QRect label = lib.view->labelRect(lib.index(name));
        const QRect port = lib.view->viewport()->rect();
        return label.left() >= port.left() && label.left() + 40 <= port.right();
    };

    // Scrolled sideways to a deep name, a click on it leaves the view where it is.
    h->setValue(h->maximum());
    QVERIFY(labelShown("fundo"));
    const int x = h->value();
    lib.click(lib.onText("fundo"));
    QCOMPARE(lib.form.Lista.selected(), lib.node("fundo"));
    QCOMPARE(lib.ui.memo[0], std::string("codigo do fundo"));
    QCOMPARE(h->value(), x);
    QVERIFY(labelShown("fundo"));

    // A node chosen by keys or by code comes into view vertically only: the
    // sideways position is the user's.
    h->setValue(0);  // the column's start in view, the deep label right of the view
    // "fundo" is still selected from the click, so another node goes first to make the next
    // selection a real change.
    lib.select("raiz");
    QCOMPARE(h->value(), 0);
    lib.select("fundo");
    QCOMPARE(h->value(), 0);
    QVERIFY(!labelShown("fundo"));
    // At 0 a scroll to the left would be cut off and go unnoticed. From the middle, movement
    // either way shows.
    h->setValue(h->maximum() / 2);
    const int middle = h->value();
    lib.select("raiz");
    QCOMPARE(h->value(), middle);
    lib.view->setFocus();
    lib.select("fundo");
    // "fundo" is the only child of category 14, so Up goes to that category.
    QTest::keyClick(lib.view.get(), Qt::Key_Up);
    QCOMPARE(lib.form.Lista.selected(), lib.node("nivel 14 de uma cadeia longa"));
    QCOMPARE(h->value(), middle);

    // A long label: the tree does not scroll on to its end either.
    h->setValue(0);
    const std::string longName = "um snippet de nome bem mais longo do que a largura inteira da arvore";
    // Makes sure that the label really ends outside the view, so there is something the tree could
    // have scrolled to.
    QVERIFY(lib.view->labelRect(lib.index(longName)).right() > lib.view->viewport()->rect().right());
    lib.select(longName);
    QVERIFY(labelShown(longName));
    QCOMPARE(h->value(), 0);
}

void TestTreeView::codeSelectionIsFollowedAndRevealed() {
    Library lib;
    QVERIFY(!lib.view->isExpanded(lib.index("Linguagens")));
    lib.select("listas");
    QCOMPARE(lib.view->currentIndex(), lib.index("listas"));
    QVERIFY(lib.view->selectionModel()->isSelected(lib.index("listas")));
    // "listas" lies in Python, which lies in Linguagens. Both have to open before its row can be
    // seen.
    QVERIFY(lib.view->isExpanded(lib.index("Linguagens")));
    QVERIFY(lib.view->isExpanded(lib.index("Python")));
    QCOMPARE(lib.ui.memo[0], std::string("[1, 2]"));

    // Removing the selected node: the tree picks the next one, the view follows.
    lib.form.dispatch([&] { lib.form.Lista.remove(lib.node("listas")); });
    QCOMPARE(lib.form.Lista.selected(), lib.node("dicts"));
    QCOMPARE(lib.view->currentIndex(), lib.index("dicts"));
    // Exactly one row: the removed node must not leave a second selection behind.
    QCOMPARE(lib.view->selectionModel()->selectedRows().size(), 1);
}

void TestTreeView::rebuildCollapsesAndSelectsFirst() {
    Library lib;
    lib.select("bolo");
    // Selecting bolo opened its parent, so the collapse checked after the rebuild is a real
    // change.
    QVERIFY(lib.view->isExpanded(lib.index("Receitas")));
    lib.form.dispatch([&] { lib.form.SpeedButton1Click(); });
    QVERIFY(!lib.view->isExpanded(lib.index("Receitas")));
    QVERIFY(!lib.view->isExpanded(lib.index("Linguagens")));
    QCOMPARE(lib.view->currentIndex(), lib.index("Linguagens"));
    // Comparing the whole list also rules out leftover selected rows, which the current index
    // alone would not show.
    QCOMPARE(lib.view->selectionModel()->selectedRows(), QModelIndexList{lib.index("Linguagens")});
}

void TestTreeView::hitZones() {
    Library lib;
    lib.view->expandAll();
    struct Case {
        const char* where;
        QPoint point;
        HitZone zone;
        const char* node;  // nullptr: none
    };
    const QRect listas = lib.cell("listas");
    // A strip counts as a button only if the node has children; for "geral" and the empty "Vazia"
    // it is plain indentation. For "listas" the point lies 10 pixels left of its own strip, under
    // its ancestors, and still belongs to its row.
    const std::vector<Case> cases = {
        {"text of a label", lib.onText("Python"), HitZone::OnItem, "Python"},
        {"icon", lib.onIcon("bolo"), HitZone::OnItem, "bolo"},
        {"right of a label", lib.farRight("Receitas"), HitZone::OnRight, "Receitas"},
        {"expand button", lib.onButton("Python"), HitZone::OnButton, "Python"},
        {"strip of a node with children, left of its button",
         QPoint(lib.cell("Python").left() - lib.view->indentation() + 2, lib.cell("Python").center().y()),
         HitZone::OnIndent, "Python"},
        {"button strip of a node without children", lib.onButton("geral"), HitZone::OnIndent, "geral"},
        {"button strip of an empty category", lib.onButton("Vazia"), HitZone::OnIndent, "Vazia"},
        {"ancestors' indentation", QPoint(listas.left() - lib.view->indentation() - 10, listas.center().y()),
         HitZone::OnIndent, "listas"},
        {"below the last node", lib.belowLast(), HitZone::Below, nullptr},
    };
    for (const Case& c : cases) {
        QVERIFY2(lib.view->hitZoneAt(c.point) == c.zone, c.where);
        Node* expected = c.node ? lib.node(c.node) : nullptr;
        // Indentation and the space right of a label report the node of that row; only the point
        // below the last row gives none.
        QVERIFY2(lib.view->nodeAt(c.point) == expected, c.where);
    }
}

void TestTreeView::expandButtonZoneIsWhereQtToggles() {
    // The point our hit test calls the expand button is where Qt's own
    // button toggles the node.
    Library lib;
    const QPoint p = lib.onButton("Receitas");
    QCOMPARE(lib.view->hitZoneAt(p), HitZone::OnButton);
    lib.click(p);
    QVERIFY(lib.view->isExpanded(lib.index("Receitas")));
    // Linguagens is the selection from start-up, so toggling with the button did not select
    // Receitas.
    QCOMPARE(lib.form.Lista.selected(), lib.node("Linguagens"));
}

// The test class is declared in this .cpp, so moc's output for it has to be included after it.
QTEST_MAIN(TestTreeView)
#include "TreeViewTest.moc"
