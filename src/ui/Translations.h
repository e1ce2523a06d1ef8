// Qt's own words (the colour dialog, the text editors' context menu, the
// standard buttons) in Brazilian Portuguese, as the program's own texts are.
#pragma once

class QCoreApplication;

namespace korvana::ui {

// Loads and installs Qt's pt_BR translations whatever the user's locale.
// Returns false when they are not installed (Qt then speaks English).
bool installQtTranslations(QCoreApplication& app);

}  // namespace korvana::ui
