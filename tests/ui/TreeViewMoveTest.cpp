// Moving nodes in the tree widget: drops at every place of a node, the drag
// and drop events, and the keyboard's cut and paste, which must end exactly
// as the matching drop.
#include "TreeViewSupport.h"

using namespace korvana;
using namespace korvana::testing;
using namespace korvana::testing::treeview;

// Drives a Library's tree view with synthetic mouse, drag and key input, then reads the result
// back from the model, the form and the table file. The drop tests turn a Where into a point and
// call dropAt there or send the drag events themselves. The key tests play one move on two
// separate Library objects, once by drop and once by cut and paste, and compare the two
// MoveOutcome records. Edit mode and the selected node are the shared state: both must be set
// before a move, since the form decides from them whether it may happen.
enum class Where { Text, Icon, Button, Indent, Right, Below };
// QTest's data columns and QFETCH carry values by meta-type, so Where has to be known to it. The
// macro must stand at global scope, which is why the enum is not in the unnamed namespace below.
Q_DECLARE_METATYPE(Where)

namespace {

// All that a move can leave behind, as plain copies. The selected node is kept by its text,
// because two libraries never share Node pointers.
struct MoveOutcome {
    std::vector<Row> table;
    std::string tree;
    int beeps;
    size_t errors;
    std::string selected;
    std::int32_t registro, id;
    bool categoria;
};

// Writes the model as one string, so a single comparison covers order and nesting. The sample
// library gives "Linguagens(geral,Python(dicts,listas,),),Receitas(bolo,),Vazia,": each node ends
// in a comma, and only nodes with children get brackets.
std::string shownTree(TreeModel& m, const QModelIndex& parent = {}) {
    std::string out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        out += i.data().toString().toStdString();
        if (m.rowCount(i)) out += '(' + shownTree(m, i) + ")";
        out += ",";
    }
    return out;
}

// Call it after the move is finished; the table is read from the file at this moment.
MoveOutcome outcome(Library& lib) {
    Node* sel = lib.form.Lista.selected();
    // The values are matched to MoveOutcome's members by position, so a new member needs its value
    // at the same place here. With nothing selected the text is empty.
    return {lib.table(),          shownTree(*lib.view->treeModel()),
            lib.ui.beeps,         lib.ui.errors.size(),
            sel ? sel->text : "", lib.form.RegistroAtual,
            lib.form.IDAtual,     lib.form.CategoriaAtual};
}

// QCOMPARE returns only from the function it stands in, so after a mismatch the calling test still
// runs its next lines.
void compareOutcomes(const MoveOutcome& keys, const MoveOutcome& drop) {
    QCOMPARE(keys.tree, drop.tree);
    // Must come before the loop, which uses the index of one table for both.
    QCOMPARE(keys.table.size(), drop.table.size());
    for (size_t i = 0; i < keys.table.size(); ++i) {
        QCOMPARE(keys.table[i].id, drop.table[i].id);
        QCOMPARE(keys.table[i].parentId, drop.table[i].parentId);
        QCOMPARE(keys.table[i].categoria, drop.table[i].categoria);
        QCOMPARE(keys.table[i].descricao, drop.table[i].descricao);
        QCOMPARE(keys.table[i].codigo, drop.table[i].codigo);
        QCOMPARE(keys.table[i].notas, drop.table[i].notas);
    }
    QCOMPARE(keys.beeps, drop.beeps);
    QCOMPARE(keys.errors, drop.errors);
    QCOMPARE(keys.selected, drop.selected);
    QCOMPARE(keys.registro, drop.registro);
    QCOMPARE(keys.id, drop.id);
    QCOMPARE(keys.categoria, drop.categoria);
}

// The keys go to the view itself, while mouse and drag events in these tests go to its viewport.
void pressCut(Library& lib) { QTest::keyClick(lib.view.get(), Qt::Key_X, Qt::ControlModifier); }
void pressPaste(Library& lib) { QTest::keyClick(lib.view.get(), Qt::Key_V, Qt::ControlModifier); }

}  // namespace

class TestTreeViewMoves : public QObject {
    Q_OBJECT
private slots:
    void drops_data();
    void drops();
    void dragEventsAskTheForm();
    void dropEventMovesThroughTheForm();
    void dragFromNodeSelectsItAndRemovesNothing();
    void keyMovesMatchDrops_data();
    void keyMovesMatchDrops();
    void keyMoveRefusals();
    void cutNodeThatLeavesIsForgotten();
};

// Each row drops "geral", a snippet that starts as the first child of Linguagens with 1 as its
// stored ID.
void TestTreeViewMoves::drops_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<Where>("where");
    QTest::addColumn<QString>("newParent");  // "" top level, "-" unchanged tree
    QTest::addColumn<QStringList>("siblings");
    // The ID expected in the row of "geral" afterwards, which is the target's ID and not always
    // that of the node it is then shown under.
    QTest::addColumn<int>("storedId");  // 0: nothing written
    QTest::addColumn<int>("beeps");

    QTest::newRow("category label: last child")
        << "Receitas" << Where::Text << "Receitas" << QStringList{"bolo", "geral"} << 3 << 0;
    // "geral" comes after "listas" here, although it sorts before it: a drop on a category appends
    // and does not sort.
    QTest::newRow("category icon: last child")
        << "Python" << Where::Icon << "Python" << QStringList{"dicts", "listas", "geral"} << 2 << 0;
    QTest::newRow("snippet label: in front of it")
        << "bolo" << Where::Text << "Receitas" << QStringList{"geral", "bolo"} << 3 << 0;
    // Place and stored ID differ in this case. "geral" is shown at top level in front of Vazia,
    // yet its row takes 4, the ID of Vazia itself.
    QTest::newRow("empty top-level category's indentation: in front of it, top level")
        << "Vazia" << Where::Indent << "" << QStringList{"Linguagens", "Receitas", "geral", "Vazia"} << 4 << 0;
    // "geral" already stands in front of Python, so the tree looks the same afterwards, but the
    // stored ID still changes from 1 to 2.
    QTest::newRow("node right after it: stays, writes the target's ID")
        << "Python" << Where::Indent << "Linguagens" << QStringList{"geral", "Python"} << 2 << 0;
    QTest::newRow("itself: stays") << "geral" << Where::Text << "Linguagens" << QStringList{"geral", "Python"} << 1
                                   << 0;
    QTest::newRow("below the last node: beep") << "" << Where::Below << "-" << QStringList{} << 0 << 1;
    QTest::newRow("expand button: nothing") << "Receitas" << Where::Button << "-" << QStringList{} << 0 << 0;
    QTest::newRow("right of a label: nothing") << "Receitas" << Where::Right << "-" << QStringList{} << 0 << 0;
}

void TestTreeViewMoves::drops() {
    QFETCH(QString, target);
    QFETCH(Where, where);
    QFETCH(QString, newParent);
    QFETCH(QStringList, siblings);
    QFETCH(int, storedId);
    QFETCH(int, beeps);

    Library lib;
    // Points are worked out from the drawn rows, so every node has to be unfolded before one is
    // asked for.
    lib.view->expandAll();
    lib.setEditMode(true);
    // The click makes "geral" the selected node, and that is the node dropAt moves: the call
    // itself is given only a point.
    lib.click(lib.onText("geral"));
    const std::vector<Row> before = lib.table();
    const std::string t = target.toStdString();
    QPoint p;
    switch (where) {
        case Where::Text: p = lib.onText(t); break;
        case Where::Icon: p = lib.onIcon(t); break;
        case Where::Button: p = lib.onButton(t); break;
        case Where::Indent:
            // A node without children has indentation where the button would be;
            // one with children has it only further left, under its ancestors.
            p = lib.onButton(t);
            // With an indentation of 20, onButton gives a point 10 pixels left of the cell. For
            // Vazia that is already indentation; for Python it is the button, so the point moves
            // on to 30 pixels left, under Linguagens.
            if (lib.view->hitZoneAt(p) != HitZone::OnIndent) p.rx() -= lib.view->indentation();
            break;
        case Where::Right: p = lib.farRight(t); break;
        case Where::Below: p = lib.belowLast(); break;
    }

    lib.view->dropAt(p, true);

    QCOMPARE(lib.ui.beeps, beeps);
    // The moved node stays selected, and so does a node whose drop did nothing.
    QCOMPARE(lib.form.Lista.selected(), lib.node("geral"));
    std::vector<Row> after = lib.table();
    QCOMPARE(after.size(), before.size());
    // Record 7 is "geral", at index 6. Once its new ID is checked, the old one is put back, so the
    // loop below can demand that all rows match. With storedId 0 nothing is put back and the loop
    // proves that this row too is unchanged.
    if (storedId) {
        QCOMPARE(*after[6].id, std::int64_t(storedId));
        after[6].id = before[6].id;
    }
    for (size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].id, before[i].id);
        QCOMPARE(after[i].descricao, before[i].descricao);
    }
    // Has to return before the lookups below: "-" is no node's name, and Library::node ends the
    // program on an unknown one.
    if (newParent == "-") {
        QCOMPARE(lib.shownChildren(lib.index("Linguagens")), (QStringList{"geral", "Python"}));
        return;
    }
    const QModelIndex shown = lib.index("geral");
    // An invalid index stands for the top level in a Qt model.
    const QModelIndex parent = newParent.isEmpty() ? QModelIndex() : lib.index(newParent.toStdString());
    QCOMPARE(shown.parent(), parent);
    QCOMPARE(lib.shownChildren(parent), siblings);
    // The receiving category must be open, or the moved node would be out of sight. The top level
    // has no index to expand.
    if (parent.isValid()) QVERIFY(lib.view->isExpanded(parent));
    QCOMPARE(lib.view->currentIndex(), shown);
}

void TestTreeViewMoves::dragEventsAskTheForm() {
    Library lib;
    lib.view->expandAll();
    const QPoint p = lib.onText("Receitas");
    // Sends one enter event and tells whether the view took it. The event does not own the mime
    // data, so the caller keeps it alive.
    auto enter = [&](QMimeData* mime) {
        QDragEnterEvent e(p, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(lib.view->viewport(), &e);
        return e.isAccepted();
    };
    // Made once, before any node is selected, and used for all the checks. The differing answers
    // therefore come from edit mode and selection and not from the data carried.
    std::unique_ptr<QMimeData> ours(lib.view->dragMimeData());
    std::unique_ptr<QMimeData> other(foreignMime());

    lib.select("geral");
    QVERIFY(!enter(ours.get()));  // not in edit mode
    lib.setEditMode(true);
    QVERIFY(enter(ours.get()));
    QVERIFY(!enter(other.get()));  // from elsewhere
    lib.select("Python");
    QVERIFY(!enter(ours.get()));  // a category is refused from the start
    // A refused drag makes no sound, unlike a refused Ctrl+X in keyMoveRefusals.
    QCOMPARE(lib.ui.beeps, 0);
}

void TestTreeViewMoves::dropEventMovesThroughTheForm() {
    Library lib;
    lib.view->expandAll();
    lib.setEditMode(true);
    lib.select("geral");
    const QPoint p = lib.onText("Receitas");
    std::unique_ptr<QMimeData> mime(lib.view->dragMimeData());
    QDragEnterEvent enter(p, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib.view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(p, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib.view->viewport(), &move);
    QVERIFY(move.isAccepted());
    // The move event marks the node under the pointer as the target; the drop below must clear it
    // again.
    QCOMPARE(lib.view->dropTarget(), lib.index("Receitas"));

    QDropEvent drop(QPointF(p), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib.view->viewport(), &drop);
    QCOMPARE(lib.index("geral").parent(), lib.index("Receitas"));
    // Record 7 now holds the ID of Receitas, so the event road writes the table just as a direct
    // dropAt does.
    QCOMPARE(*lib.table()[6].id, std::int64_t(3));
    QVERIFY(!lib.view->dropTarget().isValid());

    // A drop from another program moves nothing.
    std::unique_ptr<QMimeData> other(foreignMime());
    // Sent with no enter or move before it, so a refusal at the enter event cannot be what keeps
    // the tree unchanged.
    QDropEvent foreign(QPointF(lib.onText("Python")), Qt::MoveAction, other.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib.view->viewport(), &foreign);
    QCOMPARE(lib.index("geral").parent(), lib.index("Receitas"));
    QCOMPARE(*lib.table()[6].id, std::int64_t(3));
}

void TestTreeViewMoves::dragFromNodeSelectsItAndRemovesNothing() {
    // Offscreen, the drag ends at once without a drop: what is left to see
    // is the selection the press made and that no row was taken away.
    Library lib;
    lib.view->expandAll();
    lib.setEditMode(true);
    const int rowsBefore = lib.view->treeModel()->rowCount(lib.index("Linguagens"));
    const QPoint p = lib.onText("geral");
    QTest::mousePress(lib.view->viewport(), Qt::LeftButton, {}, p);
    // The code of "geral" is in the memo already, before any release: the press alone selects the
    // node.
    QCOMPARE(lib.ui.memo[0], std::string("print()"));
    // Eight diagonal steps with the left button held, ending 40 pixels away on both axes, which is
    // well beyond Qt's usual start distance for a drag.
    for (int dx = 5; dx <= 40; dx += 5) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(dx, dx)),
                         lib.view->viewport()->mapToGlobal(QPointF(p + QPoint(dx, dx))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(lib.view->viewport(), &move);
    }
    QTest::mouseRelease(lib.view->viewport(), Qt::LeftButton, {}, p + QPoint(40, 40));
    QCOMPARE(lib.form.Lista.selected(), lib.node("geral"));
    // Qt's item views can remove the source rows themselves once a move drag ends. The form does
    // the moving here, so model, node list and table must all keep their counts.
    QCOMPARE(lib.view->treeModel()->rowCount(lib.index("Linguagens")), rowsBefore);
    QCOMPARE(lib.form.Lista.count(), 8);
    QCOMPARE(lib.table().size(), size_t(8));
}

void TestTreeViewMoves::keyMovesMatchDrops_data() {
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("target");
    // When false, edit mode is switched off between taking the node and dropping it, on both
    // roads.
    QTest::addColumn<bool>("editModeAtPaste");

    // The drop table's cases on a label, where a key press puts a node.
    QTest::newRow("onto a category: last child") << "geral"
                                                 << "Receitas" << true;
    QTest::newRow("onto a subcategory") << "geral"
                                        << "Python" << true;
    QTest::newRow("onto a snippet: in front of it") << "geral"
                                                    << "bolo" << true;
    QTest::newRow("onto itself: stays, writes the target's ID") << "geral"
                                                                << "geral" << true;
    QTest::newRow("onto the next snippet of its list") << "dicts"
                                                       << "listas" << true;
    QTest::newRow("onto a category that holds it") << "bolo"
                                                   << "Receitas" << true;
    QTest::newRow("edit mode left before the drop: beep") << "geral"
                                                          << "Receitas" << false;
}

void TestTreeViewMoves::keyMovesMatchDrops() {
    // The same move by the mouse and by the keys, each on its own copy of
    // the library, ends in the same tree, table, sounds and current item.
    QFETCH(QString, moved);
    QFETCH(QString, target);
    QFETCH(bool, editModeAtPaste);
    const std::string m = moved.toStdString(), t = target.toStdString();

    Library byDrop;
    byDrop.view->expandAll();
    byDrop.setEditMode(true);
    // The drop road leaves the moved node selected until the end, while the key road selects the
    // target before it pastes. Since the outcomes must agree, the paste has to end with the moved
    // node selected again.
    byDrop.click(byDrop.onText(m));
    if (!editModeAtPaste) byDrop.setEditMode(false);
    byDrop.view->dropAt(byDrop.onText(t), true);
    const MoveOutcome drop = outcome(byDrop);

    Library byKeys;
    byKeys.view->expandAll();
    byKeys.setEditMode(true);
    byKeys.click(byKeys.onText(m));
    pressCut(byKeys);
    QCOMPARE(TreeModel::nodeOf(byKeys.view->cutIndex()), byKeys.node(m));
    byKeys.select(t);  // walking to the target selects it, as the keys do
    if (!editModeAtPaste) byKeys.setEditMode(false);
    pressPaste(byKeys);
    compareOutcomes(outcome(byKeys), drop);
    // A paste uses up the taken node, also when it was refused with a beep.
    QVERIFY(!byKeys.view->cutIndex().isValid());

    // Not a case where nothing happens on both roads.
    if (editModeAtPaste)
        QCOMPARE(*drop.table[byDrop.node(m)->data.Registro - 1].id, std::int64_t(byDrop.node(t)->data.ID));
    else
        QCOMPARE(drop.beeps, 1);
}

void TestTreeViewMoves::keyMoveRefusals() {
    // Ctrl+X is refused where a drag is (outside edit mode, on a category),
    // with a beep since no cursor shows it; Ctrl+V with nothing taken beeps.
    struct Case {
        // Shown by QVERIFY2 when the case fails, to tell which one it was.
        const char* what;
        bool editMode;
        const char* cut;
    };
    const Case cases[] = {
        {"outside edit mode", false, "geral"},
        {"a category", true, "Python"},
    };
    for (const Case& c : cases) {
        // A new library for each case, so the beep counts start from zero.
        Library lib;
        lib.view->expandAll();
        lib.setEditMode(c.editMode);
        lib.select(c.cut);
        const std::vector<Row> before = lib.table();
        pressCut(lib);
        QVERIFY2(!lib.view->cutIndex().isValid(), c.what);
        QCOMPARE(lib.ui.beeps, 1);
        lib.select("Receitas");
        // Edit mode is on for the paste, so the second beep can only come from nothing having been
        // taken.
        lib.setEditMode(true);
        pressPaste(lib);
        QCOMPARE(lib.ui.beeps, 2);
        QCOMPARE(lib.table().size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) QCOMPARE(lib.table()[i].id, before[i].id);
        QCOMPARE(lib.shownChildren(lib.index("Receitas")), QStringList{"bolo"});
    }

    // Escape puts a taken node back: the next Ctrl+V has nothing to drop.
    Library lib;
    lib.view->expandAll();
    lib.setEditMode(true);
    lib.select("geral");
    pressCut(lib);
    QVERIFY(lib.view->cutIndex().isValid());
    QTest::keyClick(lib.view.get(), Qt::Key_Escape);
    QVERIFY(!lib.view->cutIndex().isValid());
    lib.select("Receitas");
    pressPaste(lib);
    // One beep, from the paste: neither the cut nor Escape makes a sound.
    QCOMPARE(lib.ui.beeps, 1);
    QCOMPARE(lib.shownChildren(lib.index("Receitas")), QStringList{"bolo"});
}

void TestTreeViewMoves::cutNodeThatLeavesIsForgotten() {
    // A taken node that a rebuild replaces is not dropped later, nor
    // followed to a freed node.
    Library lib;
    lib.view->expandAll();
    lib.setEditMode(true);
    lib.select("geral");
    pressCut(lib);
    QVERIFY(lib.view->cutIndex().isValid());
    // Runs the form's button handler, which rebuilds the tree. The names looked up afterwards find
    // the new nodes.
    lib.form.dispatch([&] { lib.form.SpeedButton1Click(); });
    QVERIFY(!lib.view->cutIndex().isValid());
    const std::vector<Row> before = lib.table();
    lib.view->expandAll();
    lib.select("Receitas");
    pressPaste(lib);
    // The paste must act as if nothing had been cut: one beep and no ID written.
    QCOMPARE(lib.ui.beeps, 1);
    QCOMPARE(lib.table().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) QCOMPARE(lib.table()[i].id, before[i].id);
}

// Supplies main with a QApplication, which widgets need, and runs the private slots; each _data
// slot feeds the test of the same name.
QTEST_MAIN(TestTreeViewMoves)
#include "TreeViewMoveTest.moc"
