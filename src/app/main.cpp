// Entry: one application object, one window, the message loop.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdlib>

#include "ui/MainWindow.h"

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

}  // namespace

int main(int argc, char** argv) {
    keepQtStateForThisRunOnly();
    QApplication app(argc, argv);
    // The title of the program's message boxes; the command line is not read.
    QApplication::setApplicationName(QStringLiteral("Korvana"));
    // Standard buttons (Yes, No, Cancel in the dialogs) in the system's wording.
    QTranslator qtWords;
    if (qtWords.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtWords);

    korvana::ui::MainWindow window;
    // Runs before the window is first shown, so the stored placement applies.
    window.create();
    window.showAsConfigured();
    return QApplication::exec();
}
