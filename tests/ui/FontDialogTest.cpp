// The memo font dialog on the offscreen platform: its controls, what OK and
// Cancel hand back (the text colour included), and the window's "Fonte..."
// command through it.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestTable.h"
#include "ui/FontDialog.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"

using namespace korvana;
using korvana::testing::category;
using korvana::testing::snippet;
using korvana::testing::TempDir;

namespace {

// Works the font dialog as a user would, alone and through the window's command, and checks what
// it hands back. A modal dialog blocks the code that opens it, so a test first queues its answer
// with onModal, then opens the dialog; the answer runs from a timer inside the dialog's own event
// loop. answerColorDialog does the same for the colour dialog opened from within the font dialog.
// init gives each test a fresh working directory with a small table, and cleanup leaves it again.
class RecordingWindow : public ui::MainWindow {
public:
    using ui::MainWindow::MainWindow;
    // Messages passed to showError, kept so that a test can check that create reported none.
    std::vector<std::string> errors;
    void showError(const std::string& text) override { errors.push_back(text); }
};

// Runs fn on the modal window that passes the test, once it is up. When none
// comes, whatever dialog is up is closed so the test fails instead of hanging.
void onModal(const std::function<bool(QWidget*)>& isIt, const std::function<void(QWidget*)>& fn, int triesLeft = 300) {
    // Everything is captured by copy, since onModal returns long before the timer fires. With 300
    // tries left there are 301 looks 10 ms apart, so it gives up after about three seconds.
    QTimer::singleShot(10, [=] {
        // The active modal window is the innermost one: while the colour dialog is open over the
        // font dialog, this gives the colour dialog.
        QWidget* w = QApplication::activeModalWidget();
        if (w && isIt(w))
            fn(w);
        else if (triesLeft > 0)
            onModal(isIt, fn, triesLeft - 1);
        else if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    });
}
auto named(const char* objectName) {
    // The pointer is kept, not the text, so the name must live until the last timer has fired;
    // string literals do.
    return [objectName](QWidget* w) { return w->objectName() == QLatin1String(objectName); };
}
bool isColorDialog(QWidget* w) { return qobject_cast<QColorDialog*>(w) != nullptr; }

// Picks a colour in the colour dialog that comes up next, or cancels it.
void answerColorDialog(std::optional<QColor> color) {
    // Call this before the click that opens the dialog, since that click does not return until the
    // dialog is closed. An empty color means cancel.
    onModal(isColorDialog, [color](QWidget* w) {
        auto* d = static_cast<QColorDialog*>(w);
        if (!color) {
            d->reject();
            return;
        }
        d->setCurrentColor(*color);
        d->accept();
    });
}

template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // Ends the run at once, so callers may use the result without a null check.
    if (!c) qFatal("no control %s", name);
    return c;
}

// A family that is installed and is not the one the combo shows.
QString anotherFamily(const QString& shown) {
    // Private families are passed over. With no other family installed the result is empty, which
    // the test using it checks for, as nothing would then have been changed.
    for (const QString& f : QFontDatabase::families())
        if (f != shown && !QFontDatabase::isPrivateFamily(f)) return f;
    return {};
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the line ends as stored, which the settings check relies on when it looks
    // for \r\n. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class TestFontDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    QString oldCwd_;

private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_->path().string()));
        korvana::testing::writeTable(dir_->file("banco.db"), {category(1, 0, "A"), snippet(1, "s", "x = 1")});
    }
    void cleanup() {
        // The working directory is put back first, so that the process is out of the temporary
        // directory when its TempDir is destroyed.
        QDir::setCurrent(oldCwd_);
        dir_.reset();
    }

    void everyControlIsNamedInPortuguese() {
        ui::FontDialog d{FontSpec{}};
        QCOMPARE(d.objectName(), QString("FontDialog1"));
        QCOMPARE(d.windowTitle(), QString("Fonte"));
        QStringList captions;
        for (QWidget* w : d.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QListWidget*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w);
            // Skips direct children of a combo box, such as its line edit: they are Qt's own
            // parts, not controls the dialog names. inherits also matches QFontComboBox.
            if (!control || w->parent()->inherits("QComboBox")) continue;
            QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            if (auto* b = qobject_cast<QAbstractButton*>(w)) captions << b->text();
            if (auto* l = qobject_cast<QLabel*>(w)) captions << l->text();
            if (auto* g = qobject_cast<QGroupBox*>(w)) captions << g->title();
        }
        // Sorting makes the check independent of the order in which the controls were created. A
        // new caption must go in at its sorted place, where & comes before letters: "E&stilo da
        // fonte:" stands before "Efeitos".
        captions.sort();
        QCOMPARE(captions,
                 QStringList({"&Cor:", "&Fonte:", "&Riscado", "&Tamanho:", "AaBbYyZz", "Cancelar",
                              "E&stilo da fonte:", "Efeitos", "Escolher...", "Exemplo", "OK", "S&ublinhado"}));
        QStringList styles;
        for (int i = 0; i < d.styleList()->count(); ++i) styles << d.styleList()->item(i)->text();
        // The order counts too: okHandsBackTheChoiceAndCancelNothing picks bold by its row number,
        // 2.
        QCOMPARE(styles, QStringList({"Normal", "Itálico", "Negrito", "Negrito itálico"}));
    }

    void opensOnTheGivenFont() {
        FontSpec f;
        f.name = "DejaVu Sans Mono";
        f.size = 14;
        f.bold = f.italic = f.underline = f.strikeOut = true;
        f.color = 255;  // red
        ui::FontDialog d(f);
        QCOMPARE(d.faceBox()->currentFont().family(), QString("DejaVu Sans Mono"));
        QCOMPARE(d.styleList()->currentItem()->text(), QString("Negrito itálico"));
        QCOMPARE(d.sizeEdit()->text(), QString("14"));
        QCOMPARE(d.sizeList()->currentItem()->text(), QString("14"));
        QVERIFY(d.underlineBox()->isChecked());
        QVERIFY(d.strikeOutBox()->isChecked());
        QCOMPARE(d.sample()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(d.sample()->font().underline());
        // Compares the whole FontSpec, so opening the dialog and changing nothing must give back
        // each field as it came in.
        QCOMPARE(d.chosenFont(), f);
    }

    void okKeepsWhatWasNotChanged() {
        // The design font: a face this system lacks, a system colour, a character set.
        FontSpec design;
        // The dialog has no control for the character set, so this value survives OK only if it is
        // carried over from the font passed in.
        design.charset = 238;
        FontSpec f = design;
        // Queued before ask, which blocks until the dialog is closed; the other way round nothing
        // would press OK.
        onModal(named("FontDialog1"), [](QWidget* w) { child<QPushButton>(w, "OkButton")->click(); });
        QVERIFY(ui::FontDialog::ask(nullptr, f));
        QCOMPARE(f, design);
    }

    void okHandsBackTheChoiceAndCancelNothing() {
        for (bool ok : {true, false}) {
            FontSpec f;
            const FontSpec before = f;
            QString other;
            bool sampleShown = false;
            // Capturing the locals by reference works because this runs while ask is still
            // waiting, and ask returns only after the click at the end.
            onModal(named("FontDialog1"), [ok, &other, &sampleShown](QWidget* w) {
                auto* d = static_cast<ui::FontDialog*>(w);
                other = anotherFamily(d->faceBox()->currentFont().family());
                d->faceBox()->setCurrentFont(QFont(other));
                d->styleList()->setCurrentRow(2);      // Negrito
                QTest::keyClicks(d->sizeEdit(), "2");  // 10 becomes 102
                d->underlineBox()->click();
                d->strikeOutBox()->click();
                // Must come before the click on the colour button, which waits for the colour
                // dialog to close.
                answerColorDialog(QColor(0, 128, 255));
                d->colorButton()->click();
                // The sample shows the choice before it is confirmed.
                const QFont sample = d->sample()->font();
                // The result is stored and checked after ask returns. A failing QVERIFY here would
                // leave the lambda before OK or Cancel is clicked, and the dialog would stay open.
                sampleShown = d->sample()->palette().color(QPalette::WindowText) == QColor(0, 128, 255) &&
                              sample.family() == other && sample.pointSize() == 102 && sample.bold() &&
                              !sample.italic() && sample.underline() && sample.strikeOut();
                (ok ? d->okButton() : d->cancelButton())->click();
            });
            QCOMPARE(ui::FontDialog::ask(nullptr, f), ok);
            QVERIFY(sampleShown);
            if (!ok) {
                // The cancelled round made the same changes as the confirmed one, yet the caller's
                // font must equal the copy taken before.
                QCOMPARE(f, before);
                continue;
            }
            QVERIFY(!other.isEmpty());
            QCOMPARE(QString::fromStdString(f.name), other);
            QCOMPARE(f.size, 102);
            QVERIFY(f.bold);
            QVERIFY(!f.italic);
            QVERIFY(f.underline);
            QVERIFY(f.strikeOut);
            // Red is the lowest byte, then green, then blue: (0, 128, 255) becomes 32768 +
            // 16711680 = 16744448.
            QCOMPARE(f.color, 0 + 128 * 256 + 255 * 65536);
        }
    }

    void aColourDialogCancelledOrLeftAsItWasChangesNoColour() {
        FontSpec f;  // the system's window-text colour
        ui::FontDialog d(f);
        answerColorDialog(std::nullopt);
        d.colorButton()->click();
        QCOMPARE(d.chosenFont().color, kClWindowText);
        // Accepts the very colour the sample shows. The choice must remain the system colour value
        // and not turn into the fixed RGB it currently stands for.
        answerColorDialog(d.sample()->palette().color(QPalette::WindowText));
        d.colorButton()->click();
        QCOMPARE(d.chosenFont().color, kClWindowText);
    }

    void aSizeOutsideTheRangeKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        // Zero lies just below the lowest size allowed, 1; the empty row covers text that is no
        // number at all.
        QTest::newRow("zero") << "0";
    }
    void aSizeOutsideTheRangeKeepsTheDialogOpen() {
        QFETCH(QString, typed);
        ui::FontDialog d{FontSpec{}};
        d.show();
        d.sizeEdit()->setText(typed);
        QString shown;
        // The message box is modal inside the click on OK, so its answer is queued first. Title
        // and text are joined to be compared in one go; if no box comes, shown stays empty and the
        // comparison fails.
        onModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                [&shown](QWidget* w) {
                    auto* box = static_cast<QMessageBox*>(w);
                    shown = box->windowTitle() + "|" + box->text();
                    box->accept();
                });
        d.okButton()->click();
        QCOMPARE(shown, QString("Korvana|O tamanho deve estar entre 1 e 1000 pontos."));
        QVERIFY(d.isVisible());
        // Rejected is also the result of a dialog not yet finished, so it is the visibility check
        // above that tells it is still open.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // The refused entry does not reach the chosen font, which keeps the default size of 10.
        QCOMPARE(d.chosenFont().size, 10);
    }

    void theFontCommandSetsTheTextColourAndTheSettingsKeepIt() {
        const std::string ini = dir_->file("config.ini");
        {
            RecordingWindow w(QString::fromStdString(ini));
            w.create();
            QVERIFY(w.errors.empty());
            auto* bitBtn1 = child<QPushButton>(&w, "BitBtn1");
            onModal(named("FontDialog1"), [](QWidget* d) {
                // Queued from inside the font dialog's answer, just before the button that opens
                // the colour dialog is clicked.
                answerColorDialog(QColor(255, 0, 0));
                child<QPushButton>(d, "ColorButton")->click();
                child<QCheckBox>(d, "Underline")->click();
                child<QPushButton>(d, "OkButton")->click();
            });
            bitBtn1->click();
            QCOMPARE(w.form().FontDialog1Font.color, 255);
            QVERIFY(w.form().FontDialog1Font.underline);
            auto* codigo = child<ui::MemoEdit>(&w, "Codigo");
            QCOMPARE(codigo->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
            QVERIFY(codigo->font().underline());

            // Cancel after changes leaves the memos as they were.
            onModal(named("FontDialog1"), [](QWidget* d) {
                answerColorDialog(QColor(0, 0, 255));
                child<QPushButton>(d, "ColorButton")->click();
                // Underline is on from the first round, so this click turns it off; Cancel has to
                // drop that along with the blue.
                child<QCheckBox>(d, "Underline")->click();
                child<QPushButton>(d, "CancelButton")->click();
            });
            bitBtn1->click();
            QCOMPARE(w.form().FontDialog1Font.color, 255);
            QCOMPARE(codigo->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
            QVERIFY(codigo->font().underline());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.close());
        }
        // The line ends on both sides pin the whole line: a value such as 2550, or a longer key
        // ending in Cor, would not match. The window was closed and destroyed before the file is
        // read.
        QVERIFY(readFile(ini).find("\r\nCor=255\r\n") != std::string::npos);

        // The colour comes back after a restart; underline does not.
        RecordingWindow again(QString::fromStdString(ini));
        // A second window on the same settings file stands in for a restart: the first one is
        // gone, so the colour can only come from the file.
        again.create();
        QVERIFY(again.errors.empty());
        auto* codigo = child<ui::MemoEdit>(&again, "Codigo");
        QCOMPARE(codigo->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
        QVERIFY(!codigo->font().underline());
    }
};

// Provides main and the QApplication the widgets need; the moc include below it belongs to the
// Q_OBJECT class defined in this source file.
QTEST_MAIN(TestFontDialog)
#include "FontDialogTest.moc"
