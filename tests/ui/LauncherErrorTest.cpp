// The window the menu launcher's error is shown in: an error box captioned
// "Korvana" holding the launcher's whole text, closed by OK.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/Dialogs.h"

// Shows the launcher's error box with a two-line text and checks its caption, icon and unshortened
// text; a timer reads the box and presses OK, because the call does not return while the box is
// open.
class TestLauncherError : public QObject {
    Q_OBJECT

private slots:
    void showsTheLaunchersTextInAnErrorBox() {
        const QString text = QString::fromUtf8(
            "Não foi possível usar a pasta indicada em KORVANA_LIBRARY \"/x/y\" como pasta da biblioteca.\n"
            "mkdir: cannot create directory '/x': Permission denied");
        QString title, shown;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool seen = false;
        // Armed before the call below, so it fires inside the box's own event loop. Started
        // afterwards, it would never run while the box waits.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            title = box->windowTitle();
            shown = box->text();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        korvana::ui::showLauncherError(text);
        // A failed check in the timer leaves just the lambda, so this flag shows that the box was
        // really found and read.
        QVERIFY(seen);
        QCOMPARE(title, QString("Korvana"));
        QCOMPARE(shown, text);
        QCOMPARE(icon, QMessageBox::Critical);
    }
};

QTEST_MAIN(TestLauncherError)
#include "LauncherErrorTest.moc"
