// Entry: one application object, one window, the message loop.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backup/Backup.h"
#include "highlight/DataFolder.h"
#include "settings/ConfigLocation.h"
#include "settings/LauncherLibrary.h"
#include "ui/CodeColouring.h"
#include "ui/Dialogs.h"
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
void backUpWhileOpen(korvana::ui::MainWindow& window, korvana::backup::AutomaticBackup& backup) {
    auto* timer = new QTimer(&window);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &backup, timer] {
        const auto wait = backup.advance(window.form().Table1, korvana::backup::today());
        timer->start(int(wait.count()));
    });
    timer->start(0);
}

constexpr const char* kUsage =
    "Uso: korvana [--help | --version]\n"
    "Abre numa janela a biblioteca de snippets banco.db da pasta atual.\n"
    "Pelo menu de aplicativos, ou com o comando korvana-start, ela é aberta em\n"
    "~/Korvana (ou na pasta indicada em KORVANA_LIBRARY).\n"
    "\n"
    "  --help     mostra esta ajuda e sai\n"
    "  --version  mostra a versão e sai\n"
    "\n"
    "Na janela, F1 mostra os atalhos e onde ficam a biblioteca, as configurações e as cópias.\n"
    "Manual: man korvana. A biblioteca pelo terminal: korvana-db --help.\n";

// No display to open the window on and no platform chosen: Qt would end the
// process with its own English words alone.
bool noDisplay(int argc, char** argv) {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // These two need no display. Any other argument is ignored.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("Korvana 1.0\n", stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (noDisplay(argc, argv)) {
        std::fputs("korvana: não há tela gráfica onde abrir a janela (DISPLAY e WAYLAND_DISPLAY não estão "
                   "definidas). Abra o Korvana numa sessão gráfica, ou use korvana-db no terminal.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // The title of the program's message boxes.
    QApplication::setApplicationName(QStringLiteral("Korvana"));
    // Ties the window to its desktop entry (task bars, Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.korvana.Korvana"));
    QApplication::setWindowIcon(programIcon());
    // Qt's own dialogs and menus speak the program's language, whatever the
    // user's locale.
    korvana::ui::installQtTranslations(app);
    // korvana-start's error, shown in a window when no terminal shows it.
    if (argc > 2 && std::strcmp(argv[1], "--launcher-error") == 0) {
        korvana::ui::showLauncherError(QString::fromUtf8(argv[2]));
        return 1;
    }
    // After the application object: with no display it ends the process at
    // once, and no folder is left behind.
    keepQtStateForThisRunOnly();

    korvana::ui::MainWindow window(settingsPath());
    window.form().setLauncherLibrary(korvana::launcherLibraryForProgramIn(executableDir(), installedBinDir()));
    // The language table and language files: share/korvana beside the program.
    window.colouring().setDataFolder(korvana::highlight::dataFolderOfProcess());
    // Runs before the window is first shown, so the stored placement applies.
    window.create();
    if (const auto root = korvana::backup::backupRoot())
        window.setBackupsFolder(
            QString::fromStdString((*root / korvana::backup::backupFolderName(window.form().Table1.path())).string()));
    window.showAsConfigured();
    // Destroyed before the window: a copy still running is abandoned.
    korvana::backup::AutomaticBackup backup;
    backUpWhileOpen(window, backup);
    return QApplication::exec();
}
