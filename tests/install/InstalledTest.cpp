// The program as installed: run by installed.sh from a staging install whose
// executable folder is read-only, as an ordinary user, with HOME and
// XDG_CONFIG_HOME in a scratch folder.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <memory>
#include <string>

#include "highlight/DataFolder.h"
#include "highlight/Engine.h"
#include "highlight/Languages.h"
#include "settings/ConfigLocation.h"
#include "settings/LauncherLibrary.h"
#include "ui/MainWindow.h"

using namespace korvana;

namespace {

// The window with its input boxes answered by the test.
class ScriptedWindow : public ui::MainWindow {
public:
    using ui::MainWindow::MainWindow;
    // Used up from the front, one for each box. An answer must be queued before the click that
    // opens the box, because click() runs its handler before it returns.
    std::deque<std::string> inputAnswers;
    std::vector<std::string> errors;

    // Keeps the messages in order, so tests can check both how many there were and what they said,
    // with nobody there to dismiss a box.
    void showError(const std::string& text) override { errors.push_back(text); }
    std::string inputBox(const std::string&, const std::string&) override {
        // With no answer left the box returns an empty string.
        if (inputAnswers.empty()) return {};
        std::string a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
};

QString env(const char* name) { return qEnvironmentVariable(name); }

// A file that is missing or can't be opened reads as empty, so comparing two reads also works when
// the file exists at neither time. Without the Text flag, line ends arrive unchanged.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the direct children of the root only, so nested categories and snippets are not in the
// result.
QStringList topLevelNames(ui::MainWindow& w) {
    QStringList names;
    for (const auto& n : w.form().Lista.root()->children) names << QString::fromStdString(n->text);
    return names;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one home folder. The
// read-only test expects no settings folder yet, so it has to stay ahead of whatever might save
// settings there.
class TestInstalled : public QObject {
    Q_OBJECT
    QString bindir_, home_, xdg_;

    // What the installed program computes for itself at start-up.
    static QString settingsPathFor(const QString& exeDir) {
        // The installed folder is fixed when the test is built, while the executable's folder
        // varies by test; together they decide between the user's settings file and one beside the
        // program.
        return QString::fromStdString(configPathForExecutableIn(exeDir.toStdString(), KORVANA_INSTALLED_BINDIR));
    }

    void makeLibrary(const QString& dir) {
        QVERIFY(QDir().mkpath(dir));
        QProcess db;
        db.start(bindir_ + "/korvana-db", {"new", dir + "/banco.db"});
        QVERIFY(db.waitForFinished(10000));
        QCOMPARE(db.exitCode(), 0);
    }

    // Starts the window in the library folder, adds a category, changes the
    // settings and closes it; then starts it again and finds everything back.
    void roundTrip(const QString& library, const QString& ini) {
        // The library is not passed to the window: it is found through the current folder, which
        // belongs to the whole process. Each test that opens a window therefore sets it first.
        QVERIFY(QDir::setCurrent(library));
        {
            // The inner block destroys this window before the next one is made, so whatever the
            // second shows must have come from the settings file and the library.
            ScriptedWindow w(ini);
            w.create();
            w.showAsConfigured();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.errors.empty());
            w.findChild<QCheckBox*>("CheckBox2")->click();  // edit mode
            w.findChild<QCheckBox*>("CheckBox1")->click();  // word wrap
            w.inputAnswers.push_back("Receitas");
            w.findChild<QToolButton*>("AddPasta")->click();
            w.setWindowSize(640, 480);
            w.setWindowPos(50, 60);
            // Closing comes before the file is read below, as the settings are checked as they
            // stand after a full session.
            QVERIFY(w.close());
            QVERIFY2(w.errors.empty(), w.errors.empty() ? "" : w.errors.front().c_str());
        }
        // The expected text includes \r\n, which is visible because readAll does no line-end
        // conversion.
        const QByteArray text = readAll(ini);
        QVERIFY2(text.contains("WordWrap=1\r\n"), text.constData());
        QVERIFY(text.contains("w=640\r\n"));
        ScriptedWindow w(ini);
        w.create();
        QVERIFY(w.errors.empty());
        QVERIFY(w.isChecked(CheckBox::WordWrap));
        QVERIFY(w.isChecked(CheckBox::EditMode));
        // The category comes back from the library, while the check boxes, size and position come
        // back from the settings file, so both stores are covered.
        QCOMPARE(topLevelNames(w), QStringList{"Receitas"});
        QCOMPARE(w.size(), QSize(640, 480));
        QCOMPARE(w.pos(), QPoint(50, 60));
    }

    // A process started from the launcher: the program running in its library.
    static bool runningIn(qint64 pid, const QString& exe, const QString& cwd) {
        // On Linux these two entries are links kept by the kernel to the running binary and its
        // current folder. Their targets are already resolved, hence the canonical paths on the
        // other side. While the launcher's shell or another binary is still running, the exe link
        // differs and the result is false, so this can be polled.
        const QString proc = QStringLiteral("/proc/%1/").arg(pid);
        return QFileInfo(proc + "exe").symLinkTarget() == QFileInfo(exe).canonicalFilePath() &&
               QFileInfo(proc + "cwd").symLinkTarget() == QFileInfo(cwd).canonicalFilePath();
    }

private slots:
    void initTestCase() {
        bindir_ = env("KORVANA_STAGED_BINDIR");
        home_ = env("HOME");
        xdg_ = env("XDG_CONFIG_HOME");
        QVERIFY2(QFileInfo(bindir_ + "/korvana").isExecutable(), qPrintable(bindir_));
        // The tests of where settings go depend on this: with a writable folder the program could
        // keep them beside itself.
        QVERIFY2(!folderIsWritable(bindir_.toStdString()), "the installed folder must be read-only");
    }

    void theLanguageTableAndFilesAreFoundBesideTheProgram() {
        const std::string data = highlight::dataFolderFor(bindir_.toStdString());
        // The path is compared as text, with the ".." still in it, so a change that tidied the
        // path would fail here although it led to the same folder.
        QCOMPARE(QString::fromStdString(data), bindir_ + "/../share/korvana");
        const highlight::LanguageTable table = highlight::LanguageTable::load(highlight::languageTablePath(data));
        // Ours (installed with the program) and the engine's own (its package).
        for (const char* id : {"yaml", "markdown", "toml", "typescript", "powershell", "dockerfile", "cmake", "cpp"}) {
            const highlight::Language* l = table.byId(id);
            QVERIFY2(l, id);
            // Loading each language, not just finding its table entry, proves that the file it
            // names exists in one of the folders and can be read by the engine.
            QVERIFY(highlight::Engine::load(l->langFile, highlight::languageFolders(data)) != nullptr);
        }
    }

    void readOnlyInstallKeepsSettingsWithTheUser() {
        const QString ini = settingsPathFor(bindir_);
        QCOMPARE(ini, xdg_ + "/korvana/config.ini");
        // Working out the path just above must not create the folder; that is left until there is
        // something to save.
        QVERIFY(!QFileInfo::exists(xdg_ + "/korvana"));
        const QStringList before = QDir(bindir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        makeLibrary(home_ + "/lib");
        roundTrip(home_ + "/lib", ini);
        // The names in the program's folder must be the same after a full session, so no settings
        // or temporary file was left there.
        QCOMPARE(QDir(bindir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void portableCopyWritesBesideTheExecutable() {
        const QString portable = home_ + "/portable";
        QVERIFY(QDir().mkpath(portable));
        // The copy is never started: the window runs inside the test, and only the folder's path
        // and its being writable decide where the settings go.
        QVERIFY(QFile::copy(bindir_ + "/korvana", portable + "/korvana"));
        const QString ini = settingsPathFor(portable);
        QCOMPARE(ini, portable + "/config.ini");
        makeLibrary(home_ + "/lib2");
        // Taken before the session so that the portable run can be shown to leave the user's own
        // settings alone.
        const QByteArray userIni = readAll(xdg_ + "/korvana/config.ini");
        roundTrip(home_ + "/lib2", ini);
        QCOMPARE(readAll(xdg_ + "/korvana/config.ini"), userIni);
    }

    void launcherMakesTheLibraryAndStartsTheProgramThere_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("library");
        // An empty variable stands for one that is not set, which must lead to ~/Korvana. The
        // second row has a space in its path, which would split into two words if the launcher did
        // not keep it together.
        QTest::newRow("default folder") << QString() << home_ + "/Korvana";
        QTest::newRow("KORVANA_LIBRARY") << home_ + "/Other place" << home_ + "/Other place";
    }
    void launcherMakesTheLibraryAndStartsTheProgramThere() {
        QFETCH(QString, variable);
        QFETCH(QString, library);
        QByteArray firstLibrary;
        // The first run has to make the library and the second finds it there; the bytes of both
        // are compared.
        for (int run = 0; run < 2; ++run) {
            QProcess p;
            // Starts from the test's own environment, so the variable must be removed outright for
            // the default row, or a value set outside would leak in.
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            if (variable.isEmpty())
                e.remove("KORVANA_LIBRARY");
            else
                e.insert("KORVANA_LIBRARY", variable);
            p.setProcessEnvironment(e);
            p.setWorkingDirectory(home_);
            p.start(bindir_ + "/korvana-start", {});
            QVERIFY(p.waitForStarted());
            // The launcher replaces itself with the program.
            QTRY_VERIFY_WITH_TIMEOUT(runningIn(p.processId(), bindir_ + "/korvana", library), 10000);
            // The exe link matches as soon as the program has replaced the launcher, before it has
            // finished starting. The pause gives an early failure time to end the process.
            QTest::qWait(300);
            QCOMPARE(p.state(), QProcess::Running);  // started without failing
            // The program would wait for its user, so it is killed, and waited for, before the
            // library file is read.
            p.kill();
            p.waitForFinished();
            const QByteArray db = readAll(library + "/banco.db");
            QVERIFY(db.startsWith("SQLite format 3"));
            if (run == 0)
                firstLibrary = db;
            else
                QCOMPARE(db, firstLibrary);  // an existing library is left alone
        }
    }

    // Typed "korvana" in the home folder: the missing library's error names
    // the launcher's library in ~/Korvana, for the installed program only.
    void startedOutsideTheLibraryPointsToIt_data() {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("portable copy") << false;
    }
    void startedOutsideTheLibraryPointsToIt() {
        QFETCH(bool, installed);
        const QString library = home_ + "/Korvana";
        // The launcher test may already have left a library here; it is made only if absent, so
        // this test also works when run alone.
        if (!QFileInfo::exists(library + "/banco.db")) makeLibrary(library);
        const QString cwd = home_ + "/elsewhere";
        QVERIFY(QDir().mkpath(cwd));
        // A folder with no banco.db, which is what provokes the error.
        QVERIFY(QDir::setCurrent(cwd));
        // What the program computes for itself; the staging folder stands in
        // for the folder it is installed to.
        const QString exeDir = installed ? bindir_ : home_ + "/portable";
        ScriptedWindow w(settingsPathFor(exeDir));
        // Must come before create(), where the missing library is noticed and the error is shown.
        // For the installed row both folders are the same; for the portable copy they differ, and
        // no hint may follow.
        w.form().setLauncherLibrary(launcherLibraryForProgramIn(exeDir.toStdString(), bindir_.toStdString()));
        w.create();
        // Both rows give exactly one error that says the library does not exist; they differ only
        // in the hint.
        QCOMPARE(w.errors.size(), size_t(1));
        const QString error = QString::fromStdString(w.errors.front());
        QVERIFY2(error.contains(QStringLiteral("não existe")), qPrintable(error));
        const QString hint = QStringLiteral("\n\nA sua biblioteca do Korvana está em \"%1/banco.db\". Para abri-la, "
                                            "rode o comando \"korvana-start\"")
                                 .arg(library);
        // Compares with the flag instead of just requiring the text, so the portable row fails if
        // the hint does appear.
        QCOMPARE(error.contains(hint), installed);
        QVERIFY(topLevelNames(w).isEmpty());
        // The failed start must not leave a new library in the folder it was run from.
        QVERIFY(!QFileInfo::exists(cwd + "/banco.db"));
    }
};

QTEST_MAIN(TestInstalled)
#include "InstalledTest.moc"
