// Qt's own dialogs and menus speak Brazilian Portuguese whatever the user's
// locale, while the texts quoted in English keep their words.
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/TestTable.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/Translations.h"

using namespace korvana;

namespace {

void onNextModal(const std::function<void(QWidget*)>& fn, int triesLeft = 200) {
    QTimer::singleShot(10, [fn, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget())
            fn(w);
        else if (triesLeft > 0)
            onNextModal(fn, triesLeft - 1);
    });
}

// Searches the whole widget tree, not just direct children. Mnemonic marks are dropped so that
// "&Cancel" compares equal to "Cancel".
QStringList texts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>()) out << l->text().remove('&');
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) out << b->text().remove('&');
    return out;
}

}  // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A user whose desktop speaks English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Runs once before the tests, so the translations are in place before any widget here
        // takes its texts. With the default locale already set to English, Portuguese cannot come
        // from the locale.
        QVERIFY2(ui::installQtTranslations(*qApp), "Qt's pt_BR translations (qt6-translations-l10n) are missing");
    }

    void colourDialogOfTheWindowIsPortuguese() {
        korvana::testing::TempDir dir;
        korvana::testing::writeTable(dir.file("banco.db"), {korvana::testing::category(1, 0, "Linguagens")});
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        ui::MainWindow w(QString::fromStdString(dir.file("config.ini")));
        w.create();
        QStringList shown;
        QString title;
        bool qtOwn = false;
        // Armed before colorDialog() blocks. The locals captured by reference outlive the
        // callback, because it runs while that call is still waiting. It only records what it
        // sees; a QVERIFY in here would return from the lambda, not from the test.
        onNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            qtOwn = qobject_cast<QColorDialog*>(modal) && modal->objectName() == "ColorDialog1";
            shown = texts(modal);
            // Ends the modal loop as a cancel, which is why colorDialog() is expected to return
            // false. The texts are read first, while the dialog is still open.
            static_cast<QDialog*>(modal)->reject();
        });
        std::int32_t color = kClWhite;
        QVERIFY(!w.colorDialog(color));
        // Restored ahead of the checks below, since a failing one returns from the method at once.
        QDir::setCurrent(oldCwd);
        QVERIFY(qtOwn);
        QCOMPARE(title, QString("Selecionar cor"));
        for (const char* word : {"Cores básicas", "Selecionar cor na tela", "Cores personalizadas", "Cancelar"})
            QVERIFY2(shown.contains(QString::fromUtf8(word)), qPrintable(word + QString(" in ") + shown.join('|')));
        // The English words must be absent too, which catches a dialog that is only partly
        // translated.
        for (const char* word : {"Basic colors", "Pick Screen Color", "Cancel"})
            QVERIFY2(!shown.contains(QString::fromUtf8(word)), word);
    }

    void memoContextMenuIsPortuguese() {
        ui::MemoEdit memo;
        memo.setPlainText("x");
        // The caller owns the menu that Qt creates here.
        std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
        QStringList entries;
        // The shortcut follows a tab in the action's text: "&Undo\tCtrl+Z" becomes "Undo".
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) entries << a->text().remove('&').section('\t', 0, 0);
        QVERIFY2(entries.contains("Desfazer") && entries.contains("Selecionar tudo") && entries.contains("Copiar"),
                 qPrintable(entries.join('|')));
        QVERIFY(!entries.contains("Undo") && !entries.contains("Select All"));
    }

    void wordsTheProgramQuotesStayAsQuoted() {
        // The input box's "OK" and "Cancel" are the program's own words.
        ui::InputDialog input("Caption", "Prompt");
        QCOMPARE(input.okButton()->text(), QString("OK"));
        QCOMPARE(input.cancelButton()->text(), QString("Cancel"));
        // The plain message box's one button reads "OK" in either language;
        // the system's Yes/No box speaks Portuguese.
        QMessageBox box;
        // The buttons get their texts when they are created here, so the box need not be shown.
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Ok)->text().remove('&'), QString("OK"));
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString("Sim"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QString("Não"));
    }
};

QTEST_MAIN(TestTranslations)
#include "TranslationsTest.moc"
