// The real tree view when the save of the snippet being left fails (another
// connection holds the file's write lock): the view's selection goes back to
// that snippet with the form's, and its typed text stays in the memos.
#include <sqlite3.h>

#include "TreeViewSupport.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Two snippets of one category, and a second category, all shown.
struct Library : treeview::Library {
    Library()
        : treeview::Library(
              {category(1, 0, "A"), snippet(1, "s1", "one"), snippet(1, "s2", "two"), category(2, 0, "B")}) {
        view->expandAll();
    }
};

// Holds the file's write lock from a second connection while it lives.
struct WriteLock {
    sqlite3* db = nullptr;
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~WriteLock() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

}  // namespace

class TestFailedSelection : public QObject {
    Q_OBJECT
private slots:
    void keyboardSelectionGoesBack();
    void clickSelectionGoesBack();
};

void TestFailedSelection::keyboardSelectionGoesBack() {
    Library lib;
    lib.ui.setChecked(CheckBox::EditMode, true);
    QTest::mouseClick(lib.view->viewport(), Qt::LeftButton, {}, lib.onText("s1"));
    QCOMPARE(lib.form.Lista.selected(), lib.node("s1"));
    lib.ui.type(Memo::Codigo, "typed");
    lib.view->setFocus();
    {
        WriteLock lock(lib.dir.file("banco.db"));
        QTest::keyClick(lib.view.get(), Qt::Key_Down);
    }
    // Qt moves the current index after its selection signal: the refused
    // row must not be asked for a second time.
    QCoreApplication::processEvents();
    QCOMPARE(lib.ui.errors.size(), std::size_t(1));
    QVERIFY(lib.ui.errors[0].ends_with("database is locked."));
    QCOMPARE(lib.form.Lista.selected(), lib.node("s1"));
    QCOMPARE(lib.view->currentIndex(), lib.index("s1"));
    QCOMPARE(lib.view->selectionModel()->selectedRows(), QModelIndexList{lib.index("s1")});
    QCOMPARE(lib.form.RegistroAtual, 2);
    QCOMPARE(lib.ui.memo[0], std::string("typed"));
    QVERIFY(lib.form.Alterado);

    // With the lock gone the same key moves on and saves into s1's record.
    QTest::keyClick(lib.view.get(), Qt::Key_Down);
    QCOMPARE(lib.form.Lista.selected(), lib.node("s2"));
    QCOMPARE(lib.view->currentIndex(), lib.index("s2"));
    QCOMPARE(lib.ui.memo[0], std::string("two"));
    QCOMPARE(readTable(lib.dir.file("banco.db"))[1].codigo, std::optional<std::string>("typed"));
}

void TestFailedSelection::clickSelectionGoesBack() {
    Library lib;
    lib.ui.setChecked(CheckBox::EditMode, true);
    QTest::mouseClick(lib.view->viewport(), Qt::LeftButton, {}, lib.onText("s1"));
    lib.ui.type(Memo::Codigo, "typed");
    {
        WriteLock lock(lib.dir.file("banco.db"));
        QTest::mouseClick(lib.view->viewport(), Qt::LeftButton, {}, lib.onText("B"));
    }
    // The press's selection change fails; the click that follows does not
    // try the same save again: one click, one error.
    QCoreApplication::processEvents();
    QCOMPARE(lib.ui.errors.size(), std::size_t(1));
    QVERIFY(lib.ui.errors[0].ends_with("database is locked."));
    QCOMPARE(lib.form.Lista.selected(), lib.node("s1"));
    QCOMPARE(lib.view->currentIndex(), lib.index("s1"));
    QCOMPARE(lib.view->selectionModel()->selectedRows(), QModelIndexList{lib.index("s1")});
    QCOMPARE(lib.ui.memo[0], std::string("typed"));
    QVERIFY(lib.ui.memoEnabled[0]);
    QVERIFY(lib.form.Alterado);

    // A click on the snippet already shown, while the save still fails: one
    // error as well.
    {
        WriteLock lock(lib.dir.file("banco.db"));
        QTest::mouseClick(lib.view->viewport(), Qt::LeftButton, {}, lib.onText("s1"));
    }
    QCoreApplication::processEvents();
    QCOMPARE(lib.ui.errors.size(), std::size_t(2));
    QCOMPARE(lib.ui.memo[0], std::string("typed"));

    // Lock gone: the next click moves on and the text reaches its record.
    QTest::mouseClick(lib.view->viewport(), Qt::LeftButton, {}, lib.onText("B"));
    QCOMPARE(lib.form.Lista.selected(), lib.node("B"));
    QCOMPARE(lib.ui.errors.size(), std::size_t(2));
    QCOMPARE(readTable(lib.dir.file("banco.db"))[1].codigo, std::optional<std::string>("typed"));
}

QTEST_MAIN(TestFailedSelection)
#include "FailedSelectionTest.moc"
