// Menu captions get their keyboard access letters automatically, the way the
// old menus did: a caption that already carries an '&' keeps it, every other
// caption is given one on a letter that no other entry of the same menu uses.
#pragma once

#include <QStringList>

namespace korvana::ui {

// Returns the captions with an '&' placed in each one that had none. Word
// initials are preferred, then any other letter or digit; a caption with no
// free letter is left without one. "&&" is a literal ampersand, not a marker.
QStringList withAccessLetters(const QStringList& captions);

// The access letter of a caption, upper case, or a null QChar when it has none.
QChar accessLetter(const QString& caption);

}  // namespace korvana::ui
