// The trash's commands in the real window: the undo line after a removal,
// Ctrl+Z in the tree (and only there), "Lixeira..." and "Versões anteriores...".
#include <QStatusBar>
#include <QTreeWidget>

#include "MainWindowSupport.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;

class TestTrashWindow : public MainWindowFixture {
    Q_OBJECT

    static Node* named(TForm1& f, const std::string& text) {
        Node* found = nullptr;
        f.Lista.forEach([&](Node* n) {
            if (!found && n->text == text) found = n;
        });
        return found;
    }
    static void removeCategory(ScriptedWindow& w, const std::string& name) {
        TForm1& f = w.form();
        w.form().dispatch([&] {
            f.Lista.select(named(f, name));
            f.ListaClick();
        });
        w.confirmAnswers = {true};
        w.form().dispatch([&] { f.ApagarClick(); });
    }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void ctrlZInTheTreeUndoesARemoval() {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->setChecked(CheckBox::EditMode, true);
        removeCategory(*w, "Linguagens");
        QVERIFY(!named(w->form(), "Hello"));
        QVERIFY(w->statusBar()->isVisible());
        QCOMPARE(child<QLabel>(*w, "UndoText")->text(),
                 QString::fromUtf8("Removido: \"Linguagens\" com 1 subcategoria e 2 snippets"));
        QVERIFY(w->messages.empty());

        // In a memo Ctrl+Z is the editor's own.
        codigo(*w)->setFocus();
        QTest::keyClick(codigo(*w), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!named(w->form(), "Hello"));

        auto* tree = child<QWidget>(*w, "Lista");
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(named(w->form(), "Hello"));
        QVERIFY(named(w->form(), "Listar"));
        QVERIFY(!w->statusBar()->isVisible());
        QVERIFY(w->errors.empty());
    }

    void theTrashDialogPutsAnEntryBack() {
        auto w = makeWindow();
        w->setChecked(CheckBox::EditMode, true);
        removeCategory(*w, "Shell");
        onNextModal([](QWidget* d) {
            auto* list = d->findChild<QTreeWidget*>(QStringLiteral("LixeiraLista"));
            QVERIFY(list);
            QCOMPARE(list->topLevelItemCount(), 1);
            QCOMPARE(list->topLevelItem(0)->text(0), QString::fromUtf8("Categoria \"Shell\""));
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Linguagens"));
            QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("1"));
            d->findChild<QPushButton*>(QStringLiteral("Recolocar"))->click();
        });
        action(*w, "Lixeira1")->trigger();
        QVERIFY(named(w->form(), "Listar"));
        QVERIFY(w->errors.empty());
    }

    void restoringAnEarlierVersion() {
        auto w = makeWindow();
        w->setChecked(CheckBox::EditMode, true);
        TForm1& f = w->form();
        f.dispatch([&] {
            f.Lista.select(named(f, "Hello"));
            f.ListaClick();
        });
        w->setMemoText(Memo::Codigo, "changed");
        f.dispatch([&] { f.AtualizaSnipClick(Sender::AtualizaSnip); });
        onNextModal([](QWidget* d) {
            auto* code = d->findChild<QPlainTextEdit*>(QStringLiteral("VersoesCodigo"));
            QVERIFY(code && code->isReadOnly());
            QCOMPARE(code->toPlainText(), QStringLiteral("print('hi')\nsecond line"));
            d->findChild<QPushButton*>(QStringLiteral("RestaurarVersao"))->click();
        });
        action(*w, "Versoesanteriores1")->trigger();
        QCOMPARE(QString::fromStdString(w->memoText(Memo::Codigo)), QStringLiteral("print('hi')\r\nsecond line"));
        QVERIFY(w->errors.empty());
    }
};

QTEST_MAIN(TestTrashWindow)
#include "TrashWindowTest.moc"
