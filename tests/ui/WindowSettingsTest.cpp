// The real window's placement from config.ini, on the offscreen platform.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestTable.h"
#include "ui/MainWindow.h"

using namespace korvana;
using korvana::testing::category;
using korvana::testing::snippet;
using korvana::testing::TempDir;

namespace {

// Errors are recorded instead of shown in a modal box.
class RecordingWindow : public ui::MainWindow {
public:
    using ui::MainWindow::MainWindow;
    std::vector<std::string> errors;
    void showError(const std::string& text) override { errors.push_back(text); }
};

}  // namespace

class TestWindowSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    // The working directory belongs to the whole process, so it is kept here for cleanup() to put
    // back.
    QString oldCwd_;

    std::string ini() const { return dir_->file("config.ini"); }
    // Binary mode keeps the \r\n in the test data as written on every platform. The temporary
    // stream closes at the end of the statement, so the window reads a complete file.
    void writeIni(const std::string& bytes) { std::ofstream(ini(), std::ios::binary) << bytes; }
    std::unique_ptr<RecordingWindow> createdWindow() {
        auto w = std::make_unique<RecordingWindow>(QString::fromStdString(ini()));
        w->create();
        return w;
    }

private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_->path().string()));
        korvana::testing::writeTable(dir_->file("banco.db"), {category(1, 0, "A"), snippet(1, "s", "x")});
    }
    void cleanup() {
        // Leave the folder before deleting it, since some systems refuse to remove the current
        // directory.
        QDir::setCurrent(oldCwd_);
        dir_.reset();
    }

    void aGiantStoredSizeGivesAWindowNoLargerThanTheScreen() {
        // The stored position of -1, -1 has to end up as 0, 0, and both sides of 100000 are cut to
        // the screen's.
        writeIni("[Janela]\r\nx=-1\r\ny=-1\r\nw=100000\r\nh=100000\r\n");
        auto w = createdWindow();
        QVERIFY(w->errors.empty());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(w->size(), screen.size());
        QCOMPARE(w->pos(), QPoint(0, 0));
    }

    // Qt Test runs the test of the same name once for each row, with init() and cleanup() around
    // each run.
    void aStartUpThatStopsLeavesTheWindowAtItsDesignPlace_data() {
        QTest::addColumn<bool>("table");
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("no library file") << false << QByteArray("[Janela]\r\nx=5\r\ny=6\r\n");
        QTest::newRow("a bad value") << true << QByteArray("[Fonte]\r\nTamanho=abc\r\n[Janela]\r\nx=5\r\n");
    }
    void aStartUpThatStopsLeavesTheWindowAtItsDesignPlace() {
        QFETCH(bool, table);
        QFETCH(QByteArray, settings);
        // init() has already written the table, so the row without a library has to delete it
        // again.
        if (!table) QVERIFY(QFile::remove(QString::fromStdString(dir_->file("banco.db"))));
        writeIni(settings.toStdString());
        auto w = std::make_unique<RecordingWindow>(QString::fromStdString(ini()));
        // Taken before create(), which is where stored settings could change it.
        const QSize designSize = w->size();
        w->create();
        // One error only: the start-up stops at the first problem instead of reporting more.
        QCOMPARE(w->errors.size(), size_t(1));
        // Both rows store x=5, so this position shows that the stored placement was not applied.
        QCOMPARE(w->pos(), QPoint(195, 103));
        QCOMPARE(w->size(), designSize);
    }
};

QTEST_MAIN(TestWindowSettings)
#include "WindowSettingsTest.moc"
