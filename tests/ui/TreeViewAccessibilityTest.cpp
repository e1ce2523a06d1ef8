// The tree widget's focus, look and accessibility: the selection shown with
// the focus, colours and names, the popup keys, and the rows a screen reader reads.
#include "TreeViewSupport.h"

using namespace korvana;
using namespace korvana::testing;
using namespace korvana::testing::treeview;

class TestTreeViewAccessibility : public QObject {
    Q_OBJECT
private slots:
    void selectionShownOnlyWithFocus();
    void appearanceAndAccessibility();
    void popupKeysAskForThePopupAtTheSelectedNode();
    void accessibleRowsAndExpansion();
};

void TestTreeViewAccessibility::selectionShownOnlyWithFocus() {
    // The tree and another control in one active window: the selected label
    // is highlighted while the tree has the focus, and only then.
    TempDir dir;
    writeTable(dir.file("banco.db"), sampleRows());
    ViewPlatform ui;
    TForm1 form(ui, dir.file("config.ini"));
    ui.form = &form;
    QWidget window;
    auto* view = new TreeView(form, &window);
    auto* other = new QLineEdit(&window);
    view->setGeometry(0, 0, 300, 300);
    other->setGeometry(0, 310, 300, 24);
    form.Table1.setPath(dir.file("banco.db"));
    form.Table1.open();
    form.MontaArvore();
    window.resize(300, 340);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const QRect label = view->labelRect(view->currentIndex());
    const QPoint probe(label.right() - 2, label.center().y());  // past the glyphs, inside the label
    auto shown = [&] { return view->viewport()->grab().toImage().pixelColor(probe); };
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);

    // The style shades its highlight slightly: near the colour is enough.
    auto nearHighlight = [&](const QColor& c) {
        return qAbs(c.red() - highlight.red()) + qAbs(c.green() - highlight.green()) +
                   qAbs(c.blue() - highlight.blue()) <
               40;
    };

    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QVERIFY2(nearHighlight(shown()), qPrintable(shown().name()));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(shown(), QColor(Qt::white));
}

void TestTreeViewAccessibility::appearanceAndAccessibility() {
    Library lib;
    TreeView& v = *lib.view;
    QCOMPARE(v.objectName(), QString("Lista"));
    QCOMPARE(v.indentation(), 27);
    QVERIFY(v.isHeaderHidden());
    QCOMPARE(v.frameShape(), QFrame::NoFrame);
    QVERIFY(v.rootIsDecorated());
    QCOMPARE(v.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(v.palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(v.palette().color(QPalette::Inactive, QPalette::Highlight),
             v.palette().color(QPalette::Inactive, QPalette::Base));
    QCOMPARE(v.palette().color(QPalette::Inactive, QPalette::HighlightedText),
             v.palette().color(QPalette::Inactive, QPalette::Text));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&v);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QString("Categorias e snippets"));
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* c = iface->child(i)) names << c->text(QAccessible::Name);
    QVERIFY2(names.contains("Linguagens") && names.contains("Receitas"), qPrintable(names.join(',')));
}

void TestTreeViewAccessibility::popupKeysAskForThePopupAtTheSelectedNode() {
    // The Menu key, Shift+F10 and the platform's keyboard context request
    // each ask once, just below the selected node's label; a right click
    // still takes its own road.
    Library lib;
    lib.view->expandAll();
    lib.select("bolo");
    QSignalSpy spy(lib.view.get(), &TreeView::keyboardPopupRequested);
    QSignalSpy mouse(lib.view.get(), &QWidget::customContextMenuRequested);
    const QRect label = lib.view->labelRect(lib.index("bolo"));

    QTest::keyClick(lib.view.get(), Qt::Key_Menu);
    QTest::keyClick(lib.view.get(), Qt::Key_F10, Qt::ShiftModifier);
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(1, 1), lib.view->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(lib.view.get(), &fromKeyboard);
    QCOMPARE(spy.count(), 3);
    for (const QList<QVariant>& args : spy) {
        const QPoint p = args.at(0).toPoint();
        QVERIFY2(p.y() > label.bottom() - 1 && p.y() <= label.bottom() + 2, qPrintable(QString::number(p.y())));
        QVERIFY(p.x() >= label.left() && p.x() <= label.right());
    }
    // F10 alone, or with Ctrl, is not the popup key.
    QTest::keyClick(lib.view.get(), Qt::Key_F10);
    QTest::keyClick(lib.view.get(), Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(mouse.count(), 0);
    // The selection is left alone.
    QCOMPARE(lib.form.Lista.selected(), lib.node("bolo"));
}

void TestTreeViewAccessibility::accessibleRowsAndExpansion() {
    Library lib;
    TreeView& v = *lib.view;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&v);
    QVERIFY(tree);
    QCOMPARE(tree->role(), QAccessible::Tree);

    // The column has a title, though its header stays hidden.
    QVERIFY(v.isHeaderHidden());
    QCOMPARE(v.model()->headerData(0, Qt::Horizontal).toString(), QString("Nome"));
    QStringList headers;
    for (int i = 0; i < tree->childCount(); ++i)
        if (QAccessibleInterface* c = tree->child(i); c && c->role() == QAccessible::ColumnHeader)
            headers << c->text(QAccessible::Name);
    QCOMPARE(headers, QStringList{"Nome"});

    // Rows: tree items with their name, their kind and level, and whether
    // they can open and are open.
    QAccessibleInterface* row = v.accessibleRow(lib.index("Linguagens"));
    QVERIFY(row);
    QCOMPARE(row->role(), QAccessible::TreeItem);
    QCOMPARE(row->text(QAccessible::Name), QString("Linguagens"));
    QCOMPARE(row->text(QAccessible::Description), QString("Categoria, nível 1"));
    QVERIFY(row->state().expandable);
    QVERIFY(!row->state().expanded);

    // Opening and closing a node is announced on its row, and the focused
    // row is presented again with its new state.
    static QList<QPair<QAccessible::Event, QString>> events;
    static QList<QAccessible::State> changes;
    events.clear();
    changes.clear();
    // Qt passes events on only while a screen reader listens; the window's
    // own are watched where it sends them.
    korvana::ui::setAccessibleEventObserver([](QAccessibleEvent* e) {
        QAccessibleInterface* i = e->accessibleInterface();
        events.append({e->type(), i ? i->text(QAccessible::Name) : QString()});
        if (e->type() == QAccessible::StateChanged)
            changes.append(static_cast<QAccessibleStateChangeEvent*>(e)->changedStates());
    });
    v.setFocus();
    lib.select("Linguagens");
    events.clear();
    v.expand(lib.index("Linguagens"));
    QVERIFY(v.accessibleRow(lib.index("Linguagens"))->state().expanded);
    QAccessibleInterface* python = v.accessibleRow(lib.index("Python"));
    QVERIFY(python);
    QCOMPARE(python->text(QAccessible::Description), QString("Categoria, nível 2"));
    QCOMPARE(v.accessibleRow(lib.index("geral"))->text(QAccessible::Description), QString("Snippet, nível 2"));
    v.collapse(lib.index("Linguagens"));
    korvana::ui::setAccessibleEventObserver(nullptr);
    const QPair<QAccessible::Event, QString> changed{QAccessible::StateChanged, "Linguagens"};
    const QPair<QAccessible::Event, QString> focused{QAccessible::Focus, "Linguagens"};
    QCOMPARE(events.count(changed), 2);
    QCOMPARE(events.count(focused), 2);
    QCOMPARE(changes.size(), 2);
    for (const QAccessible::State& s : changes) QVERIFY(s.expanded && s.collapsed);

    // The in-place editor is named for what it asks.
    lib.setEditMode(true);
    lib.select("bolo");
    v.expandAll();
    QTest::keyClick(&v, Qt::Key_F2);
    QLineEdit* editor = lib.editor();
    QVERIFY(editor);
    QCOMPARE(editor->accessibleName(), QString("Novo nome"));
}

QTEST_MAIN(TestTreeViewAccessibility)
#include "TreeViewAccessibilityTest.moc"
