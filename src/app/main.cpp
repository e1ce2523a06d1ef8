// Entry: one application object, one window, the message loop.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "highlight/DataFolder.h"
#include "safety/Backup.h"
#include "settings/ConfigLocation.h"
#include "settings/LauncherLibrary.h"
#include "ui/CodeColouring.h"
#include "ui/MainWindow.h"
#include "ui/Translations.h"

namespace {

QString* qtStateDir = nullptr;

// Qt's own dialogs keep state between runs in Qt's user settings (the colour
// dialog its custom colours, written when the process ends). The program
// writes nothing but its table and config.ini, so that state lives in a
// directory that exists for this run only. Registered before any dialog is
// used, the clean-up runs after Qt's last write.
void keepQtStateForThisRunOnly() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvana-qt-XXXXXX"));
    if (!dir.isValid()) return;
    dir.setAutoRemove(false);
    qtStateDir = new QString(dir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, *qtStateDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, *qtStateDir);
    std::atexit([] { QDir(*qtStateDir).removeRecursively(); });
}

// The program's icon, drawn at every size the desktop asks for.
QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/korvana-%1.png").arg(size), QSize(size, size));
    return icon;
}

std::string installedBinDir() {
#ifdef KORVANA_INSTALLED_BINDIR
    return KORVANA_INSTALLED_BINDIR;
#else
    return {};
#endif
}

std::string executableDir() { return QCoreApplication::applicationDirPath().toStdString(); }

// "config.ini" beside the executable when the program may write there,
// otherwise in the user's configuration folder.
QString settingsPath() {
    return QString::fromStdString(korvana::configPathForExecutableIn(executableDir(), installedBinDir()));
}

// The day's copy of the library, checked while the window is open (at the
// start, then at least hourly, so a window open for days makes each day's
// copy) and made a few pages at a time between the window's events, through
// the table's own connection. Nothing of it reaches the screen.
void backUpWhileOpen(korvana::ui::MainWindow& window, korvana::safety::AutomaticBackup& backup) {
    auto* timer = new QTimer(&window);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &backup, timer] {
        const auto wait = backup.advance(window.form().Table1, korvana::safety::today());
        timer->start(int(wait.count()));
    });
    timer->start(0);
}

}  // namespace

int main(int argc, char** argv) {
    keepQtStateForThisRunOnly();
    QApplication app(argc, argv);
    // The title of the program's message boxes; the command line is not read.
    QApplication::setApplicationName(QStringLiteral("Korvana"));
    // Ties the window to its desktop entry (task bars, Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.korvana.Korvana"));
    QApplication::setWindowIcon(programIcon());
    // Qt's own dialogs and menus speak the program's language, whatever the
    // user's locale.
    korvana::ui::installQtTranslations(app);

    korvana::ui::MainWindow window(settingsPath());
    window.form().setLauncherLibrary(korvana::launcherLibraryForProgramIn(executableDir(), installedBinDir()));
    // The language table and language files: share/korvana beside the program.
    window.colouring().setDataFolder(korvana::highlight::dataFolderOfProcess());
    // Runs before the window is first shown, so the stored placement applies.
    window.create();
    window.showAsConfigured();
    // Destroyed before the window: a copy still running is abandoned.
    korvana::safety::AutomaticBackup backup;
    backUpWhileOpen(window, backup);
    return QApplication::exec();
}
