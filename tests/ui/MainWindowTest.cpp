// The main window on the offscreen platform: its controls, menus, shortcuts,
// dialogs, memos and the settings round trip through a real close.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "support/TestTable.h"
#include "ui/AccessLetters.h"
#include "ui/Accessibility.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

using namespace korvana;
using korvana::testing::category;
using korvana::testing::snippet;
using korvana::testing::TempDir;

namespace {

// The window with its message boxes and input boxes answered by the test.
class ScriptedWindow : public ui::MainWindow {
public:
    using ui::MainWindow::MainWindow;

    // Each entry of prompts and questions is joined as "caption|text", so one string comparison
    // covers both parts.
    std::vector<std::string> messages, errors, prompts, questions;
    // Answers are used up from the front, one for each box. A test queues them before the action
    // that asks.
    std::deque<std::string> inputAnswers;
    std::deque<bool> confirmAnswers;
    int beeps = 0;
    bool terminated = false;

    // Recorded only: ending a loop that is not running would end the next one.
    void terminate() override { terminated = true; }

    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override { errors.push_back(text); }
    void beep() override { ++beeps; }
    bool confirm(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + "|" + text);
        // With nothing queued the answer is No, so an unexpected question can't set off the action
        // it guards. It is still recorded in questions.
        if (confirmAnswers.empty()) return false;
        const bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    std::string inputBox(const std::string& caption, const std::string& prompt) override {
        prompts.push_back(caption + "|" + prompt);
        // An empty string is also what the real input box gives on Cancel, so a test that queues
        // nothing behaves like a user who cancels each prompt.
        if (inputAnswers.empty()) return {};
        std::string a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    bool nothingShown() const {
        // Termination isn't part of this check; a test that cares looks at terminated itself.
        return messages.empty() && errors.empty() && prompts.empty() && questions.empty() && beeps == 0;
    }
};

// Runs fn on the modal dialog that the next exec() opens.
void onNextModal(std::function<void(QWidget*)> fn, int triesLeft = 200) {
    // Call this before the code that opens the dialog: the dialog's own event loop fires the
    // timer. It tries again every 10 ms, up to 200 more times, and takes whichever modal widget is
    // active, so fn has to check the type.
    QTimer::singleShot(10, [fn, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget())
            fn(w);
        else if (triesLeft > 0)
            onNextModal(fn, triesLeft - 1);
    });
}

Node* firstSnippet(TForm1& form) {
    Node* found = nullptr;
    // forEach has no early exit here, so the test on found keeps the first match while the walk
    // goes on. Nodes without data and categories are passed over, and the result is null when
    // there is no snippet.
    form.Lista.forEach([&](Node* n) {
        if (!found && n->hasData && !n->data.EhCategoria) found = n;
    });
    return found;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    QString oldCwd_;

    // A window over a small library in a fresh directory, created but not shown.
    std::unique_ptr<ScriptedWindow> makeWindow(bool create = true) {
        // Without create() the window stays in its design state, with both memos disabled, which
        // suits tests of layout and captions. Windows made within one test share the same
        // config.ini, so a second one reads what the first has saved.
        auto w = std::make_unique<ScriptedWindow>(QString::fromStdString(dir_->file("config.ini")));
        if (create) w->create();
        return w;
    }
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        // A missing control ends the program here, so the tests can use the result directly.
        if (!c) qFatal("no control %s", name);
        return c;
    }
    static ui::MemoEdit* codigo(QWidget& w) { return child<ui::MemoEdit>(w, "Codigo"); }
    static ui::MemoEdit* notas(QWidget& w) { return child<ui::MemoEdit>(w, "Notas"); }
    static QAction* action(QWidget& w, const char* name) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(name));
        if (!a) qFatal("no action %s", name);
        return a;
    }

private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        // Other tests rely on this content: the about box counts the two snippets, the copy tests
        // expect the two-line code of "Hello" with its CR LF, and the popup test needs a row below
        // the first top-level one.
        korvana::testing::writeTable(dir_->file("banco.db"),
                                     {category(1, 0, "Linguagens"),
                                      snippet(1, "Hello", "print('hi')\r\nsecond line", "uma nota"),
                                      category(2, 1, "Shell"), snippet(2, "Listar", "ls -la", "")});
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_->path().string()));
    }
    void cleanup() {
        // The old directory is restored before the temporary one is given up, so the process never
        // stands in a directory that is being removed.
        QDir::setCurrent(oldCwd_);
        dir_.reset();
    }

    void controlsHaveTheirNamesCaptionsAndHints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // The texts hold accented letters in UTF-8, so they are decoded explicitly. The control's
        // name doubles as the name of the data row, which puts it in the failure report.
        auto row = [](const char* n, const char* c, const char* h) {
            QTest::newRow(n) << QString::fromUtf8(n) << QString::fromUtf8(c) << QString::fromUtf8(h);
        };
        row("AddPasta", "", "Adicionar uma nova categoria");
        row("AddSub", "", "Adicionar uma nova subcategoria a partir da categoria atualmente selecionada");
        row("AddSnippet", "", "Adicionar um novo snippet");
        row("Procurar", "", "Procurar por um snippet");
        row("ProcurarProx", "", "Procurar próxima ocorrência...");
        row("Apagar", "Remover", "Remove o item atualmente selecionado");
        row("SpeedButton1", "", "Atualiza informações do banco de dados");
        // The one command with no menu entry names its key in its hint.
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
        // For panels and splitters the row asks for two things: that the object exists under this
        // name and that it has no hint.
        for (const char* panel : {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6", "Splitter1",
                                  "Splitter2"})
            row(panel, "", "");
    }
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
            // An icon button has no caption to read out, so its hint becomes the accessible name.
            // AddPasta, for example, is announced as "Adicionar uma nova categoria", while Apagar
            // is announced as "Remover".
            QCOMPARE(b->accessibleName(), caption.isEmpty() ? hint : caption);
            // A button needs an icon unless it is a check box, whose indicator already shows what
            // it is.
            QVERIFY(!b->icon().isNull() || qobject_cast<QCheckBox*>(b));
        } else if (auto* l = qobject_cast<QLabel*>(c)) {
            QCOMPARE(l->text(), caption);
        }
        // The memos have neither a caption nor a hint, so without an accessible name a screen
        // reader would have nothing to tell one from the other.
        if (qobject_cast<QAbstractScrollArea*>(c)) QVERIFY(!c->accessibleName().isEmpty());
    }

    void startsInTheDesignState() {
        auto w = makeWindow(false);
        QVERIFY(!child<QToolButton>(*w, "ProcurarProx")->isEnabled());
        for (ui::MemoEdit* m : {codigo(*w), notas(*w)}) {
            QVERIFY(!m->isEnabled());
            QVERIFY(m->isReadOnly());
            // Tab has to stay a character of the text instead of moving the focus;
            // tabAndEnterBelongToTheEditableMemo types one to prove it.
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
        // The lowered frame is switched both ways. When it is off the frame width must return to
        // 0, or the contents of the panel would stay shifted inwards.
        w->setEditFrameLowered(true);
        QCOMPARE(child<QFrame>(*w, "Panel3")->frameShadow(), QFrame::Sunken);
        QVERIFY(child<QFrame>(*w, "Panel3")->frameWidth() > 0);
        w->setEditFrameLowered(false);
        QCOMPARE(child<QFrame>(*w, "Panel3")->frameWidth(), 0);
    }

    void layoutKeepsTheDesignBoundsAndAnchors() {
        auto w = makeWindow(false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QWidget* client = w->centralWidget();
        QCOMPARE(client->size(), QSize(526, 361));
        // Positions are mapped to the central widget, because geometry() is relative to each
        // control's own parent and the controls are nested in several panels.
        auto rectIn = [&](const char* name) {
            QWidget* c = child<QWidget>(*w, name);
            return QRect(c->mapTo(client, QPoint(0, 0)), c->size());
        };
        QCOMPARE(rectIn("Panel1"), QRect(0, 0, 526, 32));
        // The numbers fit together without overlap. The tree panel ends at 153, a 3 pixel splitter
        // follows, and Panel3 fills 156 to 526. Downwards, the code memo ends at 52 + 164 = 216,
        // Panel5 at 247, the second splitter at 250 and Panel4 at 356, leaving a margin of 5
        // below.
        QCOMPARE(rectIn("Panel2"), QRect(0, 32, 153, 329));
        QCOMPARE(rectIn("Panel3"), QRect(156, 32, 370, 329));
        QCOMPARE(rectIn("Label4"), QRect(161, 37, 360, 15));
        QCOMPARE(rectIn("Codigo"), QRect(161, 52, 360, 164));
        QCOMPARE(rectIn("Panel5"), QRect(161, 216, 360, 31));
        QCOMPARE(rectIn("Panel4"), QRect(161, 250, 360, 106));
        QCOMPARE(rectIn("Notas"), QRect(161, 265, 360, 58));
        QCOMPARE(child<QWidget>(*w, "Apagar")->geometry(), QRect(410, 5, 80, 22));
        QCOMPARE(child<QWidget>(*w, "BitBtn1")->geometry(), QRect(280, 7, 80, 25));

        // Growing: the tree keeps its width, the code memo takes the rest, and
        // the right-anchored buttons keep their distance from the right edge.
        w->resize(w->width() + 100, w->height() + 60);
        // The new size may arrive through the event loop, so the check retries until the layout
        // has followed: 526 + 100 = 626.
        QTRY_COMPARE(client->width(), 626);
        QCOMPARE(rectIn("Panel2").width(), 153);
        // The code memo takes the whole growth: 360 + 100 wide and 164 + 60 high.
        QCOMPARE(rectIn("Codigo").size(), QSize(460, 224));
        QCOMPARE(rectIn("Panel4").height(), 106);
        auto gap = [&](const char* name) {
            QWidget* c = child<QWidget>(*w, name);
            // QRect::right() is the last pixel inside, not the edge after it, hence the extra 1.
            // Apagar starts at 410 in a panel 526 wide and is 80 wide, so right() is 489 and the
            // gap is 526 - 489 - 1 = 36. The same 36 is expected after the window has grown.
            return c->parentWidget()->width() - c->geometry().right() - 1;
        };
        QCOMPARE(gap("Apagar"), 36);
        QCOMPARE(gap("SpeedButton1"), 6);
        QCOMPARE(gap("Copiar"), 0);
        QCOMPARE(gap("BitBtn2"), 83);
        QCOMPARE(gap("BitBtn1"), 0);

        // A request below the minimum is raised to it and not refused: 100 by 100 becomes 450 by
        // 350.
        w->setWindowSize(100, 100);
        QCOMPARE(w->windowRect().w, 450);
        QCOMPARE(w->windowRect().h, 350);

        auto* s1 = child<QSplitter>(*w, "Splitter1");
        auto* s2 = child<QSplitter>(*w, "Splitter2");
        // The tree is the one pane that can be dragged shut. The other three panes stay visible,
        // so neither memo can vanish by accident.
        QVERIFY(s1->isCollapsible(0));
        QVERIFY(!s1->isCollapsible(1));
        QVERIFY(!s2->isCollapsible(0) && !s2->isCollapsible(1));
        QCOMPARE(child<QWidget>(*w, "Panel2")->minimumWidth(), 30);
        QCOMPARE(child<QWidget>(*w, "Panel4")->minimumHeight(), 30);
    }

    void tabOrderFollowsTheDesign() {
        auto w = makeWindow(false);
        const QStringList expected = {"Lista",   "Notas",  "BitBtn1",   "AtualizaSnip",
                                      "BitBtn2", "Codigo", "CheckBox1", "CheckBox2", "Copiar"};
        QStringList seen;
        QWidget* start = child<QWidget>(*w, "Lista");
        QWidget* c = start;
        // The focus chain is a ring, so the walk ends when it is back at the tree. It also passes
        // through unnamed helper widgets, Qt's internal "qt_" ones and widgets of other windows,
        // which are filtered out. Disabled controls stay in the list, because the filter looks at
        // the focus policy and not at whether a control is enabled.
        do {
            if ((c->focusPolicy() & Qt::TabFocus) && !c->objectName().isEmpty() && c->window() == w.get() &&
                !c->objectName().startsWith("qt_"))
                seen << c->objectName();
            c = c->nextInFocusChain();
        } while (c != start);
        QCOMPARE(seen, expected);
        // Toolbar speed buttons never take the focus; their commands are in
        // the menus. "Copiar" has none, so Tab reaches it, a click does not.
        for (const char* n : {"AddPasta", "Apagar", "SpeedButton1"})
            QCOMPARE(child<QWidget>(*w, n)->focusPolicy(), Qt::NoFocus);
        QCOMPARE(child<QWidget>(*w, "Copiar")->focusPolicy(), Qt::TabFocus);
    }

    void menusHoldTheirEntriesShortcutsAndSeparators() {
        auto w = makeWindow(false);
        auto entries = [](const QList<QAction*>& actions) {
            QStringList out;
            // Each entry becomes its text without the access marker, followed by its shortcut in
            // brackets, as in "Sair [Alt+X]". Dropping the "&" keeps this comparison independent
            // of which letter was chosen; the letters are checked further down.
            for (QAction* a : actions)
                out << (a->isSeparator() ? QString("-")
                                         : QString(a->text()).remove('&') +
                                               (a->shortcut().isEmpty() ? QString()
                                                                        : " [" + a->shortcut().toString() + "]"));
            return out;
        };
        QMenuBar* bar = w->menuBar();
        QCOMPARE(bar->objectName(), QString("MainMenu1"));
        QCOMPARE(entries(bar->actions()), QStringList({"Arquivo", "Procurar", "Sobre..."}));
        QCOMPARE(bar->actions()[0]->text(), QString("&Arquivo"));
        // A null menu means that a click on this bar item triggers the action itself instead of
        // opening a list.
        QVERIFY(bar->actions()[2]->menu() == nullptr);  // the bar item is the command
        QCOMPARE(entries(bar->actions()[0]->menu()->actions()),
                 QStringList({"Criar nova categoria", "Criar nova subcategoria", "Adicionar um snippet [Ctrl+N]",
                              "-", "Sair [Alt+X]"}));
        QCOMPARE(entries(bar->actions()[1]->menu()->actions()),
                 QStringList({"Procurar... [Ctrl+F]", "-", "Procurar próximo [F3]"}));
        auto* popup = child<QMenu>(*w, "PopupMenu1");
        QCOMPARE(entries(popup->actions()),
                 QStringList({"Adicionar categoria...", "Adicionar subcategoria...", "Adicionar snippet...", "-",
                              "Remover item selecionado", "-", "Cancelar"}));

        // Every entry has an access letter, distinct within its menu.
        QList<QList<QAction*>> menus = {bar->actions(), bar->actions()[0]->menu()->actions(),
                                        bar->actions()[1]->menu()->actions(), popup->actions()};
        for (const auto& menu : menus) {
            QSet<QChar> letters;
            for (QAction* a : menu) {
                // Separators have no text and so no letter; without this skip the check below
                // would fail on them.
                if (a->isSeparator()) continue;
                const QChar k = ui::accessLetter(a->text());
                QVERIFY2(!k.isNull(), qPrintable(a->text()));
                QVERIFY2(!letters.contains(k), qPrintable(a->text()));
                letters.insert(k);
            }
        }
    }

    // The rows show the order in which letters are given out: explicit markers first, then the
    // initials of an entry's words, then any other free letter in it. Earlier entries choose
    // before later ones.
    void accessLettersAreDistinctAndKeepExplicitOnes_data() {
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("initials first") << QStringList{"Abrir", "Buscar"} << QStringList{"&Abrir", "&Buscar"};
        QTest::newRow("clash moves to next initial")
            << QStringList{"Criar nova categoria", "Criar nova subcategoria"}
            << QStringList{"&Criar nova categoria", "Criar &nova subcategoria"};
        // Both initials of the second entry are P, which is taken, so the search moves along the
        // word to the first free letter, "r".
        QTest::newRow("no free initial takes another letter")
            << QStringList{"Procurar...", "Procurar próximo"} << QStringList{"&Procurar...", "P&rocurar próximo"};
        // The marked entry comes second in the list but still holds its A, so the first entry has
        // to fall back to "r".
        QTest::newRow("explicit letter is reserved first")
            << QStringList{"Arquivo", "&Ajuda"} << QStringList{"A&rquivo", "&Ajuda"};
        QTest::newRow("accents clash with their base letter")
            << QStringList{"Ótimo", "Ok"} << QStringList{"&Ótimo", "O&k"};
        QTest::newRow("literal ampersand is not a marker")
            << QStringList{"A && B", "Ab"} << QStringList{"&A && B", "A&b"};
        // When nothing is free the text comes back unmarked; two entries never share a letter.
        QTest::newRow("no letter left") << QStringList{"A", "a"} << QStringList{"&A", "a"};
    }
    void accessLettersAreDistinctAndKeepExplicitOnes() {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        QCOMPARE(ui::withAccessLetters(in), out);
    }

    void shortcutsReachTheirHandlersFromMemoAndTree_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("code memo") << "Codigo";
        QTest::newRow("notes memo") << "Notas";
        QTest::newRow("tree") << "Lista";
    }
    void shortcutsReachTheirHandlersFromMemoAndTree() {
        QFETCH(QString, focus);
        auto w = makeWindow();
        // Selecting a snippet enables the memos. A disabled memo can't take the focus, and the two
        // memo rows would stop at the check below.
        w->form().Lista.select(firstSnippet(w->form()));
        w->show();
        QApplication::setActiveWindow(w.get());
        // Shortcuts are delivered in the active window, so the keys wait until this one is active.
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
        // No answer is queued, so the first prompt counts as cancelled and no search starts. Find
        // next therefore stays disabled, and F3 asks again with the same prompt, which makes two
        // equal entries.
        QCOMPARE(w->prompts, std::vector<std::string>(2, "Pesquisa|Digite o texto a ser procurado:"));
        QVERIFY(!w->terminated);
        QTest::keyClick(target, Qt::Key_X, Qt::AltModifier);
        // The scripted window just notes the request, so the test goes on and can check that no
        // question came with it.
        QVERIFY(w->terminated);
        QVERIFY(w->questions.empty());
    }

    void forwardersBehaveLikeTheirButtons() {
        auto w = makeWindow();
        // Edit mode is still off, so the button, the main menu entry and the popup entry each end
        // in a refusal, and nothing is added between the clicks.
        child<QToolButton>(*w, "AddSnippet")->click();
        action(*w, "Adicionarumsnippet1")->trigger();
        action(*w, "Adicionarsnippet1")->trigger();
        QCOMPARE(w->messages.size(), size_t(3));
        QVERIFY(w->messages[0] == w->messages[1] && w->messages[1] == w->messages[2]);

        // In edit mode the three roads ask the same question.
        w->setChecked(CheckBox::EditMode, true);
        // A subcategory needs a selected category as its parent; the first top-level node is one.
        w->form().Lista.select(w->form().Lista.firstTopLevel());
        w->prompts.clear();
        child<QToolButton>(*w, "AddSub")->click();
        action(*w, "Criarnovasubcategoria1")->trigger();
        action(*w, "Adicionarsubcategoria1")->trigger();
        // Each prompt gets an empty answer, so no subcategory is created and the three commands
        // start from the same state.
        QCOMPARE(w->prompts, std::vector<std::string>(3, "Inclusão|Entre com o nome da subcategoria:"));
    }

    void popupOpensWithoutChangingSelectionAndCancelDoesNothing() {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TForm1& f = w->form();
        Node* selected = f.Lista.selected();
        QVERIFY(selected);
        auto* lista = child<ui::TreeView>(*w, "Lista");
        auto* popup = child<QMenu>(*w, "PopupMenu1");
        // A right click on another row.
        lista->expandAll();
        const QPoint other = lista->visualRect(lista->model()->index(0, 0, lista->model()->index(0, 0))).center();
        // The signal is sent directly with the position a right click would give. The point lies
        // on a row other than the selected one, which is what makes the selection check below
        // meaningful.
        emit lista->customContextMenuRequested(other);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(f.Lista.selected(), selected);
        const auto before = korvana::testing::readTable(dir_->file("banco.db")).size();
        action(*w, "Cancelar1")->trigger();
        // Triggering the action from code does not close the menu as a click would, so it is
        // closed by hand.
        popup->close();
        QCOMPARE(f.Lista.selected(), selected);
        QVERIFY(w->nothingShown());
        // The row count in the file is compared as well, since a command could change the table
        // without showing a message.
        QCOMPARE(korvana::testing::readTable(dir_->file("banco.db")).size(), before);
    }

    void aboutShowsItsLines() {
        auto w = makeWindow();
        action(*w, "Sobre1")->trigger();
        QCOMPARE(w->messages.size(), size_t(1));
        // The recorded text still has the line breaks that the form produced; messageLines() turns
        // them into the "\n" the split needs.
        const QStringList lines = ui::messageLines(QString::fromStdString(w->messages[0])).split('\n');
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QString());
        QCOMPARE(lines[1], QString("Korvana v1.0"));
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[3], QString("by Quenby"));
        QVERIFY(!lines[4].isEmpty());
        QCOMPARE(lines[5], QString());
        QCOMPARE(lines[6], QString("Total de snippets cadastrados: 2"));
        QCOMPARE(lines[7], QString());
    }

    void realMessageBoxShowsCrAsLineBreaks() {
        // A plain MainWindow is used here because ScriptedWindow replaces the very message boxes
        // under test.
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        QString shownText, title;
        // Starts with a value that the test does not expect, so the later check for NoIcon also
        // proves that the lambda ran.
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            shownText = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = int(box->buttons().size());
            box->button(QMessageBox::Ok)->click();
        });
        // create() was not called, so the total is set by hand and the expected line ends in 0.
        w.form().TotalSnippets = 0;
        w.form().Sobre1Click();
        QCOMPARE(title, QString("Korvana"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
        QVERIFY(!shownText.contains('\r'));
        // value(6) gives an empty string when there are too few lines, so a short text fails the
        // comparison instead of reading past the end.
        QCOMPARE(shownText.split('\n').value(6), QString("Total de snippets cadastrados: 0"));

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

    void confirmationDefaultsToNo() {
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        QString title;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            title = box->windowTitle();
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            // Return presses the default button, so this checks the behaviour as well as the
            // setting: a user who confirms without reading has answered No.
            QTest::keyClick(box, Qt::Key_Return);  // the default answer
        });
        QVERIFY(!w.confirm("Tem certeza?", "Confirmação"));
        QCOMPARE(title, QString("Confirmação"));
        onNextModal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
        QVERIFY(w.confirm("Tem certeza?", "Confirmação"));
    }

    void inputBoxTakes255CharactersAndCancelGivesEmpty() {
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        auto answerWith = [](const QString& typed, bool ok) {
            // typed and ok are copied, because this runs from a timer after answerWith has
            // returned.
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
                // One character outside ASCII sends the whole text through insert(). Both ways
                // respect the length limit of the edit.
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
        answerWith(QString(300, 'x'), true);
        // Of the 300 characters typed the edit keeps the first 255 and drops the rest without an
        // error.
        QCOMPARE(w.inputBox("Inclusão", "Entre com o nome:"), std::string(255, 'x'));
        answerWith("ação", true);
        // The answer comes back as UTF-8, so these four characters make a string of six bytes.
        QCOMPARE(w.inputBox("Inclusão", "Entre com o nome:"), std::string("ação"));
        answerWith("typed then cancelled", false);
        // The text was typed before Cancel was clicked, so the empty result shows that it was
        // discarded and not merely never entered.
        QCOMPARE(w.inputBox("Inclusão", "Entre com o nome:"), std::string());
    }

    void memoTextUsesCrLf_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("read");
        QTest::newRow("CR LF") << "a\r\nb\r\n" << "a\r\nb\r\n";
        QTest::newRow("lone LF") << "a\nb" << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb" << "a\r\nb";
        // The first break is a lone CR followed by CR LF, which makes two breaks and not three.
        // The two LFs make two more, so each pair reads back as CR LF twice.
        QTest::newRow("mixed, blank lines") << "a\r\r\nb\n\nc" << "a\r\n\r\nb\r\n\r\nc";
        // Qt's toPlainText() turns a no-break space into an ordinary one, so this row fails if the
        // memo's text is read that way. The emoji takes two UTF-16 units, which must stay
        // together.
        QTest::newRow("tabs, no-break space, emoji") << QString::fromUtf8("\tx\u00a0y 😀") << QString::fromUtf8("\tx\u00a0y 😀");
        QTest::newRow("empty") << "" << "";
    }
    void memoTextUsesCrLf() {
        QFETCH(QString, given);
        QFETCH(QString, read);
        auto w = makeWindow(false);
        for (Memo m : {Memo::Codigo, Memo::Notas}) {
            // The memo is disabled and read-only at this point. Both states stop the user's keys
            // but not text set by the program.
            w->setMemoText(m, given.toStdString());
            QCOMPARE(QString::fromStdString(w->memoText(m)), read);
        }
    }

    void memoChangeEventOnlyOnARealChange() {
        auto w = makeWindow(false);
        TForm1& f = w->form();
        w->setMemoText(Memo::Codigo, "a\r\nb");
        QVERIFY(f.Alterado);
        // The flag stays set until someone clears it, so it is reset by hand before each step that
        // is to be judged alone.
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
        // Keys reach the text when the memo is both enabled and writable, so both states have to
        // be set.
        w->setMemoEnabled(Memo::Notas, true);
        w->setMemoReadOnly(Memo::Notas, false);
        QTest::keyClicks(notas(*w), "x");
        QVERIFY(f.Alterado);
        // Setting the text leaves the cursor at the start, so the typed "x" lands before the "n".
        QCOMPARE(w->memoText(Memo::Notas), std::string("xn"));
    }

    void tabAndEnterBelongToTheEditableMemo() {
        auto w = makeWindow(false);
        w->setMemoEnabled(Memo::Codigo, true);
        w->setMemoReadOnly(Memo::Codigo, false);
        ui::MemoEdit* m = codigo(*w);
        QTest::keyClick(m, Qt::Key_Tab);
        QTest::keyClick(m, Qt::Key_A);
        // A plain text edit normally answers Shift+Enter with a line separator character inside
        // the same paragraph. The text must still read back with an ordinary CR LF.
        QTest::keyClick(m, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(m, Qt::Key_B);
        QCOMPARE(w->memoText(Memo::Codigo), std::string("\ta\r\nb"));
    }

    void keyInReadOnlyMemoOffersEditMode() {
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        ui::MemoEdit* m = codigo(*w);
        // Selecting a snippet outside edit mode enables the memo but leaves it read-only, which is
        // the state in which a key press makes the offer.
        QVERIFY(m->isEnabled() && m->isReadOnly());
        const std::string text = w->memoText(Memo::Codigo);

        // Navigation and modified keys ask nothing.
        for (auto [key, mod] : {std::pair{Qt::Key_Left, Qt::NoModifier}, {Qt::Key_PageDown, Qt::NoModifier},
                                {Qt::Key_Home, Qt::NoModifier}, {Qt::Key_C, Qt::ControlModifier},
                                {Qt::Key_A, Qt::ShiftModifier}})
            QTest::keyClick(m, key, mod);
        QVERIFY(w->questions.empty());

        // A letter asks; No leaves everything as it was.
        w->confirmAnswers = {false};
        QTest::keyClick(m, Qt::Key_Q);
        QCOMPARE(w->questions,
                 std::vector<std::string>{"Cofirmação|Deseja alternar para o modo de edição?"});
        QVERIFY(m->isReadOnly());
        QVERIFY(!w->isChecked(CheckBox::EditMode));

        // Yes switches edit mode on; the key that asked does not type.
        w->confirmAnswers = {true};
        // Tab counts as a typing key here and does not leave the memo. The offer comes from the
        // notes memo this time, and accepting it unlocks both memos.
        QTest::keyClick(notas(*w), Qt::Key_Tab);
        QCOMPARE(w->questions.size(), size_t(2));
        QVERIFY(w->isChecked(CheckBox::EditMode));
        QVERIFY(!m->isReadOnly() && !notas(*w)->isReadOnly());
        QCOMPARE(w->memoText(Memo::Codigo), text);
        // Switching the mode is not an edit, so there must be nothing pending to save at this
        // point.
        QVERIFY(!f.Alterado);

        // Once editable, keys type and ask nothing.
        QTest::keyClick(m, Qt::Key_Z);
        QCOMPARE(w->questions.size(), size_t(2));
        QVERIFY(f.Alterado);
    }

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
        // Qt marks keypad keys with a modifier flag. The arrow must still give 37, and the flag
        // must not count as Shift, Ctrl or Alt in the second check below.
        QTest::newRow("keypad Left") << int(Qt::Key_Left) << int(Qt::KeypadModifier) << 37;
        QTest::newRow("letter") << int(Qt::Key_Q) << 0 << int('Q');
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << int('7');
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << 13;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 46;
        QTest::newRow("F3") << int(Qt::Key_F3) << 0 << 0x72;
        // Punctuation whose character code falls among the navigation codes.
        QTest::newRow("apostrophe") << int(Qt::Key_Apostrophe) << 0 << 0xDE;
        // The same clash in two more places: "!" has code 33, which is PageUp here, and "(" has
        // code 40, which is Down. The expected answer for both is 0, which matches none of the
        // navigation codes.
        QTest::newRow("exclamation") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 0;
        QTest::newRow("parenthesis") << int(Qt::Key_ParenLeft) << int(Qt::ShiftModifier) << 0;
    }
    void virtualKeyCodes() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, vk);
        const QKeyEvent e(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ui::windowsVirtualKey(e), vk);
        QCOMPARE(ui::hasShiftCtrlAlt(e), (modifiers & Qt::ShiftModifier) != 0);
    }

    void wordWrapKeepsTextAndChangeFlag() {
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        const std::string text = w->memoText(Memo::Codigo);
        // Changing the wrap lays the text out again, which must neither raise the change flag nor
        // clear one that is already set, so both starting values are tried.
        for (bool pending : {false, true}) {
            f.Alterado = pending;
            child<QCheckBox>(*w, "CheckBox1")->click();
            QVERIFY(w->isChecked(CheckBox::WordWrap));
            for (ui::MemoEdit* m : {codigo(*w), notas(*w)}) {
                QCOMPARE(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
                // Wrapped lines never run past the width, so the horizontal bar goes away, while
                // the vertical one stays in both modes.
                QCOMPARE(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
                QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            }
            // The box is clicked to switch wrapping on and set from code to switch it off, so both
            // ways are covered and the second pass starts unwrapped again.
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
        font.color = 0x0000FF;  // red
        w->applyAppearance(font, 0xFF8000);  // blue 0xFF, green 0x80, red 0
        for (ui::MemoEdit* m : {codigo(*w), notas(*w)}) {
            QCOMPARE(m->font().family(), QString("DejaVu Sans Mono"));
            QCOMPARE(m->font().pointSize(), 14);
            QVERIFY(m->font().bold() && m->font().underline() && m->font().strikeOut() && !m->font().italic());
            QCOMPARE(m->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
            QCOMPARE(m->palette().color(QPalette::Active, QPalette::Base), QColor(0, 0x80, 0xFF));
        }
        // A default FontSpec has the system's window-text colour. The memo must go back to the
        // application's own text colour and not keep the red set before.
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
        // Installed before the window is built, so that the popup is reported to screen readers
        // under the application while it is open.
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
        // Looks through the children afresh on each call, because the list changes as the menu
        // opens and closes. A child may be null, which is checked before its object is read.
        auto listed = [&] {
            for (int i = 0; i < app->childCount(); ++i)
                if (app->child(i) && app->child(i)->object() == popup) return true;
            return false;
        };
        QVERIFY(!listed());

        QTest::keyClick(lista, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(popup->isVisible());
        // At the selected node, below its name, with the first entry active.
        const QRect label = lista->labelRect(lista->currentIndex());
        // The label's rectangle is in viewport coordinates and the popup's position is in screen
        // coordinates, so the corner is mapped first. bottomLeft() is the last pixel row inside
        // the label, and the 2 pixel tolerance covers that difference.
        const QPoint nodeBottom = lista->viewport()->mapToGlobal(label.bottomLeft());
        QVERIFY2(qAbs(popup->y() - nodeBottom.y()) <= 2, qPrintable(QString("%1 vs %2").arg(popup->y()).arg(nodeBottom.y())));
        QVERIFY(popup->x() >= nodeBottom.x() && popup->x() <= nodeBottom.x() + label.width());
        QCOMPARE(popup->activeAction(), popup->actions().first());
        QCOMPARE(popup->activeAction()->objectName(), QString("Adicionarcategoria1"));
        // A screen reader finds the open menu under the application.
        QVERIFY(listed());
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(popup);
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        // The open menu comes after the application's other children, and asking for its index has
        // to agree with counting them.
        QCOMPARE(app->indexOfChild(menu), app->childCount() - 1);

        // Enter runs the active entry: the add command, refused outside edit mode.
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(w->messages,
                 std::vector<std::string>{"Para efetuar esta operação é necessário ativar o modo de edição."});
        // Once closed, the menu must leave the list again, or a screen reader would go on offering
        // a menu that is not on the screen.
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
            // Fresh content before each key press; otherwise the second round would pass on what
            // the first had copied.
            QApplication::clipboard()->setText("before");
            QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_COMPARE(QApplication::clipboard()->text(), QString("print('hi')\r\nsecond line"));
            // The shortcut must not pull the focus out of the control the user is working in.
            QVERIFY(target->hasFocus());
        }

        // Tab from the last check box lands on it, and Space copies.
        auto* box = child<QCheckBox>(*w, "CheckBox2");
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab);
        // "Copiar" follows CheckBox2 in the order that tabOrderFollowsTheDesign checks, so one Tab
        // is enough.
        QTRY_VERIFY(copiar->hasFocus());
        QApplication::clipboard()->setText("before");
        QTest::keyClick(copiar, Qt::Key_Space);
        QTRY_COMPARE(QApplication::clipboard()->text(), QString("print('hi')\r\nsecond line"));
        // This includes the beep, which would mean that there was no code to copy.
        QVERIFY(w->nothingShown());
    }

    void copyPutsTheWholeCodeOnTheClipboard() {
        auto w = makeWindow();
        TForm1& f = w->form();
        f.Lista.select(firstSnippet(f));
        ui::MemoEdit* m = codigo(*w);
        QTextCursor c = m->textCursor();
        // Selects four characters, "nt('" out of "print('hi')". The copy must take the whole code
        // regardless, and then leave the cursor at 0 with nothing selected.
        c.setPosition(3);
        c.setPosition(7, QTextCursor::KeepAnchor);
        m->setTextCursor(c);
        QApplication::clipboard()->setText("before");
        child<QToolButton>(*w, "Copiar")->click();
        QCOMPARE(QApplication::clipboard()->text(), QString("print('hi')\r\nsecond line"));
        QVERIFY(!m->textCursor().hasSelection());
        QCOMPARE(m->textCursor().position(), 0);

        // A category shows no code: beep, clipboard untouched.
        f.Lista.select(f.Lista.firstTopLevel());
        QApplication::clipboard()->setText("kept");
        child<QToolButton>(*w, "Copiar")->click();
        QCOMPARE(w->beeps, 1);
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    }

    void settingsRoundTripThroughARealClose() {
        const std::string ini = dir_->file("config.ini");
        {
            auto w = makeWindow();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            child<QCheckBox>(*w, "CheckBox1")->click();
            // Set directly in the form, without the font dialog, since the test is about what the
            // close saves.
            w->form().FontDialog1Font.size = 12;
            w->setWindowSize(600, 420);
            w->setWindowPos(30, 40);
            QVERIFY(w->close());
            QVERIFY(w->errors.empty());
        }
        const std::string text = readFile(ini);
        // The second argument prints the whole file when the check fails.
        QVERIFY2(text.find("WordWrap=1") != std::string::npos, text.c_str());
        QVERIFY(text.find("Tamanho=12") != std::string::npos);
        // The line break after the number is part of the search, so 6000 would not pass for 600.
        QVERIFY(text.find("w=600\r\n") != std::string::npos);
        QVERIFY(text.find("h=420\r\n") != std::string::npos);

        // The first window is gone by now and this one gets the same path, so what it shows comes
        // from the file.
        auto w = makeWindow();
        QVERIFY(w->errors.empty());
        QVERIFY(w->isChecked(CheckBox::WordWrap));
        QCOMPARE(codigo(*w)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(codigo(*w)->font().pointSize(), 12);
        QCOMPARE(w->size(), QSize(600, 420));
        QCOMPARE(w->pos(), QPoint(30, 40));
    }

    void sairEndsTheLoopWithoutTheCloseQuery() {
        // The real window, in a running loop, as the program runs it.
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        w.create();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Changes a setting first, so there is something that a close would have saved.
        child<QCheckBox>(w, "CheckBox1")->click();
        // With a delay of 0 the action fires as soon as exec() below starts handling events.
        // Triggered before that, it would ask a loop to end that is not running yet.
        QTimer::singleShot(0, &w, [&w] { w.findChild<QAction*>("Sair1")->trigger(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(w.terminateRequested());
        QVERIFY(w.isVisible());  // never asked to close
        // The settings are written by the close query. Leaving through "Sair" skips that query, so
        // no file may have appeared.
        QVERIFY(!QFile::exists(QString::fromStdString(dir_->file("config.ini"))));
    }

    void failedCloseQueryKeepsTheWindowOpen() {
        // The settings path lies under a plain file, so writing it fails.
        std::ofstream(dir_->file("blocker")) << "x";
        ScriptedWindow w(QString::fromStdString(dir_->file("blocker") + "/config.ini"));
        w.create();
        // Settings that can't be read are no error at start; the window opens and reports nothing
        // until it has to write.
        QVERIFY(w.errors.empty());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The failed write refuses the close event, so close() returns false. The user keeps the
        // window and sees one error.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(w.errors.size(), size_t(1));
        QVERIFY(w.errors[0].find("Unable to write to") != std::string::npos);
    }

    void placementUsesThePrimaryScreen() {
        auto w = makeWindow(false);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(w->screenWidth(), screen.width());
        QCOMPARE(w->screenHeight(), screen.height());
        QVERIFY(!w->isMaximized());
        w->setMaximized();
        // The window has not been shown yet, so the maximised state must be held from the call
        // itself, ready for the first show.
        QVERIFY(w->isMaximized());
    }
};

QTEST_MAIN(TestMainWindow)
#include "MainWindowTest.moc"
