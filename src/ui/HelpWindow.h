// "Atalhos e ajuda" (F1): every key of the window, where the library, the
// settings and the copies live, and how to get back what was removed.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace korvana::ui {

struct HelpKey {
    QString keys;
    QString what;
};

// Every key of the window, in the order the help lists them. A new key is
// one more line here, and in the manual page korvana(1) (a test holds both
// to it).
QList<HelpKey> windowKeys();

// The places the help names; an empty one is left out.
struct HelpPlaces {
    QString library;   // the library file, as a full path
    QString settings;  // config.ini
    QString backups;   // the folder of this library's automatic copies
};

// The help's text, as the window shows it (rich text).
QString helpText(const HelpPlaces& places);

// Shows the help window, modal, until it is closed.
void showHelp(QWidget* parent, const HelpPlaces& places);

}  // namespace korvana::ui
