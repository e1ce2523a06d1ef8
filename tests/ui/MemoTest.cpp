// The memo with texts long enough to be shown a slice at a time: what it holds
// and gives back is exactly the text set, whether read at once, after the
// rest was appended, or after an edit made while it was still appending.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <string>

#include "text/Text.h"
#include "ui/Memo.h"

using korvana::ui::MemoEdit;

namespace {

constexpr int kWaitMs = 120000;

// Lines of code with CR LF breaks, about `bytes` long.
std::string codeLines(std::size_t bytes) {
    std::string s;
    for (int k = 0; s.size() < bytes; ++k)
        s += "    Result := Result + IntToStr(" + std::to_string(k) + ") + 'abc';\r\n";
    return s;
}

// Every kind of line break and multi-byte characters, repeated so that slice
// boundaries fall everywhere among them.
std::string oddText(std::size_t bytes) {
    const std::string piece = "a\rb\nc\r\n\r\r\n\n\xc3\xa9\xc2\xa0x\tz \xf0\x9f\x98\x80 \xe2\x80\xa8 q\r\n";
    std::string s;
    while (s.size() < bytes) s += piece;
    return s;
}

}  // namespace

class TestMemo : public QObject {
    Q_OBJECT

    // The document's own text, read back through an edit (which takes the
    // memo off its remembered copy): a typed 'x' at the very start.
    static std::string afterTypingAtStart(MemoEdit& m) {
        m.moveCursor(QTextCursor::Start);
        QTest::keyClick(&m, Qt::Key_X);
        return m.crlfText();
    }

private slots:
    void bigTextRoundTrips_data() {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<bool>("inSlices");
        const std::size_t slice = MemoEdit::kSliceBytes;
        QTest::newRow("20 MB of code") << QByteArray::fromStdString(codeLines(20u << 20)) << true;
        QTest::newRow("mixed breaks and multi-byte characters")
            << QByteArray::fromStdString(oddText(6 * slice + 17)) << true;
        // A line is never split: it goes whole.
        QTest::newRow("one line longer than two slices") << QByteArray(int(2 * slice + 5), 'w') << false;
        QTest::newRow("a break right at the slice size")
            << QByteArray::fromStdString(std::string(slice - 2, 'k') + "\r\n" + std::string(slice, 'm') + "\r\n")
            << true;
        QTest::newRow("ends without a break") << QByteArray::fromStdString(codeLines(3 * slice) + "end") << true;
        QTest::newRow("one slice") << QByteArray::fromStdString(codeLines(slice / 2)) << false;
    }
    void bigTextRoundTrips() {
        QFETCH(QByteArray, given);
        QFETCH(bool, inSlices);
        const std::string text = given.toStdString();
        const std::string expected = korvana::toCrLf(text);
        MemoEdit m;
        m.resize(400, 300);
        m.show();
        QSignalSpy changes(&m, &QPlainTextEdit::textChanged);
        QVERIFY(m.setCrlfText(text));
        const int changesOnSet = changes.count();
        QCOMPARE(m.isLoading(), inSlices);
        QVERIFY(m.crlfText() == expected);  // while appending
        QVERIFY(!m.setCrlfText(text));      // the same text: nothing to do

        QTRY_VERIFY_WITH_TIMEOUT(!m.isLoading(), kWaitMs);
        QVERIFY(m.crlfText() == expected);
        // Appending was neither an edit nor an undo step.
        QCOMPARE(changes.count(), changesOnSet);
        QVERIFY(!m.document()->isModified());
        QVERIFY(!m.document()->isUndoAvailable());

        // The document holds exactly that text.
        QVERIFY(afterTypingAtStart(m) == "x" + expected);
        QVERIFY(m.document()->isModified());
    }

    // A key, a paste or a new text while the rest is still being appended.
    void actionsWhileAppendingSeeTheWholeText() {
        const std::string text = codeLines(4u << 20);
        MemoEdit m;
        m.resize(400, 300);
        m.show();

        // Ctrl+End goes to the real end, so typing lands after the whole text.
        m.setCrlfText(text);
        QVERIFY(m.isLoading());
        QTest::keyClick(&m, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(!m.isLoading());
        QTest::keyClicks(&m, "!");
        QVERIFY(m.crlfText() == text + "!");

        // A paste at the start: the whole text follows it.
        m.setCrlfText(text + "again");
        QVERIFY(m.isLoading());
        QApplication::clipboard()->setText(QStringLiteral("p\nq"));
        m.moveCursor(QTextCursor::Start);
        m.paste();
        QVERIFY(!m.isLoading());
        QVERIFY(m.crlfText() == "p\r\nq" + text + "again");

        // Undo takes back the paste only.
        m.undo();
        QVERIFY(m.crlfText() == text + "again");

        // A new text replaces one still appending; nothing of the old one follows.
        m.setCrlfText(text);
        QVERIFY(m.isLoading());
        m.setCrlfText("short\r\ntext");
        QVERIFY(!m.isLoading());
        QTest::qWait(50);
        QCOMPARE(m.crlfText(), std::string("short\r\ntext"));
        QCOMPARE(m.document()->blockCount(), 2);
    }
};

QTEST_MAIN(TestMemo)
#include "MemoTest.moc"
