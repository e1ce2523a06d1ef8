// F1 opens "Atalhos e ajuda": every key of the window, where the library,
// the settings and the copies live, and how to get a removed category back;
// the manual pages list the same keys. The refresh is reached by keys too.
#include <QTextBrowser>

#include "MainWindowSupport.h"
#include "ui/HelpWindow.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;

namespace {

// Checks that the F1 help window, the key table it shares with the program and the manual pages
// agree, and that the tree refresh can be used without a mouse. The key table from
// ui::windowKeys() is the common source: one test looks its entries up in the text of the open
// window, another in two manual pages read from the source tree. The refresh test watches the tree
// selection, which moves to the first node when a refresh has run.
QString manualPage(const char* relative) {
    return QString::fromStdString(readFile(std::string(KORVANA_SOURCE_DIR) + "/data/" + relative));
}

}  // namespace

class TestHelpWindow : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void f1ShowsEveryKeyAndWhereTheFilesAre() {
        auto w = makeWindow();
        // A made-up folder, so finding it in the text later proves that the window shows what was
        // set here.
        w->setBackupsFolder(QStringLiteral("/home/u/.local/share/korvana/backups/lib-0123abcd"));
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QString title, text;
        // Set up before the key press: title and text are compared as soon as the key click
        // returns, so the handler has to read the dialog and also close it with Escape.
        onNextModal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            text = dialog->findChild<QTextBrowser*>(QStringLiteral("AjudaTexto"))->toPlainText();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        child<QWidget>(*w, "Notas")->setFocus();
        QTest::keyClick(child<QWidget>(*w, "Notas"), Qt::Key_F1);
        QCOMPARE(title, QString("Atalhos e ajuda"));
        // These keys are written out on purpose. A key dropped from the shared table would pass
        // the loop below but still fail here.
        for (const char* key : {"Ctrl+N", "Ctrl+F", "F3", "Alt+X", "Ctrl+Shift+C", "Ctrl+X, Ctrl+V", "F2", "F5", "F1"})
            QVERIFY2(text.contains(QString::fromUtf8(key)), key);
        for (const ui::HelpKey& k : ui::windowKeys()) QVERIFY2(text.contains(k.keys), qPrintable(k.keys));
        QVERIFY2(text.contains(QDir(QString::fromStdString(dir_->path().string())).absoluteFilePath("banco.db")),
                 qPrintable(text));
        QVERIFY(text.contains(QString::fromStdString(dir_->file("config.ini"))));
        QVERIFY(text.contains(QStringLiteral("/home/u/.local/share/korvana/backups/lib-0123abcd")));
        QVERIFY(text.contains(QStringLiteral("korvana-db restore")));
        QVERIFY(text.contains(QStringLiteral("korvana-db backups")));
        QVERIFY(w->nothingShown());
    }

    // The manual pages list every key the help lists, and the copies.
    void theManualPagesListTheSameKeys() {
        for (const char* page : {"korvana.1", "pt_BR/korvana.1"}) {
            const QString man = manualPage(page);
            // An empty page stops here under its own name instead of being reported as a missing
            // key.
            QVERIFY2(!man.isEmpty(), page);
            // An entry with several keys is split, so "Ctrl+X, Ctrl+V" is looked up as "Ctrl+X"
            // and then "Ctrl+V"; the page may lay them out in its own way.
            for (const ui::HelpKey& k : ui::windowKeys())
                for (const QString& key : k.keys.split(QStringLiteral(", ")))
                    QVERIFY2(man.contains(key), qPrintable(QString::fromUtf8(page) + ": " + key));
            // The page is roff source, where the hyphen of the command is written as a backslash
            // and a hyphen; the doubled backslash is C++ escaping.
            QVERIFY2(man.contains(QStringLiteral("korvana\\-db restore")), page);
            QVERIFY2(man.contains(QStringLiteral("backups")), page);
        }
    }

    void f5AndTabReachTheRefresh() {
        auto w = makeWindow();
        TForm1& f = w->form();
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        f.Lista.select(firstSnippet(f));
        // The selection has to start away from the first node, or the check after F5 would pass
        // with no refresh at all.
        QVERIFY(f.Lista.selected() != f.Lista.firstTopLevel());
        QWidget* notas = child<QWidget>(*w, "Notas");
        notas->setFocus();
        QTRY_VERIFY(notas->hasFocus());
        QTest::keyClick(notas, Qt::Key_F5);
        // The refresh rebuilds the tree and selects the first node.
        QTRY_COMPARE(f.Lista.selected(), f.Lista.firstTopLevel());
        auto* refresh = child<QToolButton>(*w, "SpeedButton1");
        auto* copiar = child<QToolButton>(*w, "Copiar");
        // Moves the selection off the first node again, so that the Space key below has a visible
        // effect.
        f.Lista.select(firstSnippet(f));
        copiar->setFocus();
        QTRY_VERIFY(copiar->hasFocus());
        // Pins the tab order: SpeedButton1 comes straight after Copiar.
        QTest::keyClick(copiar, Qt::Key_Tab);
        QTRY_VERIFY(refresh->hasFocus());
        QTest::keyClick(refresh, Qt::Key_Space);
        QTRY_COMPARE(f.Lista.selected(), f.Lista.firstTopLevel());
        QVERIFY(w->nothingShown());
    }
};

QTEST_MAIN(TestHelpWindow)
#include "HelpWindowTest.moc"
