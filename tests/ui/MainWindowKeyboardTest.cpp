// The main window's memos and keys: CR LF text, change events, Tab and Enter,
// virtual key codes, word wrap, appearance, the popup from the keyboard, and copying.
#include "MainWindowSupport.h"
#include <filesystem>

#include "text/Text.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;

// Checks the text rules of the two memos and what can be done in the window by keyboard. Text goes
// in with any line breaks, is read back with CR LF, and leaves for the clipboard with LF. Alterado
// serves as the sign that a memo raised its change event, so tests reset it by hand between steps.
// Questions, messages and beeps are recorded by the window and compared afterwards, with the
// answers queued before the key that asks. Tests that depend on focus first show the window and
// wait until it is active.
class TestMainWindowKeyboard : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void memoTextUsesCrLf_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("read");
        QTest::newRow("CR LF") << "a\r\nb\r\n"
                               << "a\r\nb\r\n";
        // LF alone and CR alone both count as a full line break, so either comes back as CR LF.
        QTest::newRow("lone LF") << "a\nb"
                                 << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb"
                                 << "a\r\nb";
        // The first CR stands alone and ends a line, then CR LF ends an empty one: a, blank, b,
        // blank, c. Treating CR CR LF as one break would lose the blank line.
        QTest::newRow("mixed, blank lines") << "a\r\r\nb\n\nc"
                                            << "a\r\n\r\nb\r\n\r\nc";
        // Qt's plain text call turns no-break spaces into ordinary ones, so the memo has to read
        // its text in another way. The emoji takes two UTF-16 units and must survive whole.
        QTest::newRow("tabs, no-break space, emoji")
            << QString::fromUtf8("\tx\u00a0y 😀") << QString::fromUtf8("\tx\u00a0y 😀");
        QTest::newRow("empty") << ""
                               << "";
    }
    void memoTextUsesCrLf() {
        QFETCH(QString, given);
        QFETCH(QString, read);
        auto w = makeWindow(false);
        // Both memos follow the same rules, so each row is run on the code and on the notes.
        for (Memo m : {Memo::Codigo, Memo::Notas}) {
            w->setMemoText(m, given.toStdString());
            QCOMPARE(QString::fromStdString(w->memoText(m)), read);
        }
    }

    void memoChangeEventOnlyOnARealChange() {
        auto w = makeWindow(false);
        TForm1& f = w->form();
        w->setMemoText(Memo::Codigo, "a\r\nb");
        QVERIFY(f.Alterado);
        // Cleared by hand, so a flag found set later can come from the next step alone.
        f.Alterado = false;
        w->setMemoText(Memo::Codigo, "a\r\nb");
        w->setMemoText(Memo::Codigo, "a\nb");  // the same text once line breaks are made
        w->clearMemo(Memo::Notas);             // already empty
        QVERIFY(!f.Alterado);
        w->clearMemo(Memo::Codigo);
        QVERIFY(f.Alterado);
        f.Alterado = false;
        w->setMemoText(Memo::Notas, "n");
        QVERIFY(f.Alterado);

        // Typing raises it too.
        f.Alterado = false;
        // Typing reaches the text when the memo is enabled and not read-only, so both are set
        // before the key.
        w->setMemoEnabled(Memo::Notas, true);
        w->setMemoReadOnly(Memo::Notas, false);
        QTest::keyClicks(notas(*w), "x");
        QVERIFY(f.Alterado);
        // The cursor stands at the start after setMemoText(), so the typed x lands before the n.
        QCOMPARE(w->memoText(Memo::Notas), std::string("xn"));
    }

    void tabAndEnterBelongToTheEditableMemo() {
        auto w = makeWindow(false);
        w->setMemoEnabled(Memo::Codigo, true);
        w->setMemoReadOnly(Memo::Codigo, false);
        ui::MemoEdit* m = codigo(*w);
        // In an editable memo Tab is a character; it must not move the focus to the next control.
        QTest::keyClick(m, Qt::Key_Tab);
        QTest::keyClick(m, Qt::Key_A);
        // For Shift+Enter Qt's editor inserts a line separator character instead of a new
        // paragraph. It still has to be read back as CR LF.
        QTest::keyClick(m, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(m, Qt::Key_B);
        QCOMPARE(w->memoText(Memo::Codigo), std::string("\ta\r\nb"));
    }

    void keyInReadOnlyMemoOffersEditMode() {
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        ui::MemoEdit* m = codigo(*w);
        // The starting state matters: the memo is enabled, so it receives keys, but read-only, so
        // a typing key has something to ask about.
        QVERIFY(m->isEnabled() && m->isReadOnly());
        const std::string text = w->memoText(Memo::Codigo);

        // Navigation and modified keys ask nothing.
        for (auto [key, mod] : {std::pair{Qt::Key_Left, Qt::NoModifier},
                                {Qt::Key_PageDown, Qt::NoModifier},
                                {Qt::Key_Home, Qt::NoModifier},
                                {Qt::Key_C, Qt::ControlModifier},
                                {Qt::Key_A, Qt::ShiftModifier}})
            QTest::keyClick(m, key, mod);
        // Shift+A is among the keys above: with a modifier held, even a letter asks nothing.
        QVERIFY(w->questions.empty());

        // A letter asks; No leaves everything as it was.
        w->confirmAnswers = {false};
        QTest::keyClick(m, Qt::Key_Q);
        // The window records a question as its caption and its text joined by a bar.
        QCOMPARE(w->questions, std::vector<std::string>{"Cofirmação|Deseja alternar para o modo de edição?"});
        QVERIFY(m->isReadOnly());
        QVERIFY(!w->isChecked(CheckBox::EditMode));

        // Yes switches edit mode on; the key that asked does not type.
        w->confirmAnswers = {true};
        // The second question comes from the other memo and from Tab, so the offer depends neither
        // on the code memo nor on a printable key.
        QTest::keyClick(notas(*w), Qt::Key_Tab);
        QCOMPARE(w->questions.size(), size_t(2));
        QVERIFY(w->isChecked(CheckBox::EditMode));
        // One Yes unlocks both memos, not just the one that had the focus.
        QVERIFY(!m->isReadOnly() && !notas(*w)->isReadOnly());
        QCOMPARE(w->memoText(Memo::Codigo), text);
        QVERIFY(!f.Alterado);

        // Once editable, keys type and ask nothing.
        QTest::keyClick(m, Qt::Key_Z);
        QCOMPARE(w->questions.size(), size_t(2));
        QVERIFY(f.Alterado);
    }

    // Rows give a Qt key, its modifiers and the Windows virtual key code expected for it. Codes 33
    // to 40 are the navigation keys, and they overlap the character codes of common punctuation.
    void virtualKeyCodes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("vk");
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 0 << 33;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 0 << 34;
        QTest::newRow("End") << int(Qt::Key_End) << 0 << 35;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 36;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 37;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 38;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 39;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 40;
        // The keypad flag changes neither the code nor the modifier test: Left stays 37 and no
        // modifier counts as held.
        QTest::newRow("keypad Left") << int(Qt::Key_Left) << int(Qt::KeypadModifier) << 37;
        QTest::newRow("letter") << int(Qt::Key_Q) << 0 << int('Q');
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << int('7');
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << 13;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 46;
        // Function keys follow on from F1 at 0x70, so F3 is 0x70 + 2 = 0x72.
        QTest::newRow("F3") << int(Qt::Key_F3) << 0 << 0x72;
        // Punctuation whose character code falls among the navigation codes.
        QTest::newRow("apostrophe") << int(Qt::Key_Apostrophe) << 0 << 0xDE;
        // As characters, the exclamation mark is 33, the apostrophe 39 and the opening parenthesis
        // 40, the codes of PageUp, Right and Down. Passing the character through would make them
        // look like navigation; this row and the next expect 0 instead.
        QTest::newRow("exclamation") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 0;
        QTest::newRow("parenthesis") << int(Qt::Key_ParenLeft) << int(Qt::ShiftModifier) << 0;
    }
    void virtualKeyCodes() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, vk);
        // The event is built by hand, so the mapping is tested with no window or focus involved.
        const QKeyEvent e(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ui::windowsVirtualKey(e), vk);
        // Shift is the one real modifier used in the rows, so the expected value looks at it
        // alone; the keypad row must give false.
        QCOMPARE(ui::hasShiftCtrlAlt(e), (modifiers & Qt::ShiftModifier) != 0);
    }

    void wordWrapKeepsTextAndChangeFlag() {
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        const std::string text = w->memoText(Memo::Codigo);
        // Run with the flag clear and with it set: the first pass catches a wrap change that marks
        // the text as altered, the second one that wipes a pending change.
        for (bool pending : {false, true}) {
            f.Alterado = pending;
            // The click toggles the box, so it has to be unchecked here; the end of the loop body
            // unchecks it again for the second pass.
            child<QCheckBox>(*w, "CheckBox1")->click();
            QVERIFY(w->isChecked(CheckBox::WordWrap));
            for (ui::MemoEdit* m : {codigo(*w), notas(*w)}) {
                QCOMPARE(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
                // Wrapped text fits the width, so the horizontal bar goes away while the vertical
                // one stays; without wrapping the horizontal bar is shown permanently.
                QCOMPARE(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
                QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            }
            w->setChecked(CheckBox::WordWrap, false);
            QCOMPARE(codigo(*w)->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(notas(*w)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(f.Alterado, pending);
            QCOMPARE(w->memoText(Memo::Codigo), text);
        }
    }

    void appearanceSetsFontAndColours() {
        auto w = makeWindow(false);
        FontSpec font;
        font.name = "DejaVu Sans Mono";
        font.size = 14;
        font.bold = true;
        font.underline = true;
        font.strikeOut = true;
        font.color = 0x0000FF;               // red
        w->applyAppearance(font, 0xFF8000);  // blue 0xFF, green 0x80, red 0
        for (ui::MemoEdit* m : {codigo(*w), notas(*w)}) {
            QCOMPARE(m->font().family(), QString("DejaVu Sans Mono"));
            QCOMPARE(m->font().pointSize(), 14);
            QVERIFY(m->font().bold() && m->font().underline() && m->font().strikeOut() && !m->font().italic());
            QCOMPARE(m->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
            // The low byte is red. 0xFF8000 splits into blue 0xFF, green 0x80 and red 0x00, hence
            // QColor(0, 0x80, 0xFF); read the other way round it would come out orange.
            QCOMPARE(m->palette().color(QPalette::Active, QPalette::Base), QColor(0, 0x80, 0xFF));
        }
        // A default FontSpec sets no colour of its own: the text goes back to the application's
        // palette, not to the red set before.
        w->applyAppearance(FontSpec{}, kClWhite);
        QCOMPARE(codigo(*w)->palette().color(QPalette::Active, QPalette::Text),
                 QApplication::palette().color(QPalette::Active, QPalette::Text));
    }

    void popupOpensFromTheKeyboardWithItsFirstEntryActive_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void popupOpensFromTheKeyboardWithItsFirstEntryActive() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // Installed before the window is made and before the application's accessible object is
        // asked for, so that the menu can be found through it later.
        ui::installAccessibility();
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto* lista = child<ui::TreeView>(*w, "Lista");
        lista->setFocus();
        QTRY_VERIFY(lista->hasFocus());
        auto* popup = child<QMenu>(*w, "PopupMenu1");
        QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
        // Looks for the popup among the application's accessible children by its QObject; the
        // child pointer is tested first because it may be null.
        auto listed = [&] {
            for (int i = 0; i < app->childCount(); ++i)
                if (app->child(i) && app->child(i)->object() == popup) return true;
            return false;
        };
        // A closed menu must not be listed, otherwise finding it after opening would prove
        // nothing.
        QVERIFY(!listed());

        QTest::keyClick(lista, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(popup->isVisible());
        // At the selected node, below its name, with the first entry active.
        const QRect label = lista->labelRect(lista->currentIndex());
        const QPoint nodeBottom = lista->viewport()->mapToGlobal(label.bottomLeft());
        // bottomLeft() of a QRect is the last row inside it, one less than top plus height, so a
        // popup placed right below is already one pixel off; two are allowed.
        QVERIFY2(qAbs(popup->y() - nodeBottom.y()) <= 2,
                 qPrintable(QString("%1 vs %2").arg(popup->y()).arg(nodeBottom.y())));
        QVERIFY(popup->x() >= nodeBottom.x() && popup->x() <= nodeBottom.x() + label.width());
        // Opened by key, the menu needs an active entry at once, or Enter would have nothing to
        // run.
        QCOMPARE(popup->activeAction(), popup->actions().first());
        QCOMPARE(popup->activeAction()->objectName(), QString("Adicionarcategoria1"));
        // A screen reader finds the open menu under the application.
        QVERIFY(listed());
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(popup);
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        // The open menu comes last among the application's children, and its index has to agree
        // with the child count.
        QCOMPARE(app->indexOfChild(menu), app->childCount() - 1);

        // Enter runs the active entry: the add command, refused outside edit mode.
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(!popup->isVisible());
        // The refusal text shows that the entry really ran, and running it outside edit mode is
        // harmless to the library.
        QCOMPARE(w->messages,
                 std::vector<std::string>{"Para efetuar esta operação é necessário ativar o modo de edição."});
        QVERIFY(!listed());
    }

    void copiarIsReachedByTabAndByItsKey() {
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto* copiar = child<QToolButton>(*w, "Copiar");
        QCOMPARE(copiar->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

        // Ctrl+Shift+C from the tree and from the notes memo.
        for (const char* from : {"Lista", "Notas"}) {
            QWidget* target = child<QWidget>(*w, from);
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
            // A known text is put there first, so a result left over from the previous pass cannot
            // satisfy the check.
            QApplication::clipboard()->setText("before");
            QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_COMPARE(QApplication::clipboard()->text(), QString("print('hi')\nsecond line"));
            // The shortcut works from where the user is and leaves the focus there.
            QVERIFY(target->hasFocus());
        }

        // Tab from the last check box lands on it, and Space copies.
        auto* box = child<QCheckBox>(*w, "CheckBox2");
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_VERIFY(copiar->hasFocus());
        QApplication::clipboard()->setText("before");
        QTest::keyClick(copiar, Qt::Key_Space);
        QTRY_COMPARE(QApplication::clipboard()->text(), QString("print('hi')\nsecond line"));
        QVERIFY(w->nothingShown());
    }

    void copyPutsTheWholeCodeOnTheClipboard() {
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        ui::MemoEdit* m = codigo(*w);
        QTextCursor c = m->textCursor();
        c.setPosition(3);
        // Selects positions 3 to 7, the four characters nt(' of the first line. Copiar must ignore
        // this selection and take the whole code.
        c.setPosition(7, QTextCursor::KeepAnchor);
        m->setTextCursor(c);
        QApplication::clipboard()->setText("before");
        child<QToolButton>(*w, "Copiar")->click();
        QCOMPARE(QApplication::clipboard()->text(), QString("print('hi')\nsecond line"));
        // Copying also leaves the memo with no selection and the cursor at the start.
        QVERIFY(!m->textCursor().hasSelection());
        QCOMPARE(m->textCursor().position(), 0);

        // A category shows no code: beep, clipboard untouched.
        f.Lista.select(f.Lista.firstTopLevel());
        QApplication::clipboard()->setText("kept");
        child<QToolButton>(*w, "Copiar")->click();
        QCOMPARE(w->beeps, 1);
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    }

    // Pasted into a terminal, CR would break the code: every copy of the code
    // has LF line ends, whatever the stored text has; the file keeps its own.
    void everyCopyOfTheCodeHasLfLineEnds() {
        // The stored text mixes CR LF, a lone CR, a lone LF, an empty line and a final break, so
        // converting just one kind would be noticed.
        const std::string stored = "set -o pipefail\r\necho a\rb\nc\r\n\r\nfim\r\n";
        const QString lf = QStringLiteral("set -o pipefail\necho a\nb\nc\n\nfim\n");
        // The fixture's library is replaced before the window is made, so the window loads this
        // table.
        std::filesystem::remove(dir_->file("banco.db"));
        korvana::testing::writeTable(dir_->file("banco.db"),
                                     {category(1, 0, "Shell"), snippet(1, "Script", stored, "nota\r\nlinha")});
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Three ways to the clipboard: the button, the shortcut pressed in the tree, and the
        // memo's own copy of selected text, which does not pass through the button.
        const std::function<void()> copies[] = {
            [&] { child<QToolButton>(*w, "Copiar")->click(); },
            [&] {
                child<QWidget>(*w, "Lista")->setFocus();
                QTest::keyClick(child<QWidget>(*w, "Lista"), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            },
            [&] {
                codigo(*w)->selectAll();
                codigo(*w)->copy();
            },
        };
        for (const auto& copy : copies) {
            QApplication::clipboard()->setText("before");
            copy();
            // Waits for the clipboard to change from "before" to the LF text, so each way of
            // copying has to do its own work.
            QTRY_COMPARE(QApplication::clipboard()->text(), lf);
        }
        QVERIFY(!QApplication::clipboard()->text().contains(u'\r'));
        // The memo still holds CR LF: the conversion to LF happens on the way out and does not
        // alter the text on screen.
        QCOMPARE(w->memoText(Memo::Codigo), korvana::toCrLf(stored));
        // Record 1 is the snippet, after the category at 0. Its mixed line breaks are still as
        // stored, so showing and copying the code did not rewrite the file.
        QCOMPARE(*korvana::testing::readTable(dir_->file("banco.db"))[1].codigo, stored);
    }
};

QTEST_MAIN(TestMainWindowKeyboard)
#include "MainWindowKeyboardTest.moc"
