// The tree widget over categories nested a million deep: the refresh,
// removing the top category, showing the deepest node and closing. Qt lays
// out the rows of open categories by recursion: the view opens no more than
// its limit of levels, whatever asks it to.
#include <sys/resource.h>

#include "TreeViewSupport.h"

using namespace korvana;
using namespace korvana::testing;
using namespace korvana::testing::treeview;

class TestDeepTreeView : public QObject {
    Q_OBJECT
private slots:
    void aMillionDeep();
};

namespace {

constexpr int kDepth = 1'000'000;

int openLevels(TreeView& view, const Node* deepest) {
    int open = 0;
    for (const Node* p = deepest->parent; p; p = p->parent)
        if (view.isExpanded(view.treeModel()->indexOf(p))) ++open;
    return open;
}

}  // namespace

void TestDeepTreeView::aMillionDeep() {
    std::vector<Row> rows;
    rows.reserve(kDepth + 1);
    for (int level = 1; level <= kDepth; ++level) rows.push_back(category(level, level - 1, "c"));
    rows.push_back(snippet(kDepth, "fundo", "no fim"));
    auto lib = std::make_unique<Library>(rows);
    QCOMPARE(lib->form.Lista.count(), kDepth + 1);
    TreeView& view = *lib->view;
    const Node* fundo = lib->form.Lista.firstCategoryWithId(kDepth)->children.front().get();

    // Shown through its deepest ancestor within reach, and the user is told.
    lib->form.dispatch([&] { lib->form.Lista.select(const_cast<Node*>(fundo)); });
    QTest::qWait(20);
    QCOMPARE(lib->ui.memo[0], std::string("no fim"));
    QCOMPARE(openLevels(view, fundo), TreeView::kDeepestOpenLevel);
    QCOMPARE(lib->ui.messages.size(), std::size_t(1));
    QCOMPARE(lib->ui.messages[0], std::string(TreeView::kTooDeepMessage));
    view.doItemsLayout();  // the whole layout, through every open level
    QTest::qWait(20);

    // One level more by hand: closed again.
    Node* last = lib->form.Lista.firstTopLevel();
    for (int level = 1; level <= TreeView::kDeepestOpenLevel; ++level) last = last->children.front().get();
    view.expand(view.treeModel()->indexOf(last));
    QTest::qWait(20);
    QVERIFY(!view.isExpanded(view.treeModel()->indexOf(last)));
    QCOMPARE(openLevels(view, fundo), TreeView::kDeepestOpenLevel);

    // "*" on the top category would open the whole chain at once: refused.
    lib->form.dispatch([&] { lib->form.Lista.select(lib->form.Lista.firstTopLevel()); });
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Asterisk);
    QTest::qWait(20);
    QCOMPARE(openLevels(view, fundo), TreeView::kDeepestOpenLevel);
    QCOMPARE(lib->ui.messages.size(), std::size_t(3));

    // The refresh, removing the top category and everything below, closing.
    lib->form.dispatch([&] { lib->form.SpeedButton1Click(); });
    QTest::qWait(10);
    QCOMPARE(lib->form.Lista.count(), kDepth + 1);
    // Opened as deep as it goes again, then the top category removed.
    fundo = lib->form.Lista.firstCategoryWithId(kDepth)->children.front().get();
    lib->form.dispatch([&] { lib->form.Lista.select(const_cast<Node*>(fundo)); });
    QTest::qWait(20);
    QCOMPARE(openLevels(view, fundo), TreeView::kDeepestOpenLevel);
    lib->form.dispatch([&] { lib->form.Lista.select(lib->form.Lista.firstTopLevel()); });
    lib->form.dispatch([&] { lib->form.ListaClick(); });
    lib->setEditMode(true);
    lib->ui.confirmAnswers = {true};
    lib->form.dispatch([&] { lib->form.ApagarClick(); });
    QTest::qWait(10);
    QVERIFY(lib->form.Lista.empty());
    QVERIFY(lib->table().empty());
    writeTable(lib->dir.file("outro.db"), rows);
    lib->form.Table1.close();
    lib->form.Table1.setPath(lib->dir.file("outro.db"));
    lib->form.dispatch([&] { lib->form.SpeedButton1Click(); });
    QCOMPARE(lib->form.Lista.count(), kDepth + 1);
    lib.reset();
}

int main(int argc, char** argv) {
    // Widgets live on the main thread: its stack is held to the default
    // 8 MiB however the test was started (Linux checks the limit as the
    // stack grows), so a recursion that needs more crashes here too.
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > (8u << 20))) {
        stack.rlim_cur = 8u << 20;
        ::setrlimit(RLIMIT_STACK, &stack);
    }
    QApplication app(argc, argv);
    TestDeepTreeView test;
    return QTest::qExec(&test, argc, argv);
}

#include "DeepTreeViewTest.moc"
