// The code memo in colour: the engine's tokens at their UTF-16 places, only
// the lines whose state changed coloured again, nothing of the text, its
// modified flag, its undo or the form's change flag touched, copies as plain
// text, and palettes readable on any background.
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <filesystem>
#include <set>

#include "highlight/DataFolder.h"
#include "ui/CodeColouring.h"
#include "ui/CodeHighlighter.h"
#include "ui/CodePalette.h"
#include "ui/Colors.h"
#include "ui/MainWindowSupport.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;
using highlight::Token;

namespace {

// The caller owns the engine and lends the highlighter a bare pointer to it. The tests declare the
// engine first, so it is destroyed after the highlighter.
std::unique_ptr<highlight::Engine> engine(const char* langFile) {
    return highlight::Engine::load(langFile, highlight::languageFolders(KORVANA_DATA_DIR));
}

// One colour per token kind, told apart by its red channel.
std::array<QTextCharFormat, highlight::kTokenKinds> markedFormats() {
    std::array<QTextCharFormat, highlight::kTokenKinds> f;
    // Kind i gets red 10 + i, which tokenOver undoes by taking 10 away. Starting at 10 keeps kind
    // 0 apart from plain black, whose red is 0.
    for (int i = 0; i < highlight::kTokenKinds; ++i) f[std::size_t(i)].setForeground(QColor(10 + i, 0, 0));
    return f;
}

// The token kind drawn over [from, from + length) of a block, or -1.
int tokenOver(const QTextBlock& b, int from, int length) {
    // The colours are read from the block's layout, where a syntax highlighter puts them, not from
    // the document's own character formats. Start and length must both match, so a run that is
    // split, or joined to its neighbour, gives -1.
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (r.start == from && r.length == length) return r.format.foreground().color().red() - 10;
    return -1;
}

}  // namespace

// Qt Test calls init before each test function and cleanup after it, so every test starts from a
// freshly written table.
class TestCodeHighlight : public MainWindowFixture {
    Q_OBJECT
private slots:
    void init() {
        setUp();
        // A shell snippet with keywords and strings, under "Shell".
        std::filesystem::remove(dir_->file("banco.db"));
        // "Listar" sits under "Shell", and the window tests look it up by that text and expect its
        // language to come out as "sh".
        korvana::testing::writeTable(dir_->file("banco.db"),
                                     {category(1, 0, "Linguagens"), snippet(1, "Hello", "print('hi')", "uma nota"),
                                      category(2, 1, "Shell"),
                                      snippet(2, "Listar", "for f in *; do\r\n  echo \"$f\"\r\ndone", "")});
    }
    void cleanup() { tearDown(); }

    void utf8LinesMapEveryByteToItsUtf16Unit() {
        const QString text = QString::fromUtf8("aé😀\xe2\x82\xac");  // 1, 2, 4 (a surrogate pair), 3 bytes
        const ui::Utf8Line line = ui::toUtf8Line(text);
        QCOMPARE(QByteArray::fromStdString(line.bytes), text.toUtf8());
        // One entry for each byte and one for the end: 1 + 2 + 4 + 3 bytes give 11 entries. All
        // four bytes of the emoji point at unit 2, and the next character starts at 4 because the
        // emoji takes two units. The last entry, 5, is the length of the text in units.
        QCOMPARE(line.unitAt, (std::vector<int>{0, 1, 1, 2, 2, 2, 2, 4, 4, 4, 5}));
        // A lone surrogate goes to the engine as U+FFFD, without moving what follows.
        const ui::Utf8Line lone = ui::toUtf8Line(QString(QChar(0xD800)) + u'x');
        QCOMPARE(QByteArray::fromStdString(lone.bytes), QByteArray("\xef\xbf\xbdx"));
        // The replacement takes three bytes, all at unit 0, so x stays at unit 1 and the end at 2.
        QCOMPARE(lone.unitAt, (std::vector<int>{0, 0, 0, 1, 2}));
    }

    void tokensLandAtTheirUtf16PlacesAfterAccentedText_data() {
        // In each row the word comes after characters whose byte and unit counts differ. In the
        // first one "return" starts at unit 15 but at byte 17, as ç and ã take two bytes each, so
        // a highlighter that used byte offsets would colour the wrong place.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("token");
        QTest::newRow("C++ keyword after accents") << "cpp.lang"
                                                   << "auto ação = 1; return ação;"
                                                   << "return" << int(Token::Keyword);
        QTest::newRow("C++ string after an emoji") << "cpp.lang"
                                                   << "f(😀, \"olá\");"
                                                   << "\"olá\"" << int(Token::String);
        QTest::newRow("C++ comment after accents") << "cpp.lang"
                                                   << "int é = 0; // comentário"
                                                   << "// comentário" << int(Token::Comment);
        QTest::newRow("Python keyword after accents") << "python.lang"
                                                      << "número = 'ação' if x else None"
                                                      << "else" << int(Token::Keyword);
        QTest::newRow("Python string after an emoji") << "python.lang"
                                                      << "s = '😀' + \"café\""
                                                      << "\"café\"" << int(Token::String);
    }
    void tokensLandAtTheirUtf16PlacesAfterAccentedText() {
        QFETCH(QString, lang);
        QFETCH(QString, line);
        QFETCH(QString, word);
        QFETCH(int, token);
        auto e = engine(lang.toUtf8().constData());
        ui::MemoEdit memo;
        ui::CodeHighlighter h(memo.document());
        h.setFormats(markedFormats());
        h.setEngine(e.get(), false);
        // The text is set once formats and engine are in place, and a text this short is coloured
        // within the call, so the check below needs no event loop.
        memo.setPlainText(line);
        // QString counts in UTF-16 units, as the layout's ranges do, so the index compares
        // directly. Each word occurs once in its line.
        const int at = int(line.indexOf(word));
        QCOMPARE(tokenOver(memo.document()->firstBlock(), at, int(word.size())), token);
    }

    void anEditRecoloursOnlyTheLinesWhoseStateChanged() {
        auto e = engine("cpp.lang");
        ui::MemoEdit memo;
        ui::CodeHighlighter h(memo.document());
        h.setFormats(markedFormats());
        h.setEngine(e.get(), false);
        memo.setPlainText("int a;\nint b;\nint c;\nint d;\nfim */ int e;\nint f;\nint g;");
        std::vector<int> coloured;
        // Set after the text, so that the first colouring is not recorded and only the edits below
        // are.
        h.setObserver([&](int block) { coloured.push_back(block); });
        QTextDocument* doc = memo.document();

        // Opening a comment on line 1: lines 1 to 4 (where it closes) change, no others.
        QTextCursor c(doc->findBlockByNumber(1));
        c.insertText("/* ");
        QCOMPARE(coloured, (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(tokenOver(doc->findBlockByNumber(2), 0, 6), int(Token::Comment));
        QCOMPARE(tokenOver(doc->findBlockByNumber(5), 0, 3), int(Token::Type));

        // Typing inside the comment keeps every state: that line alone.
        coloured.clear();
        QTextCursor inside(doc->findBlockByNumber(3));
        inside.movePosition(QTextCursor::EndOfBlock);
        inside.insertText("x");
        QCOMPARE(coloured, (std::vector<int>{3}));

        // Removing the end of the comment: the lines below all change.
        coloured.clear();
        QTextCursor end(doc->findBlockByNumber(4));
        end.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 6);
        end.removeSelectedText();
        QCOMPARE(coloured, (std::vector<int>{4, 5, 6}));
        QCOMPARE(tokenOver(doc->findBlockByNumber(6), 0, 6), int(Token::Comment));
    }

    void aLongTextIsColouredFromTheTopInBoundedTurns() {
        auto e = engine("cpp.lang");
        ui::MemoEdit memo;
        ui::CodeHighlighter h(memo.document());
        h.setFormats(markedFormats());
        h.setEngine(e.get(), false);
        QString text;
        // Each line ends in a break, so the document's last block is empty; the checks below use
        // the block before it.
        for (int i = 0; i < 60000; ++i) text += QStringLiteral("int v%1 = %1; // linha\n").arg(i);
        memo.setPlainText(text);
        QTextDocument* doc = memo.document();
        // Straight after setPlainText the first line has its colours while the last is only marked
        // as pending. The rest is done in later turns of the event loop, which the wait below
        // keeps running.
        QVERIFY(h.hasPending());
        QCOMPARE(tokenOver(doc->firstBlock(), 0, 3), int(Token::Type));
        QCOMPARE(doc->lastBlock().previous().userState(), ui::CodeHighlighter::kPending);
        QTRY_VERIFY_WITH_TIMEOUT(!h.hasPending(), 20000);
        QCOMPARE(tokenOver(doc->lastBlock().previous(), 0, 3), int(Token::Type));
        // A line past the bound stays plain and leaves the lines after it coloured.
        memo.setPlainText(QStringLiteral("int ") + QString(int(highlight::Engine::kMaxLineBytes), u'x') +
                          QStringLiteral(";\nint y;"));
        // Does the remaining colouring now instead of waiting for the event loop. The first line
        // is over the limit by the five characters around its x's.
        h.finishPending();
        QVERIFY(doc->firstBlock().layout()->formats().isEmpty());
        QCOMPARE(tokenOver(doc->lastBlock(), 0, 3), int(Token::Type));
    }

    void colouringLeavesTextFlagsAndUndoAlone() {
        auto w = makeWindow(false);
        w->colouring().setDataFolder(KORVANA_DATA_DIR);
        w->create();
        ui::MemoEdit* code = codigo(*w);
        // Two watchers, since the widget and its document each have their own change signal.
        // Selecting the snippet below sets them off, so both are cleared before the part that
        // counts.
        QSignalSpy changes(code, &QPlainTextEdit::textChanged);
        QSignalSpy contents(code->document(), &QTextDocument::contentsChanged);
        TForm1& f = w->form();
        Node* listar = nullptr;
        f.Lista.forEach([&](Node* n) {
            if (n->text == "Listar") listar = n;
        });
        f.Lista.select(listar);
        // Checked first because the next line dereferences it.
        QVERIFY(w->colouring().language());
        QCOMPARE(QString::fromStdString(w->colouring().language()->id), QString("sh"));
        const QString text = code->toPlainText();
        changes.clear();
        contents.clear();
        // The baseline is taken once the snippet is shown, so a colour change recorded as an undo
        // step would show up as a higher count.
        const int undo = code->document()->availableUndoSteps();
        QVERIFY(!f.Alterado);
        QVERIFY(!code->document()->isModified());
        // Colouring on and off, a new background, a new font: nothing moves.
        w->setChecked(CheckBox::Highlight, false);
        w->setChecked(CheckBox::Highlight, true);
        w->applyAppearance(FontSpec{}, 0x202020);
        w->applyAppearance(FontSpec{}, kClWhite);
        // Colouring still pending would otherwise run after the checks and hide a change it made.
        w->colouring().highlighter()->finishPending();
        QCOMPARE(code->toPlainText(), text);
        QVERIFY(!f.Alterado);
        QVERIFY(!code->document()->isModified());
        QCOMPARE(code->document()->availableUndoSteps(), undo);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(contents.count(), 0);
        // Shows that the colours really are on; without this the zero counts above could simply
        // mean that nothing was coloured.
        QVERIFY(!code->document()->firstBlock().layout()->formats().isEmpty());
        // A copy of a coloured selection is plain text alone.
        code->selectAll();
        code->copy();
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // The list must hold plain text and nothing else, so a rich text version carrying the
        // colours would fail here.
        QCOMPARE(copied->formats(), QStringList{"text/plain"});
        QCOMPARE(copied->text(), text);
    }

    void theLanguageIsShownAndTheSwitchTurnsTheColoursOff() {
        auto w = makeWindow(false);
        w->colouring().setDataFolder(KORVANA_DATA_DIR);
        w->create();
        TForm1& f = w->form();
        auto* label = child<QLabel>(*w, "LinguagemLabel");
        auto* box = child<QCheckBox>(*w, "CheckBox3");
        QVERIFY(box->isChecked());
        // The box must also be reachable with the Tab key.
        QVERIFY(box->focusPolicy() & Qt::TabFocus);
        Node* listar = nullptr;
        f.Lista.forEach([&](Node* n) {
            if (n->text == "Listar") listar = n;
        });
        f.Lista.select(listar);  // under "Shell"
        QCOMPARE(label->text(), QString("Shell"));
        ui::MemoEdit* code = codigo(*w);
        w->colouring().highlighter()->finishPending();
        QVERIFY(!code->document()->firstBlock().layout()->formats().isEmpty());
        // Goes through the widget rather than setChecked on the window, so the box's own
        // connection to the switch is tested too.
        box->click();  // as the user does
        QVERIFY(!w->isChecked(CheckBox::Highlight));
        QVERIFY(code->document()->firstBlock().layout()->formats().isEmpty());
        box->click();
        w->colouring().highlighter()->finishPending();
        QVERIFY(!code->document()->firstBlock().layout()->formats().isEmpty());
        // A category shows no language.
        f.Lista.select(listar->parent);
        // The label must be emptied, not left at the name of the snippet shown before.
        QCOMPARE(label->text(), QString());
    }

    void aTextWithAVeryLongLineStaysPlainAndQtsHighlighterIsOff() {
        ui::MemoEdit memo;
        QLabel label;
        ui::CodeColouring colouring(&memo, &label, nullptr);
        colouring.setDataFolder(KORVANA_DATA_DIR);
        colouring.setAppearance(Qt::white, memo.font());
        // The order matters: aboutToShow judges the new text before the memo receives it, and its
        // answer goes to shown together with the result of setCrlfText. It has a statement of its
        // own because C++ does not fix the order in which a call's arguments are evaluated.
        auto show = [&](const std::string& code) {
            const bool changed = colouring.aboutToShow(code, "x.cpp", {});
            colouring.shown(memo.setCrlfText(code), changed);
        };
        show("int x;\r\nint y;\r\n");
        QVERIFY(colouring.highlighter()->attached());
        QVERIFY(!memo.document()->firstBlock().layout()->formats().isEmpty());
        // One character over the limit in a single line is enough: the highlighter is detached,
        // and the short lines around it lose their colours as well.
        show("int x;\r\n" + std::string(ui::CodeColouring::kMaxLineForQt + 1, 'x') + "\r\nint y;\r\n");
        QVERIFY(!colouring.highlighter()->attached());
        QVERIFY(memo.document()->firstBlock().layout()->formats().isEmpty());
        QCOMPARE(label.text(), QString("C++"));  // the language is still named
        // Being detached does not last; the next text with short lines attaches the highlighter
        // again.
        show("int z;\r\n");
        QVERIFY(colouring.highlighter()->attached());
        QVERIFY(!memo.document()->firstBlock().layout()->formats().isEmpty());
        // Plain text: Qt's highlighter is off too.
        const bool changed = colouring.aboutToShow("texto", "lembrete", {});
        colouring.shown(memo.setCrlfText("texto"), changed);
        // Here the name has no extension and no language is found, so the cause is not the length
        // of a line. The show helper cannot be used, as it passes "x.cpp" every time.
        QVERIFY(!colouring.highlighter()->attached());
        QCOMPARE(label.text(), QString("Texto simples"));
    }

    void everyTokenColourReadsOnAnyBackground() {
        // The middle greys are the hardest rows, since neither lighter nor darker colours have
        // much room there: by the usual WCAG formula both white and black reach only about 4.5:1
        // on grey 118.
        const std::vector<QColor> backgrounds = {
            Qt::white,         Qt::black,          QColor(128, 128, 128), QColor(118, 118, 118), QColor(255, 255, 200),
            QColor(0, 0, 128), QColor(30, 30, 30), QColor(200, 230, 255), QColor(255, 0, 0),     QColor(0, 160, 0)};
        for (const QColor& bg : backgrounds)
            for (const ui::TokenStyle& t : ui::codePalette(bg))
                QVERIFY2(ui::contrastRatio(t.color, bg) >= ui::kMinContrast,
                         qPrintable(bg.name() + " " + t.color.name()));
        // Light and dark backgrounds get different palettes.
        QVERIFY(!ui::isDarkBackground(Qt::white));
        QVERIFY(ui::isDarkBackground(QColor(30, 30, 30)));
        // One entry is compared on each side, enough to show that the palette follows the
        // background.
        QVERIFY(ui::codePalette(Qt::white)[0].color != ui::codePalette(QColor(30, 30, 30))[0].color);
    }
};

// Makes the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestCodeHighlight)
#include "CodeHighlightTest.moc"
