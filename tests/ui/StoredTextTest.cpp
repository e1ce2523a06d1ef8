// Text another program stored: a value that is not UTF-8 is shown as
// Windows-1252 and saved as UTF-8 once edited; the characters a text
// document cannot hold as text (U+2029, U+FDD0, U+FDD1) come back as
// themselves after an edit, a copy and a paste.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <memory>
#include <string>

#include "support/TestTable.h"
#include "text/Text.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

using namespace korvana;
using korvana::ui::MemoEdit;

namespace {

// The window with its dialogs answered No and what it shows recorded.
class QuietWindow : public ui::MainWindow {
public:
    using ui::MainWindow::MainWindow;
    std::vector<std::string> shown;
    void terminate() override {}
    void showMessage(const std::string& text) override { shown.push_back(text); }
    void showError(const std::string& text) override { shown.push_back(text); }
    void beep() override {}
    bool confirm(const std::string& text, const std::string&) override {
        shown.push_back(text);
        return false;
    }
};

std::string fileCode(const std::string& db, int record) {
    return *testing::readTable(db)[std::size_t(record - 1)].codigo;
}

const std::string kSpecials = "\xE2\x80\xA9|\xEF\xB7\x90|\xEF\xB7\x91|\xE2\x80\xA8";  // U+2029 U+FDD0 U+FDD1 U+2028

}  // namespace

class TestStoredText : public QObject {
    Q_OBJECT

    static std::string afterTypingAtStart(MemoEdit& m) {
        m.finishLoading();
        m.moveCursor(QTextCursor::Start);
        QTest::keyClick(&m, Qt::Key_X);
        return m.crlfText();
    }

private slots:
    void windows1252IsShownDecodedAndSavedAsUtf8Once_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a\xE7\xE3o \x80") << QByteArray("a\xE7\xE3o \x80\r\nlinha")
                                         << QString::fromUtf8("ação €\nlinha");
        QTest::newRow("the five unused bytes")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
        QTest::newRow("UTF-8 stays UTF-8") << QByteArray("a\xC3\xA7\xC3\xA3o") << QString::fromUtf8("ação");
        // Decided for the whole value: the bad byte is at the end, after the first slice.
        const std::string longOne = "\xC3\xA7" + std::string(MemoEdit::kSliceBytes + 10, 'w') + "\r\n\xE7";
        QTest::newRow("one value, many slices")
            << QByteArray::fromStdString(longOne)
            << QString::fromUtf8("Ã§" + std::string(MemoEdit::kSliceBytes + 10, 'w') + "\nç");
    }
    void windows1252IsShownDecodedAndSavedAsUtf8Once() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        MemoEdit m;
        QVERIFY(m.setCrlfText(stored.toStdString()));
        m.finishLoading();
        QCOMPARE(m.toPlainText(), shown);
        // Unedited, the stored bytes are given back as they are.
        QCOMPARE(m.crlfText(), stored.toStdString());
        QVERIFY(!m.setCrlfText(stored.toStdString()));
        // Edited, the characters shown, in UTF-8.
        QString crlf = shown;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        QCOMPARE(afterTypingAtStart(m), ("x" + crlf).toStdString());
    }

    void anEditWhileStillLoadingGivesTheRestAsShown() {
        const std::string line = "caf\xE9 \x80\r\n";
        std::string stored;
        while (stored.size() < 3 * MemoEdit::kSliceBytes) stored += line;
        MemoEdit m;
        m.setCrlfText(stored);
        QVERIFY(m.isLoading());
        QTextCursor(m.document()).insertText(QStringLiteral("x"));
        QVERIFY(m.isLoading());
        QCOMPARE(m.crlfText(), 'x' + korvana::cp1252ToUtf8(stored));
    }

    void charactersTheDocumentCannotHoldSurviveAnEdit_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("in the first slice") << QByteArray::fromStdString("a" + kSpecials + "\r\nb" + kSpecials);
        QTest::newRow("in later slices") << QByteArray::fromStdString(
            std::string(MemoEdit::kSliceBytes, 'k') + "\r\n" + kSpecials + "\r\n" +
            std::string(MemoEdit::kSliceBytes, 'm') + kSpecials);
        QTest::newRow("in Windows-1252 text") << QByteArray::fromStdString("\xE7" + kSpecials);
    }
    void charactersTheDocumentCannotHoldSurviveAnEdit() {
        QFETCH(QByteArray, text);
        const std::string given = text.toStdString();
        MemoEdit m;
        QSignalSpy changes(&m, &QPlainTextEdit::textChanged);
        QVERIFY(m.setCrlfText(given));
        m.finishLoading();
        QVERIFY(!m.document()->isModified());
        QVERIFY(!m.document()->isUndoAvailable());
        QVERIFY(changes.count() <= 1);
        // Line breaks alone make blocks.
        const std::string all = korvana::storedTextToUtf8(given);
        int breaks = 0;
        for (std::size_t i = 0; i + 1 < all.size(); ++i) breaks += all[i] == '\r' && all[i + 1] == '\n';
        QCOMPARE(m.document()->blockCount(), breaks + 1);
        QCOMPARE(afterTypingAtStart(m), "x" + all);
        // Typing right after a stand-in types what was typed.
        m.moveCursor(QTextCursor::End);
        QTest::keyClicks(&m, "yz");
        QCOMPARE(m.crlfText(), "x" + all + "yz");
    }

    void aCopyAndPasteKeepsThemAndAUsersPrivateCharacterStays() {
        MemoEdit from, to;
        // U+F8E9 is one of the stand-ins: one that is not marked is the user's.
        const std::string text = "<" + kSpecials + "\xEF\xA3\xA9>";
        from.setCrlfText(text);
        from.selectAll();
        from.copy();
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(text));
        to.setCrlfText("[]");
        QTextCursor c = to.textCursor();
        c.setPosition(1);
        to.setTextCursor(c);
        to.paste();
        QCOMPARE(to.crlfText(), "[" + text + "]");
        QCOMPARE(to.document()->blockCount(), 1);
        to.undo();
        QCOMPARE(to.crlfText(), std::string("[]"));
    }

    void theWindowShowsCopiesAndSavesWindows1252() {
        testing::TempDir dir;
        const std::string db = dir.file("banco.db");
        testing::writeTable(
            db, {testing::category(1, 0, "Antigos"),
                 testing::snippet(1, "Fun\xE7\xE3o", std::string("s = 'a\xE7\xE3o \x80';"), std::string("nota"))});
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        {
            QuietWindow w(QString::fromStdString(dir.file("config.ini")));
            w.create();
            TForm1& f = w.form();
            auto* view = w.findChild<ui::TreeView*>();
            QVERIFY(view);
            const QModelIndex top = view->model()->index(0, 0);
            QCOMPARE(view->model()->data(view->model()->index(0, 0, top)).toString(), QString::fromUtf8("Função"));
            f.Lista.select(f.Lista.firstTopLevel()->children[0].get());
            auto* codigo = w.findChild<MemoEdit*>(QStringLiteral("Codigo"));
            auto* notas = w.findChild<MemoEdit*>(QStringLiteral("Notas"));
            QCOMPARE(codigo->toPlainText(), QString::fromUtf8("s = 'ação €';"));
            w.findChild<QToolButton*>(QStringLiteral("Copiar"))->click();
            QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8("s = 'ação €';"));
            f.ui().setChecked(CheckBox::EditMode, true);

            // A notes-only edit keeps the code's bytes.
            notas->moveCursor(QTextCursor::End);
            QTest::keyClicks(notas, "!");
            QVERIFY(f.dispatch([&] { f.AtualizaSnipClick(Sender::AtualizaSnip); }));
            QCOMPARE(fileCode(db, 2), std::string("s = 'a\xE7\xE3o \x80';"));

            // An edit of the code saves what is shown, in UTF-8, past the check
            // of what the window read.
            codigo->moveCursor(QTextCursor::End);
            QTest::keyClicks(codigo, "!");
            QVERIFY(f.dispatch([&] { f.AtualizaSnipClick(Sender::AtualizaSnip); }));
            QCOMPARE(fileCode(db, 2), std::string("s = 'a\xC3\xA7\xC3\xA3o \xE2\x82\xAC';!"));
            QVERIFY2(w.shown.empty(), w.shown.empty() ? "" : w.shown[0].c_str());
        }
        QDir::setCurrent(oldCwd);
    }
};

QTEST_MAIN(TestStoredText)
#include "StoredTextTest.moc"
