// The main window on the offscreen platform: its controls, layout, tab order,
// menus, access letters, shortcuts, the popup, and its message boxes.
#include "MainWindowSupport.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;

// Drives the main window through its own controls: finds them by object name, clicks, types or
// triggers, and compares the result with literal values. Around each test function and data row,
// init() makes a fresh two-snippet library the current directory and cleanup() undoes that. Tests
// that call makeWindow() get recorded messages and queued answers instead of blocking boxes;
// passing false skips create(), which is enough for names, layout and menus. The last three tests
// build a plain ui::MainWindow, so real modal dialogs open, and an onNextModal call made
// beforehand answers each one.
class TestMainWindow : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    // QtTest runs this even when a failed check has returned early from the test, so the
    // process-wide current directory is put back for the next one. The windows are locals of the
    // tests and are gone by then.
    void cleanup() { tearDown(); }

    // The caption column is compared only for buttons and labels. For a button, an empty caption
    // also means that the hint must serve as its accessible name.
    void controlsHaveTheirNamesCaptionsAndHints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // The control's name doubles as the row's tag, so a failure report names the control.
        // fromUtf8 keeps the accented captions and hints intact.
        auto row = [](const char* n, const char* c, const char* h) {
            QTest::newRow(n) << QString::fromUtf8(n) << QString::fromUtf8(c) << QString::fromUtf8(h);
        };
        row("AddPasta", "", "Adicionar uma nova categoria");
        row("AddSub", "", "Adicionar uma nova subcategoria a partir da categoria atualmente selecionada");
        row("AddSnippet", "", "Adicionar um novo snippet");
        row("Procurar", "", "Procurar por um snippet");
        row("ProcurarProx", "", "Procurar próxima ocorrência...");
        row("Apagar", "Remover", "Remove o item atualmente selecionado");
        // The two commands with no menu entry name their keys in their hints.
        row("SpeedButton1", "", "Atualiza informações do banco de dados (F5)");
        row("Copiar", "Copiar", "Copia o conteúdo do snippet atual para o clipboard (Ctrl+Shift+C)");
        row("CheckBox1", "Quebra de linha", "Ativa a quebra de linha nos campos código e notas");
        row("CheckBox2", "Modo de edição",
            "Ativa o modo de edição: você poderá alterar qualquer um dos campos a qualquer momento");
        row("AtualizaSnip", "Atualizar", "Clique aqui para efetuar as alterações feitas no snippet atual");
        row("BitBtn2", "Fundo", "Clique aqui para alterar a cor de fundo das áreas de texto");
        row("BitBtn1", "Fonte...", "Clique aqui para alterar a fonte dos campos código e notas");
        row("Label4", "Código", "");
        row("Label5", "Notas", "");
        row("Lista", "", "");
        row("Codigo", "", "");
        row("Notas", "", "");
        // Containers: the rows ask only that each exists under its name and has no hint.
        for (const char* panel : {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6", "Splitter1", "Splitter2"})
            row(panel, "", "");
    }
    // Looks each control up as a plain QWidget, then lets casts choose the further checks, so one
    // table serves buttons, labels, memos and panels alike.
    void controlsHaveTheirNamesCaptionsAndHints() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        auto w = makeWindow(false);
        QCOMPARE(w->windowTitle(), QString("Korvana v1.0"));
        QWidget* c = w->findChild<QWidget*>(name);
        QVERIFY2(c, qPrintable(name));
        QCOMPARE(c->toolTip(), hint);
        if (auto* b = qobject_cast<QAbstractButton*>(c)) {
            QCOMPARE(b->text(), caption);
            // A button with only an icon would give a screen reader nothing to say, so its hint
            // stands in. AddPasta must answer "Adicionar uma nova categoria", while Apagar, which
            // has a caption, answers "Remover".
            QCOMPARE(b->accessibleName(), caption.isEmpty() ? hint : caption);
            // Check boxes are QAbstractButtons too and are the one kind let off having an icon.
            QVERIFY(!b->icon().isNull() || qobject_cast<QCheckBox*>(b));
        } else if (auto* l = qobject_cast<QLabel*>(c)) {
            QCOMPARE(l->text(), caption);
        }
        // The tree and the memos have no caption of their own to be read out, so they need an
        // accessible name; its wording is left open here.
        if (qobject_cast<QAbstractScrollArea*>(c)) QVERIFY(!c->accessibleName().isEmpty());
    }

    // Looks at the window before create() has run, so these are the values set by its constructor.
    void startsInTheDesignState() {
        auto w = makeWindow(false);
        QVERIFY(!child<QToolButton>(*w, "ProcurarProx")->isEnabled());
        for (ui::MemoEdit* m : {codigo(*w), notas(*w)}) {
            QVERIFY(!m->isEnabled());
            QVERIFY(m->isReadOnly());
            // With this off, Tab typed in an editable memo inserts a tab character, which code
            // needs, instead of moving to the next control.
            QVERIFY(!m->tabChangesFocus());
            QCOMPARE(m->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            // "Courier New" must land on a real monospace face.
            const QFontInfo info(m->font());
            QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
            QCOMPARE(info.pointSize(), 10);
        }
        QVERIFY(!child<QCheckBox>(*w, "CheckBox1")->isChecked());
        QVERIFY(!child<QCheckBox>(*w, "CheckBox2")->isChecked());
        QCOMPARE(child<QFrame>(*w, "Panel3")->frameShape(), QFrame::NoFrame);
        // Goes to lowered and back, to show that the frame can be undone. The lowered width need
        // only be above 0, but the flat one must be exactly 0 so that no border is left around the
        // panel.
        w->setEditFrameLowered(true);
        QCOMPARE(child<QFrame>(*w, "Panel3")->frameShadow(), QFrame::Sunken);
        QVERIFY(child<QFrame>(*w, "Panel3")->frameWidth() > 0);
        w->setEditFrameLowered(false);
        QCOMPARE(child<QFrame>(*w, "Panel3")->frameWidth(), 0);
    }

    // Compares pixel positions at the starting size, then grows the window by 100 x 60 to see
    // which parts stretch, and last tries to shrink it below its minimum.
    void layoutKeepsTheDesignBoundsAndAnchors() {
        auto w = makeWindow(false);
        w->show();
        // Layouts are sure to have placed the controls only once the window is on screen; geometry
        // read earlier could be stale.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QWidget* client = w->centralWidget();
        QCOMPARE(client->size(), QSize(526, 361));
        // Gives a control's place within the central widget. geometry() alone is relative to the
        // direct parent, so it would not show how controls in different panels line up.
        auto rectIn = [&](const char* name) {
            QWidget* c = child<QWidget>(*w, name);
            return QRect(c->mapTo(client, QPoint(0, 0)), c->size());
        };
        // The panels must fill the client exactly: 32 for Panel1 plus 329 makes the height of 361,
        // and 153 for Panel2, 3 for the splitter handle and 370 for Panel3 make the width of 526.
        QCOMPARE(rectIn("Panel1"), QRect(0, 0, 526, 32));
        QCOMPARE(rectIn("Panel2"), QRect(0, 32, 153, 329));
        QCOMPARE(rectIn("Panel3"), QRect(156, 32, 370, 329));
        QCOMPARE(rectIn("Label4"), QRect(161, 37, 360, 15));
        QCOMPARE(rectIn("Codigo"), QRect(161, 52, 360, 164));
        // The same sum going down: Panel5 ends at 216 + 31 = 247, the handle takes 3, Panel4
        // starts at 250 and ends at 356, which leaves a margin of 5 below it.
        QCOMPARE(rectIn("Panel5"), QRect(161, 216, 360, 31));
        QCOMPARE(rectIn("Panel4"), QRect(161, 250, 360, 106));
        QCOMPARE(rectIn("Notas"), QRect(161, 265, 360, 58));
        QCOMPARE(child<QWidget>(*w, "Apagar")->geometry(), QRect(410, 5, 80, 22));
        QCOMPARE(child<QWidget>(*w, "BitBtn1")->geometry(), QRect(280, 7, 80, 25));

        // Growing: the tree keeps its width, the code memo takes the rest, and
        // the right-anchored buttons keep their distance from the right edge.
        w->resize(w->width() + 100, w->height() + 60);
        // A resize may take effect only after further events, so this polls; the checks below rely
        // on the new size being in place.
        QTRY_COMPARE(client->width(), 626);
        QCOMPARE(rectIn("Panel2").width(), 153);
        // The code memo takes all of the growth: 360 + 100 = 460 wide and 164 + 60 = 224 high.
        // Panel4 below it stays at 106.
        QCOMPARE(rectIn("Codigo").size(), QSize(460, 224));
        QCOMPARE(rectIn("Panel4").height(), 106);
        // Distance from a control's right edge to its parent's. QRect::right() is left + width -
        // 1, hence the extra 1. Apagar started at x 410 with width 80, so its right() was 489 and
        // its gap 526 - 489 - 1 = 36, which must be the same after growing.
        auto gap = [&](const char* name) {
            QWidget* c = child<QWidget>(*w, name);
            return c->parentWidget()->width() - c->geometry().right() - 1;
        };
        QCOMPARE(gap("Apagar"), 36);
        QCOMPARE(gap("SpeedButton1"), 6);
        QCOMPARE(gap("Copiar"), 0);
        QCOMPARE(gap("BitBtn2"), 83);
        QCOMPARE(gap("BitBtn1"), 0);

        // Asks for less than the window allows; the size must stop at 450 x 350.
        w->setWindowSize(100, 100);
        QCOMPARE(w->windowRect().w, 450);
        QCOMPARE(w->windowRect().h, 350);

        auto* s1 = child<QSplitter>(*w, "Splitter1");
        auto* s2 = child<QSplitter>(*w, "Splitter2");
        // Only the tree's side may be dragged shut. QSplitter can collapse such a child although
        // Panel2 has a minimum width of 30; the other panes stop at their minimum size.
        QVERIFY(s1->isCollapsible(0));
        QVERIFY(!s1->isCollapsible(1));
        QVERIFY(!s2->isCollapsible(0) && !s2->isCollapsible(1));
        QCOMPARE(child<QWidget>(*w, "Panel2")->minimumWidth(), 30);
        QCOMPARE(child<QWidget>(*w, "Panel4")->minimumHeight(), 30);
    }

    // Walks the ring that Tab follows, starting at the tree, until it comes round again. Disabled
    // controls stay in that ring, so the memos are listed although they are still disabled here.
    void tabOrderFollowsTheDesign() {
        auto w = makeWindow(false);
        const QStringList expected = {"Lista",  "Notas",     "BitBtn1",   "AtualizaSnip", "BitBtn2",     "CheckBox3",
                                      "Codigo", "CheckBox1", "CheckBox2", "Copiar",       "SpeedButton1"};
        QStringList seen;
        QWidget* start = child<QWidget>(*w, "Lista");
        QWidget* c = start;
        do {
            // Keeps only what Tab can stop at and what this window named itself. Unnamed helpers,
            // widgets of other windows and Qt's inner ones, whose names start with "qt_", are also
            // in the ring and would upset the list.
            if ((c->focusPolicy() & Qt::TabFocus) && !c->objectName().isEmpty() && c->window() == w.get() &&
                !c->objectName().startsWith("qt_"))
                seen << c->objectName();
            c = c->nextInFocusChain();
        } while (c != start);
        // The first 11 names are compared on their own, so that a wrong order is reported apart
        // from the undo line's buttons.
        QCOMPARE(seen.mid(0, expected.size()), expected);
        // Then the undo line's two buttons, reached while it is shown.
        QCOMPARE(seen.mid(expected.size()), QStringList({"UndoButton", "UndoDismiss"}));
        // Toolbar speed buttons never take the focus; their commands are in
        // the menus. "Copiar" and the refresh have none, so Tab reaches them,
        // a click does not.
        for (const char* n : {"AddPasta", "Apagar"}) QCOMPARE(child<QWidget>(*w, n)->focusPolicy(), Qt::NoFocus);
        for (const char* n : {"Copiar", "SpeedButton1"}) QCOMPARE(child<QWidget>(*w, n)->focusPolicy(), Qt::TabFocus);
    }

    // Turns each menu into a list of strings and compares it whole, so a missing, extra or moved
    // entry fails as surely as a changed text or shortcut.
    void menusHoldTheirEntriesShortcutsAndSeparators() {
        auto w = makeWindow(false);
        // Writes an entry as its text plus the shortcut in brackets, such as "Sair [Alt+X]", and a
        // separator as "-". The & markers are dropped because the access letters are checked
        // separately below.
        auto entries = [](const QList<QAction*>& actions) {
            QStringList out;
            for (QAction* a : actions)
                out << (a->isSeparator()
                            ? QString("-")
                            : QString(a->text()).remove('&') +
                                  (a->shortcut().isEmpty() ? QString() : " [" + a->shortcut().toString() + "]"));
            return out;
        };
        QMenuBar* bar = w->menuBar();
        QCOMPARE(bar->objectName(), QString("MainMenu1"));
        QCOMPARE(entries(bar->actions()), QStringList({"Arquivo", "Procurar", "Sobre..."}));
        // entries() strips the marker, so this one is read raw.
        QCOMPARE(bar->actions()[0]->text(), QString("&Arquivo"));
        QVERIFY(bar->actions()[2]->menu() == nullptr);  // the bar item is the command
        QCOMPARE(entries(bar->actions()[0]->menu()->actions()),
                 QStringList({"Criar nova categoria", "Criar nova subcategoria", "Adicionar um snippet [Ctrl+N]", "-",
                              "Importar de outro programa...", "Desfazer remoção [Ctrl+Z]", "Lixeira...", "-",
                              "Sair [Alt+X]"}));
        QCOMPARE(entries(bar->actions()[1]->menu()->actions()),
                 QStringList({"Procurar... [Ctrl+F]", "-", "Procurar próximo [F3]", "Ir para... [Ctrl+P]"}));
        auto* popup = child<QMenu>(*w, "PopupMenu1");
        QCOMPARE(entries(popup->actions()),
                 QStringList({"Adicionar categoria...", "Adicionar subcategoria...", "Adicionar snippet...",
                              "Versões anteriores...", "-", "Remover item selecionado", "-", "Cancelar"}));

        // Every entry has an access letter, distinct within its menu.
        QList<QList<QAction*>> menus = {bar->actions(), bar->actions()[0]->menu()->actions(),
                                        bar->actions()[1]->menu()->actions(), popup->actions()};
        for (const auto& menu : menus) {
            // A new set for each menu: the same letter may serve in two menus, but not twice in
            // one.
            QSet<QChar> letters;
            for (QAction* a : menu) {
                // Separators have no text and so can have no letter.
                if (a->isSeparator()) continue;
                const QChar k = ui::accessLetter(a->text());
                // A null QChar means that the text carries no marker.
                QVERIFY2(!k.isNull(), qPrintable(a->text()));
                QVERIFY2(!letters.contains(k), qPrintable(a->text()));
                letters.insert(k);
            }
        }
    }

    // Each row holds the captions of one menu in order, and the same captions with & before the
    // chosen letter. "Criar nova categoria" takes C, so "Criar nova subcategoria" goes on to the n
    // of its second word. "Procurar próximo" has only p as initials, already taken, so it gets the
    // r.
    void accessLettersAreDistinctAndKeepExplicitOnes_data() {
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("initials first") << QStringList{"Abrir", "Buscar"} << QStringList{"&Abrir", "&Buscar"};
        QTest::newRow("clash moves to next initial")
            << QStringList{"Criar nova categoria", "Criar nova subcategoria"}
            << QStringList{"&Criar nova categoria", "Criar &nova subcategoria"};
        QTest::newRow("no free initial takes another letter")
            << QStringList{"Procurar...", "Procurar próximo"} << QStringList{"&Procurar...", "P&rocurar próximo"};
        QTest::newRow("explicit letter is reserved first")
            << QStringList{"Arquivo", "&Ajuda"} << QStringList{"A&rquivo", "&Ajuda"};
        QTest::newRow("accents clash with their base letter")
            << QStringList{"Ótimo", "Ok"} << QStringList{"&Ótimo", "O&k"};
        QTest::newRow("literal ampersand is not a marker")
            << QStringList{"A && B", "Ab"} << QStringList{"&A && B", "A&b"};
        // The comparison ignores case, so "a" clashes with "A". With nothing else to choose from,
        // the text comes back unmarked.
        QTest::newRow("no letter left") << QStringList{"A", "a"} << QStringList{"&A", "a"};
    }
    void accessLettersAreDistinctAndKeepExplicitOnes() {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        QCOMPARE(ui::withAccessLetters(in), out);
    }

    // One row for each control that handles keys itself and could swallow a shortcut before the
    // window sees it.
    void shortcutsReachTheirHandlersFromMemoAndTree_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("code memo") << "Codigo";
        QTest::newRow("notes memo") << "Notas";
        QTest::newRow("tree") << "Lista";
    }
    // Sends real key presses to the focused control and reads from the window's records which
    // handler ran.
    void shortcutsReachTheirHandlersFromMemoAndTree() {
        QFETCH(QString, focus);
        auto w = makeWindow();
        // The memos start disabled, and a disabled control cannot take the focus, so a snippet is
        // selected first.
        w->form().Lista.select(firstSnippet(w->form()));
        w->show();
        QApplication::setActiveWindow(w.get());
        // Window shortcuts fire only in the active window; without this wait the key presses below
        // could go unanswered.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QWidget* target = child<QWidget>(*w, qPrintable(focus));
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());

        // Ctrl+N: adding needs edit mode, so the refusal shows it ran.
        QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w->messages,
                 std::vector<std::string>{"Para efetuar esta operação é necessário ativar o modo de edição."});
        QVERIFY(w->questions.empty());  // the memo's key-down offer did not see it
        // Ctrl+F and F3 (find next still disabled) both ask for a new search.
        QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_F3);
        // Comparing the whole vector shows that each key asked exactly once. With no queued answer
        // the input box returns an empty string, as a cancelled one does.
        QCOMPARE(w->prompts, std::vector<std::string>(2, "Pesquisa|Digite o texto a ser procurado:"));
        // Checked just before Alt+X, so the flag can only have been set by that key.
        QVERIFY(!w->terminated);
        QTest::keyClick(target, Qt::Key_X, Qt::AltModifier);
        QVERIFY(w->terminated);
        // Nothing was edited, so leaving must not ask for confirmation.
        QVERIFY(w->questions.empty());
    }

    // Runs one command through its toolbar button and two menu actions and expects the same
    // outcome each time, first where it is refused and then where it goes ahead.
    void forwardersBehaveLikeTheirButtons() {
        auto w = makeWindow();
        child<QToolButton>(*w, "AddSnippet")->click();
        action(*w, "Adicionarumsnippet1")->trigger();
        action(*w, "Adicionarsnippet1")->trigger();
        // The count comes first because the next line indexes all three messages.
        QCOMPARE(w->messages.size(), size_t(3));
        QVERIFY(w->messages[0] == w->messages[1] && w->messages[1] == w->messages[2]);

        // In edit mode the three roads ask the same question.
        w->setChecked(CheckBox::EditMode, true);
        // A subcategory needs a category to go under; the first top-level node is "Linguagens".
        w->form().Lista.select(w->form().Lista.firstTopLevel());
        // Drops what was recorded so far, so that the three prompts compared below come from the
        // three triggers alone.
        w->prompts.clear();
        child<QToolButton>(*w, "AddSub")->click();
        action(*w, "Criarnovasubcategoria1")->trigger();
        action(*w, "Adicionarsubcategoria1")->trigger();
        // No answers are queued, so each prompt is cancelled and the next trigger starts from the
        // same selection.
        QCOMPARE(w->prompts, std::vector<std::string>(3, "Inclusão|Entre com o nome da subcategoria:"));
    }

    // Emits the tree's context menu signal with a point over another row, then leaves by the
    // cancel entry; selection, records and message boxes must all be untouched.
    void popupOpensWithoutChangingSelectionAndCancelDoesNothing() {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TForm1& f = w->form();
        // create() must leave something selected, otherwise the later comparisons would only match
        // null with null.
        Node* selected = f.Lista.selected();
        QVERIFY(selected);
        auto* lista = child<ui::TreeView>(*w, "Lista");
        auto* popup = child<QMenu>(*w, "PopupMenu1");
        // A right click on another row.
        lista->expandAll();
        // The inner index is the first top-level row and the outer one its first child. A child
        // has a visible rectangle only while its parent is expanded, hence expandAll() first.
        const QPoint other = lista->visualRect(lista->model()->index(0, 0, lista->model()->index(0, 0))).center();
        emit lista->customContextMenuRequested(other);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(f.Lista.selected(), selected);
        const auto before = korvana::testing::readTable(dir_->file("banco.db")).size();
        action(*w, "Cancelar1")->trigger();
        // Triggering an action from code does not close the menu that holds it, as a user's click
        // would.
        popup->close();
        QCOMPARE(f.Lista.selected(), selected);
        QVERIFY(w->nothingShown());
        QCOMPARE(korvana::testing::readTable(dir_->file("banco.db")).size(), before);
    }

    // Reads the text recorded by ScriptedWindow, so no real box opens here.
    void aboutShowsItsLines() {
        auto w = makeWindow();
        action(*w, "Sobre1")->trigger();
        QCOMPARE(w->messages.size(), size_t(1));
        // The record holds the text as the form passed it, so the test turns its breaks into LF
        // itself before splitting.
        const QStringList lines = ui::messageLines(QString::fromStdString(w->messages[0])).split('\n');
        // The first and last of the eight are empty, as the text begins and ends with a break. The
        // count also guards the indexing below.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QString());
        QCOMPARE(lines[1], QString("Korvana v1.0"));
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[3], QString("by Quenby"));
        QVERIFY(!lines[4].isEmpty());
        QCOMPARE(lines[5], QString());
        // Counts the snippets "Hello" and "Listar" from setUp(); the two categories are left out.
        QCOMPARE(lines[6], QString("Total de snippets cadastrados: 2"));
        QCOMPARE(lines[7], QString());
    }

    // Opens the real boxes and reads their properties from inside their modal loop, first for a
    // plain message and then for an error.
    void realMessageBoxShowsCrAsLineBreaks() {
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        QString shownText, title;
        // Starts on a value that neither box should have, so the comparison fails if the callback
        // never ran.
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        // Must be set up before the call that opens the box: that call blocks until the box
        // closes, and the timer fires inside its event loop. The captured locals are therefore
        // still alive when the callback uses them.
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            shownText = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = int(box->buttons().size());
            box->button(QMessageBox::Ok)->click();
        });
        // create() was not called on this window, so the count is set by hand.
        w.form().TotalSnippets = 0;
        w.form().Sobre1Click();
        QCOMPARE(title, QString("Korvana"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
        QVERIFY(!shownText.contains('\r'));
        // value(6) gives an empty string when there are too few lines, so a short text fails the
        // comparison instead of indexing out of range.
        QCOMPARE(shownText.split('\n').value(6), QString("Total de snippets cadastrados: 0"));

        // onNextModal answers one box only, so the second box needs its own call.
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            icon = box->icon();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        w.showError("falhou.");
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(title, QString("Korvana"));
    }

    // Return, pressed without choosing a button, must mean No, so a hasty key press does not
    // confirm anything.
    void confirmationDefaultsToNo() {
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        QString title;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            title = box->windowTitle();
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            QTest::keyClick(box, Qt::Key_Return);  // the default answer
        });
        QVERIFY(!w.confirm("Tem certeza?", "Confirmação"));
        QCOMPARE(title, QString("Confirmação"));
        // Choosing Yes must give true; otherwise a confirm() that always returned false would pass
        // the check above.
        onNextModal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
        QVERIFY(w.confirm("Tem certeza?", "Confirmação"));
    }

    // Runs the real input dialog three times: with too long a text, with accented text, and
    // cancelled after typing.
    void inputBoxTakes255CharactersAndCancelGivesEmpty() {
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        // Prepares the answer for the next dialog and returns at once. typed and ok are captured
        // by value because the callback runs later, when this call's arguments are gone.
        auto answerWith = [](const QString& typed, bool ok) {
            onNextModal([typed, ok](QWidget* modal) {
                auto* d = qobject_cast<ui::InputDialog*>(modal);
                QVERIFY(d);
                QCOMPARE(d->windowTitle(), QString("Inclusão"));
                QCOMPARE(d->promptLabel()->text(), QString("Entre com o nome:"));
                QVERIFY(d->edit()->text().isEmpty());
                QCOMPARE(d->edit()->maxLength(), 255);
                QCOMPARE(d->okButton()->text(), QString("OK"));
                QCOMPARE(d->cancelButton()->text(), QString("Cancel"));
                QVERIFY(d->okButton()->isDefault());
                // QTest types ASCII only; other text goes in as a paste would.
                bool ascii = true;
                // In "ação" both ç and ã lie above 127, so that text takes the insert() path.
                for (QChar c : typed) ascii = ascii && c.unicode() < 128;
                if (ascii)
                    QTest::keyClicks(d->edit(), typed);
                else
                    d->edit()->insert(typed);
                if (ok)
                    QTest::keyClick(d->edit(), Qt::Key_Return);
                else
                    d->cancelButton()->click();
            });
        };
        // 300 characters are typed, and the field's limit of 255 drops the last 45.
        answerWith(QString(300, 'x'), true);
        QCOMPARE(w.inputBox("Inclusão", "Entre com o nome:"), std::string(255, 'x'));
        answerWith("ação", true);
        QCOMPARE(w.inputBox("Inclusão", "Entre com o nome:"), std::string("ação"));
        // The typed text must be thrown away: the caller gets an empty string, just as for an
        // accepted empty field.
        answerWith("typed then cancelled", false);
        QCOMPARE(w.inputBox("Inclusão", "Entre com o nome:"), std::string());
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "MainWindowTest.moc"
