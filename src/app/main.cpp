// Entry: one application object, one window, the message loop.
#include <QApplication>

#include "ui/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The title of the program's message boxes; the command line is not read.
    QApplication::setApplicationName(QStringLiteral("Korvana"));

    korvana::ui::MainWindow window;
    // Runs before the window is first shown, so the stored placement applies.
    window.create();
    window.showAsConfigured();
    return QApplication::exec();
}
