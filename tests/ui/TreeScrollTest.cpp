// The narrow tree of the real window keeps its sideways position when a
// search, a find next or an add selects a deep node: the top-level
// categories and their buttons stay in view.
#include <QScrollBar>
#include <filesystem>

#include "MainWindowSupport.h"
#include "store/SampleLibrary.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;

class TestTreeScroll : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() {
        setUp();
        std::filesystem::remove(dir_->file("banco.db"));
        korvana::writeSampleLibrary(dir_->file("banco.db"));
    }
    void cleanup() { tearDown(); }

    void aSearchForADeepNodeLeavesTheTreeScrolledAsItWas() {
        auto w = makeWindow();
        TForm1& f = w->form();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* lista = child<ui::TreeView>(*w, "Lista");
        QScrollBar* h = lista->horizontalScrollBar();
        auto search = [&](const char* term) {
            w->inputAnswers.push_back(term);
            action(*w, "Procurageral1")->trigger();
            QCoreApplication::processEvents();
        };

        search("urllib");
        const Node* found = f.Lista.selected();
        QVERIFY(found && found->text.find("urllib") != std::string::npos);
        QVERIFY(found->parent && found->parent->parent);  // a deep node
        QVERIFY2(h->maximum() > 0, "the tree is narrower than the deep node's row");
        QCOMPARE(h->value(), 0);
        // The top-level category's button and picture are in view.
        QVERIFY(lista->visualRect(lista->model()->index(0, 0)).left() >= 0);

        // An add in edit mode selects the new category: still no sideways scroll.
        f.ui().setChecked(CheckBox::EditMode, true);
        w->inputAnswers.push_back("Nova categoria");
        action(*w, "Criarnovacategoria1")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(QString::fromStdString(f.Lista.selected()->text), QString("Nova categoria"));
        QCOMPARE(h->value(), 0);

        // Where the user scrolled to, the search and find next leave it.
        h->setValue(h->maximum());
        const int x = h->value();
        QVERIFY(x > 0);
        search("def ");
        QVERIFY(f.Lista.selected() != nullptr);
        QCOMPARE(h->value(), x);
        action(*w, "Procurarprximo1")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(h->value(), x);
        QVERIFY(w->errors.empty());
    }
};

QTEST_MAIN(TestTreeScroll)
#include "TreeScrollTest.moc"
