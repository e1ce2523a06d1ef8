// The quick pick: korvana-escolher's box over a library (what Enter copies,
// what the box says when there is nothing to read) and "Ir para..." in the
// main window, which selects as a click does.
#include <sqlite3.h>

#include <QLabel>
#include <QListView>

#include "MainWindowSupport.h"
#include "search/Picker.h"
#include "ui/PickerBox.h"
#include "ui/PickerProgram.h"
#include "ui/TreeModel.h"

using namespace korvana;
using namespace korvana::testing;
using namespace korvana::testing::mainwindow;

namespace {

// Holds the file's exclusive lock (a writer committing) while it lives.
struct WriterLock {
    // Stays open as long as the object lives, since closing the connection would end the lock.
    sqlite3* db = nullptr;
    explicit WriterLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        // EXCLUSIVE takes the lock at once, while a plain BEGIN would wait for the first statement
        // that needs one.
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    // Nothing was written in the transaction, so rolling back leaves the library as it was.
    ~WriterLock() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// The program's box once it shows the library (or why it cannot).
void waitReady(ui::PickerProgram& program) {
    // Set by the signal. The connection is made before show(), so that a signal sent during show()
    // is not missed.
    bool ready = false;
    QObject::connect(&program, &ui::PickerProgram::ready, [&] { ready = true; });
    program.show();
    QTRY_VERIFY_WITH_TIMEOUT(ready, 10000);
}

// Reads the rows from the list's model in display order, so comparing the result checks the
// ranking as well as the matches.
QStringList shownNames(ui::PickerBox& box) {
    QStringList names;
    for (int r = 0; r < box.list()->model()->rowCount(); ++r)
        names << box.list()->model()->index(r, 0).data().toString();
    return names;
}

}  // namespace

// Has no init() of its own, unlike TestMainWindow: the tests of the separate program each make a
// Library, and only the one on the main window calls setUp() and tearDown().
class TestPicker : public MainWindowFixture {
    Q_OBJECT
private slots:
    void enterCopiesTheCodeWithLfLineEnds();
    void shiftEnterCopiesTheNotes();
    void enterOnAnEmptyListCopiesNothing();
    void escapeClosesWithNothingCopied();
    void keysMoveTheChoice();
    void servesTheClipboardUntilAnotherProgramTakesIt();
    void listsTheBestTenThousand();
    void saysWhyThereIsNoList_data();
    void saysWhyThereIsNoList();
    void goToSavesThePendingEditFirstAsAClickDoes();
};

namespace {

// A library in its own directory, with three snippets in two nested categories. Texts of several
// lines are stored with CR LF, so the LF expected on the clipboard shows that a conversion took
// place.
struct Library {
    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order and this one uses
    // dir.
    std::string path = dir.file("banco.db");
    Library() {
        writeTable(path, {category(1, 0, "Linguagens"),
                          snippet(1, "Olá mundo", "print('oi')\r\nprint('tchau')\r\n", "nota\r\nduas"),
                          category(2, 1, "Shell"), snippet(2, "Ação de listar", "ls -la\r\n", ""),
                          snippet(2, "Copiar", "cp a b", "")});
    }
};

}  // namespace

// Searches, copies with Enter and then reads the table again to see that picking changed nothing
// in it.
void TestPicker::enterCopiesTheCodeWithLfLineEnds() {
    Library lib;
    ui::PickerProgram program(lib.path);
    waitReady(program);
    ui::PickerBox& box = program.box();
    QVERIFY(box.message().isEmpty());
    // With an empty search all three are listed, in the order of the table.
    QCOMPARE(shownNames(box), (QStringList{"Olá mundo", "Ação de listar", "Copiar"}));
    QTest::keyClicks(box.searchField(), QStringLiteral("OLA"));
    // A word's start ("Olá") before letters inside words ("açãO de Listar").
    QCOMPARE(shownNames(box), (QStringList{"Olá mundo", "Ação de listar"}));
    // No row was chosen by hand: Enter takes the first match.
    QTest::keyClick(box.searchField(), Qt::Key_Return);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("print('oi')\nprint('tchau')\n"));
    QVERIFY(program.serving());
    QVERIFY(!box.isVisible());
    // Nothing was written.
    QCOMPARE(readTable(lib.path)[1].codigo, std::optional<std::string>("print('oi')\r\nprint('tchau')\r\n"));
}

// Uses "Olá mundo" for the copy, as it is the only snippet here that has notes.
void TestPicker::shiftEnterCopiesTheNotes() {
    Library lib;
    ui::PickerProgram program(lib.path);
    waitReady(program);
    // Each word may match in a different place: "sh" can only come from the category Shell, as the
    // name has no h, and "acao" finds "Ação" without its accents. "Copiar" is in Shell too but
    // fails on the second word.
    QTest::keyClicks(program.box().searchField(), QStringLiteral("sh acao"));
    QCOMPARE(shownNames(program.box()), QStringList{"Ação de listar"});
    // Seven backspaces remove the seven characters of "sh acao" before the new search is typed.
    QTest::keyClicks(program.box().searchField(), QStringLiteral("\b\b\b\b\b\b\bmundo"));
    QTest::keyClick(program.box().searchField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("nota\nduas"));
}

// With nothing to choose, Enter must leave the box open for another search.
void TestPicker::enterOnAnEmptyListCopiesNothing() {
    Library lib;
    // A known text put there first, so that an unwanted copy would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    ui::PickerProgram program(lib.path);
    waitReady(program);
    QTest::keyClicks(program.box().searchField(), QStringLiteral("zzz"));
    QCOMPARE(program.box().shownCount(), 0);
    QTest::keyClick(program.box().searchField(), Qt::Key_Return);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
    QVERIFY(!program.serving());
    QVERIFY(program.box().isVisible());
}

// Leaving by Esc is told apart from a copy by the exit code: 1 here, 0 once a copied text has been
// served.
void TestPicker::escapeClosesWithNothingCopied() {
    Library lib;
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    ui::PickerProgram program(lib.path);
    // Neither of the two exit codes, so it also shows when finished() was never sent.
    int code = -1;
    connect(&program, &ui::PickerProgram::finished, [&](int c) { code = c; });
    waitReady(program);
    QTest::keyClick(program.box().searchField(), Qt::Key_Escape);
    QCOMPARE(code, 1);
    QVERIFY(!program.box().isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
}

// Sends all the keys to the search field, which keeps the focus while the choice moves in the
// list.
void TestPicker::keysMoveTheChoice() {
    Library lib;
    ui::PickerProgram program(lib.path);
    waitReady(program);
    ui::PickerBox& box = program.box();
    QCOMPARE(box.list()->currentIndex().row(), 0);
    QTest::keyClick(box.searchField(), Qt::Key_Down);
    QTest::keyClick(box.searchField(), Qt::Key_Down);
    QCOMPARE(box.list()->currentIndex().row(), 2);
    QTest::keyClick(box.searchField(), Qt::Key_Down);  // stays on the last
    QCOMPARE(box.list()->currentIndex().row(), 2);
    // The three rows fit on one page, so a page key goes straight to the first or the last.
    QTest::keyClick(box.searchField(), Qt::Key_PageUp);
    QCOMPARE(box.list()->currentIndex().row(), 0);
    QTest::keyClick(box.searchField(), Qt::Key_PageDown);
    QCOMPARE(box.list()->currentIndex().row(), 2);
    // From row 2 up to row 1, "Ação de listar", whose code is copied next.
    QTest::keyClick(box.searchField(), Qt::Key_Up);
    QTest::keyClick(box.searchField(), Qt::Key_Return);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ls -la\n"));
    // What a screen reader reads of a row: its name and where it is.
    QCOMPARE(box.list()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Ação de listar, em Linguagens/Shell"));
    QCOMPARE(box.searchField()->accessibleName(), QStringLiteral("Procurar snippet"));
}

// The program must outlive its box, since the copied text is served by the process that owns it,
// and finish once another owner takes over.
void TestPicker::servesTheClipboardUntilAnotherProgramTakesIt() {
    Library lib;
    ui::PickerProgram program(lib.path);
    int code = -1;
    connect(&program, &ui::PickerProgram::finished, [&](int c) { code = c; });
    waitReady(program);
    QTest::keyClick(program.box().searchField(), Qt::Key_Return);
    // Gives a finished() that came too early the chance to arrive before the check.
    QCoreApplication::processEvents();
    QCOMPARE(code, -1);  // still serving what it copied
    QVERIFY(program.serving());
    // Another program's copy: on this platform the clipboard is the process's own.
    QGuiApplication::clipboard()->setText(QStringLiteral("de outro programa"));
    // The test's own copy comes from the same process, so where that process still counts as the
    // owner the change cannot be noticed and the rest is skipped.
    if (QGuiApplication::clipboard()->ownsClipboard()) QSKIP("this platform cannot tell another program's copy");
    QCOMPARE(code, 0);
}

// Fills an index past the list's limit: 10,050 numbered items and one more make 10,051, of which
// 10,000 are shown.
void TestPicker::listsTheBestTenThousand() {
    // Declared before the box, which is given a pointer to it, so it is destroyed after the box.
    PickIndex index;
    for (int i = 0; i < 10050; ++i) index.add("Muitos", "item " + std::to_string(i));
    // Added last, beyond the first 10,000, so finding it below shows that a search covers the
    // whole index and not just the rows on display.
    index.add("", "item único");
    ui::PickerBox box;
    box.setIndex(&index);
    QCOMPARE(box.shownCount(), 10000);
    auto* count = box.findChild<QLabel*>(QStringLiteral("PickerCount"));
    QVERIFY(count);
    QCOMPARE(count->text(), QStringLiteral("10.051 de 10.051 (a lista mostra os 10.000 melhores)"));
    // The best come first: the name matched at a word's start before the rest.
    QTest::keyClicks(box.searchField(), QStringLiteral("uni"));
    // "uni" finds "único" without its accent; no other entry has an n in its name or category.
    QCOMPARE(box.shownCount(), 1);
    QCOMPARE(count->text(), QStringLiteral("1 de 10.051"));
}

// kind selects how the test spoils the library, and words is a part of the message that must then
// appear.
void TestPicker::saysWhyThereIsNoList_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("missing") << "missing"
                             << "não existe";
    QTest::newRow("a folder") << "folder"
                              << "é uma pasta";
    QTest::newRow("not SQLite") << "text"
                                << "Não foi possível";
    QTest::newRow("no snippets table") << "other"
                                       << "não é uma biblioteca do Korvana";
    // This is SQLite's own wording for a busy database, passed on inside the program's message.
    QTest::newRow("locked by a writer") << "locked"
                                        << "database is locked";
}

// Starts from a good library and changes either the path or the file according to kind. In each
// case the box must open with its explanation, list nothing and leave the file unchanged.
void TestPicker::saysWhyThereIsNoList() {
    QFETCH(QString, kind);
    QFETCH(QString, words);
    Library lib;
    std::string path = lib.path;
    // Stays empty except for the locked kind, where it holds the lock until the test lets go.
    std::unique_ptr<WriterLock> lock;
    if (kind == "missing") path = lib.dir.file("nenhum.db");
    if (kind == "folder") path = lib.dir.path().string();
    if (kind == "text") {
        path = lib.dir.file("texto.db");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the program opens the file.
        std::ofstream(path) << "isto não é um banco de dados, é texto comum que não cabe em SQLite.";
    }
    if (kind == "other") {
        path = lib.dir.file("outro.db");
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // A valid database that merely lacks the expected table, to tell this case from a file
        // SQLite cannot read.
        sqlite3_exec(db, "CREATE TABLE notas (x TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    if (kind == "locked") lock = std::make_unique<WriterLock>(path);
    const std::string before = readFile(path);
    ui::PickerProgram program(path);
    waitReady(program);
    const QString message = program.box().message();
    QVERIFY2(message.startsWith(QStringLiteral("Não foi possível ler a biblioteca de snippets.")), qPrintable(message));
    QVERIFY2(message.contains(words), qPrintable(message));
    QVERIFY(program.box().isVisible());
    QCOMPARE(program.box().shownCount(), 0);
    // Enter chooses nothing; Esc still closes.
    QTest::keyClick(program.box().searchField(), Qt::Key_Return);
    QVERIFY(!program.serving());
    // Ends the writer's transaction before the bytes are compared.
    lock.reset();
    QCOMPARE(readFile(path), before);
}

// Typed code not yet saved, then "Ir para..." to another snippet: the typed
// code is saved into its own record first, and the other snippet shown, as a
// click on it does.
void TestPicker::goToSavesThePendingEditFirstAsAClickDoes() {
    setUp();
    // Both ways go through the same checks, the click first as the model for "Ir para...".
    for (bool byClick : {false, true}) {
        // The first pass saves an edit, so the library is rebuilt for the second. The window of
        // the previous pass is local to the loop and already gone.
        std::filesystem::remove(dir_->file("banco.db"));
        korvana::testing::writeTable(dir_->file("banco.db"),
                                     {category(1, 0, "Linguagens"), snippet(1, "Hello", "print('hi')", "uma nota"),
                                      category(2, 1, "Shell"), snippet(2, "Listar", "ls -la", "")});
        auto w = makeWindow();
        w->show();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        // Without edit mode the memo would stay read-only and drop the typing.
        child<QCheckBox>(*w, "CheckBox2")->setChecked(true);
        codigo(*w)->setFocus();
        // The caret is at the start of the memo, so the code becomes "# novo print('hi')".
        QTest::keyClicks(codigo(*w), QStringLiteral("# novo "));
        QVERIFY(f.Alterado);
        Node* target = nullptr;
        f.Lista.forEach([&](Node* n) {
            if (n->text == "Listar") target = n;
        });
        QVERIFY(target);
        // Changes only if the picker really opened and was searched.
        int shown = -1;
        if (byClick) {
            auto* view = child<ui::TreeView>(*w, "Lista");
            view->expandAll();
            const QModelIndex index = view->treeModel()->indexOf(target);
            // Item views receive their mouse events on the viewport, so the click goes there, onto
            // the middle of the row's label.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->labelRect(index).center());
        } else {
            // Set up before Ctrl+P is pressed, because that key press does not return until the
            // modal box closes.
            onNextModal([&shown](QWidget* modal) {
                auto* box = qobject_cast<ui::PickerBox*>(modal);
                // Some other dialog is closed rather than left open, which would block the test;
                // shown then stays at -1 and the comparison below fails.
                if (!box) {
                    modal->close();
                    return;
                }
                QTest::keyClicks(box->searchField(), QStringLiteral("listar"));
                shown = box->shownCount();
                QTest::keyClick(box->searchField(), Qt::Key_Return);
            });
            // Ctrl+P from the memo being typed in.
            QApplication::setActiveWindow(w.get());
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            QCOMPARE(action(*w, "IrPara1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
            QTest::keyClick(codigo(*w), Qt::Key_P, Qt::ControlModifier);
            QCOMPARE(shown, 1);
        }
        // The save must not move the selection back to the edited snippet.
        QCOMPARE(f.Lista.selected(), target);
        QVERIFY(!f.Alterado);
        QCOMPARE(codigo(*w)->toPlainText(), QStringLiteral("ls -la"));
        const std::vector<Row> rows = readTable(dir_->file("banco.db"));
        // Row 0 is the category "Linguagens", so row 1 is "Hello", the record that was being
        // edited.
        QCOMPARE(rows[1].codigo, std::optional<std::string>("# novo print('hi')"));
        // The condition in the message keeps errors[0] from being read when the list is empty.
        QVERIFY2(w->errors.empty(), w->errors.empty() ? "" : w->errors[0].c_str());
    }
    // Runs after the loop, when both windows that used the directory are gone.
    tearDown();
}

QTEST_MAIN(TestPicker)
#include "PickerTest.moc"
