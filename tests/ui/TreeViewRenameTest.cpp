// Renaming in the tree widget: the in-place editor, a click on the selected
// label, Escape, a read-only tree and the editor's length.
#include "TreeViewSupport.h"

using namespace korvana;
using namespace korvana::testing;
using namespace korvana::testing::treeview;

// Opens the tree's in-place editor by F2 or by a second click, types into it and closes it by
// Return, Enter or Escape. The tests then check the shown label, the beeps and the name stored in
// the table file. Editing needs edit mode on and a selected node, so most tests set these two
// first. Closing the editor may take a turn of the event loop, so the tests wait for that before
// they read the results.
class TestTreeViewRename : public QObject {
    Q_OBJECT
private slots:
    void renameThroughEditor_data();
    void renameThroughEditor();
    void renameByClickOnSelectedLabel();
    void escapeWritesNothing();
    void readOnlyTreeRefusesEditing();
    void editorTakes255Characters();
};

void TestTreeViewRename::renameThroughEditor_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");  // shown afterwards
    QTest::addColumn<QStringList>("siblings");
    QTest::addColumn<int>("beeps");

    // The renamed snippet moves to its sorted place: "zeta" goes behind "listas".
    QTest::newRow("snippet re-sorted") << "dicts"
                                       << "zeta"
                                       << "zeta" << QStringList{"listas", "zeta"} << 0;
    // "aaa" would sort before "geral", but snippets come before categories in a list, so it stays
    // second.
    QTest::newRow("category stays behind snippets") << "Python"
                                                    << "aaa"
                                                    << "aaa" << QStringList{"geral", "aaa"} << 0;
    // A refused name gives one beep, and the old label and the old order remain.
    QTest::newRow("snippet named '-' refused") << "dicts"
                                               << "-"
                                               << "dicts" << QStringList{"dicts", "listas"} << 1;
    QTest::newRow("empty name refused") << "dicts"
                                        << ""
                                        << "dicts" << QStringList{"dicts", "listas"} << 1;
    QTest::newRow("non-ASCII kept") << "listas"
                                    << "ações ✓"
                                    << "ações ✓" << QStringList{"ações ✓", "dicts"} << 0;
}

void TestTreeViewRename::renameThroughEditor() {
    QFETCH(QString, node);
    QFETCH(QString, typed);
    QFETCH(QString, label);
    QFETCH(QStringList, siblings);
    QFETCH(int, beeps);

    Library lib;
    lib.setEditMode(true);
    lib.select(node.toStdString());
    const int record = lib.form.RegistroAtual;
    const std::vector<Row> before = lib.table();
    // Kept as a pointer because the old name no longer finds the node once it is renamed. The
    // rename has to keep the same Node object for the lookup below to work.
    Node* n = lib.node(node.toStdString());

    lib.view->setFocus();
    QTest::keyClick(lib.view.get(), Qt::Key_F2);
    QLineEdit* editor = lib.editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), node);
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // Keeps the event loop running until the editor is done, so the new name is not looked for too
    // early.
    QTRY_VERIFY(!lib.view->isEditing());

    QCOMPARE(lib.ui.beeps, beeps);
    const QModelIndex shown = lib.view->treeModel()->indexOf(n);
    QCOMPARE(shown.data().toString(), label);
    QCOMPARE(lib.shownChildren(shown.parent()), siblings);
    QCOMPARE(lib.view->currentIndex(), shown);
    std::vector<Row> after = lib.table();
    const bool isCategory = lib.form.CategoriaAtual;
    // A category's name is stored in categoria and a snippet's in descricao. The reference points
    // into the copy named after, so the line that restores the old value changes no file.
    auto& field = isCategory ? after[record - 1].categoria : after[record - 1].descricao;
    QCOMPARE(QString::fromStdString(field.value_or("")), beeps ? node : typed);
    // With the one expected change undone, the loop can demand that every row equals its earlier
    // state.
    field = isCategory ? before[record - 1].categoria : before[record - 1].descricao;
    for (size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].categoria, before[i].categoria);
        QCOMPARE(after[i].descricao, before[i].descricao);
        QCOMPARE(after[i].id, before[i].id);
    }
}

void TestTreeViewRename::renameByClickOnSelectedLabel() {
    Library lib;
    lib.setEditMode(true);
    lib.view->expandAll();
    lib.click(lib.onText("bolo"));
    // The first click only selects the node.
    QVERIFY(!lib.editor());
    lib.click(lib.onText("bolo"));  // a second click on the selected node
    // Qt holds back an editor opened by a click until a double click is ruled out, so it has to be
    // waited for.
    QTRY_VERIFY(lib.editor());
    lib.editor()->setText("torta");
    QTest::keyClick(lib.editor(), Qt::Key_Enter);
    QTRY_VERIFY(!lib.view->isEditing());
    // "bolo" is record 6, hence index 5.
    QCOMPARE(*lib.table()[5].descricao, std::string("torta"));
}

void TestTreeViewRename::escapeWritesNothing() {
    Library lib;
    lib.setEditMode(true);
    lib.select("bolo");
    const std::vector<Row> before = lib.table();
    lib.view->setFocus();
    QTest::keyClick(lib.view.get(), Qt::Key_F2);
    QVERIFY(lib.editor());
    lib.editor()->setText("outro");
    QTest::keyClick(lib.editor(), Qt::Key_Escape);
    // A closed editor can live on hidden until the event loop deletes it, so either state counts
    // as closed.
    QTRY_VERIFY(!lib.editor() || !lib.editor()->isVisible());
    QCOMPARE(lib.index("bolo").data().toString(), QString("bolo"));
    QCOMPARE(*lib.table()[5].descricao, *before[5].descricao);
    QCOMPARE(lib.ui.beeps, 0);
}

void TestTreeViewRename::readOnlyTreeRefusesEditing() {
    Library lib;
    lib.select("bolo");
    // The tree starts read-only: edit mode has not been switched on yet.
    QVERIFY(lib.view->isReadOnly());
    lib.view->setFocus();
    QTest::keyClick(lib.view.get(), Qt::Key_F2);
    QVERIFY(!lib.editor());
    lib.click(lib.onText("bolo"));
    // An editor opened by a click would come only after the double-click interval. Without this
    // wait the check below would pass before one could appear.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QVERIFY(!lib.editor());

    lib.setEditMode(true);
    QVERIFY(!lib.view->isReadOnly());
    lib.setEditMode(false);
    QVERIFY(lib.view->isReadOnly());
    // Switching edit mode on and off again must bring the refusal back.
    QTest::keyClick(lib.view.get(), Qt::Key_F2);
    QVERIFY(!lib.editor());
    QCOMPARE(*lib.table()[5].descricao, std::string("bolo"));
}

void TestTreeViewRename::editorTakes255Characters() {
    Library lib;
    lib.setEditMode(true);
    lib.select("bolo");
    lib.view->setFocus();
    QTest::keyClick(lib.view.get(), Qt::Key_F2);
    QVERIFY(lib.editor());
    QCOMPARE(lib.editor()->maxLength(), 255);
    lib.editor()->selectAll();
    // Typed key by key, so the editor's own limit does the cutting: 255 of the 300 characters
    // remain.
    QTest::keyClicks(lib.editor(), QString(300, QChar('x')));
    QTest::keyClick(lib.editor(), Qt::Key_Return);
    QTRY_VERIFY(!lib.view->isEditing());
    // The size counts bytes. It equals the number of characters only because "x" takes one byte.
    QCOMPARE(lib.table()[5].descricao->size(), size_t(255));
}

QTEST_MAIN(TestTreeViewRename)
#include "TreeViewRenameTest.moc"
