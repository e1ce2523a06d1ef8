// korvana-escolher: a snippet's code to the clipboard in a few keystrokes,
// for a desktop shortcut. korvana-escolher [BIBLIOTECA]
#include <malloc.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/PickerProgram.h"
#include "ui/Translations.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::fputs("Uso: korvana-escolher [BIBLIOTECA]\n"
                   "Abre a caixa de escolha de snippets; Enter copia o código, Shift+Enter as notas, Esc fecha.\n"
                   "Sem BIBLIOTECA: banco.db na pasta atual, senão em $KORVANA_LIBRARY ou ~/Korvana.\n",
                   argc > 2 ? stderr : stdout);
        return argc > 2 ? 2 : 0;
    }
    // Large blocks go back to the system when freed (glibc would otherwise
    // raise the threshold and keep the reading's temporary buffers), so the
    // peak stays near what the box keeps.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Read while Qt starts.
    korvana::ui::PickerProgram program(argc == 2 ? argv[1] : "");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvana"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.korvana.Korvana.escolher"));
    // What is copied stays served after the box closes.
    QApplication::setQuitOnLastWindowClosed(false);
    korvana::ui::installQtTranslations(app);
    QObject::connect(&program, &korvana::ui::PickerProgram::finished, &app, [](int code) { QApplication::exit(code); });
    program.show();
    return QApplication::exec();
}
