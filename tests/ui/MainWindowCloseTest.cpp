// The main window's session: the settings round trip through a real close,
// Sair, a failed close query, and placement on the primary screen.
#include "MainWindowSupport.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;

// Follows the main window from creation to its end and checks what reaches config.ini. A normal
// close saves the settings and a second window reads them back; Sair ends the event loop and saves
// nothing; a close whose save fails is refused and the window stays. The last test checks the
// screen size the window reports and its maximized state.
class TestMainWindowClose : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void settingsRoundTripThroughARealClose() {
        const std::string ini = dir_->file("config.ini");
        {
            // The inner block destroys the first window before the second is made, so the values
            // can pass between them through the file alone.
            auto w = makeWindow();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            child<QCheckBox>(*w, "CheckBox1")->click();
            w->form().FontDialog1Font.size = 12;
            w->setWindowSize(600, 420);
            w->setWindowPos(30, 40);
            // close() returns true when the window accepted the close, which here includes a save
            // without errors.
            QVERIFY(w->close());
            QVERIFY(w->errors.empty());
        }
        const std::string text = readFile(ini);
        QVERIFY2(text.find("WordWrap=1") != std::string::npos, text.c_str());
        QVERIFY(text.find("Tamanho=12") != std::string::npos);
        // The line break is part of the match: it keeps w=6000 from passing for w=600 and pins the
        // CR LF line ends of the file.
        QVERIFY(text.find("w=600\r\n") != std::string::npos);
        QVERIFY(text.find("h=420\r\n") != std::string::npos);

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
        child<QCheckBox>(w, "CheckBox1")->click();
        // Queued before exec() so that Sair1 is triggered with the loop already running; asking a
        // Qt loop to quit before it starts has no effect.
        QTimer::singleShot(0, &w, [&w] { w.findChild<QAction*>("Sair1")->trigger(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(w.terminateRequested());
        QVERIFY(w.isVisible());  // never asked to close
        // The word wrap box was changed above, yet no file exists: settings are saved on the close
        // path, which Sair does not take.
        QVERIFY(!QFile::exists(QString::fromStdString(dir_->file("config.ini"))));
    }

    void failedCloseQueryKeepsTheWindowOpen() {
        // The settings path lies under a plain file, so writing it fails.
        std::ofstream(dir_->file("blocker")) << "x";
        ScriptedWindow w(QString::fromStdString(dir_->file("blocker") + "/config.ini"));
        w.create();
        // Settings that cannot be read are no error at start; the trouble appears when they are
        // saved.
        QVERIFY(w.errors.empty());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A false result means that the close was refused, so the user can still act on the
        // settings that were not saved.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(w.errors.size(), size_t(1));
        QVERIFY(w.errors[0].find("Unable to write to") != std::string::npos);
    }

    void placementUsesThePrimaryScreen() {
        auto w = makeWindow(false);
        // This is the full screen geometry, not the available area without panels, and the
        // window's own numbers have to match it.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(w->screenWidth(), screen.width());
        QCOMPARE(w->screenHeight(), screen.height());
        QVERIFY(!w->isMaximized());
        w->setMaximized();
        QVERIFY(w->isMaximized());
    }
};

QTEST_MAIN(TestMainWindowClose)
#include "MainWindowCloseTest.moc"
