// "Arquivo > Importar de outro programa...": the source asked for, its
// report shown before anything is written, the import with its progress,
// and the new category shown and selected. The source is read and the
// library written on threads of their own: the window stays live.
#pragma once

#include <string>

class QWidget;

namespace korvana {
class TForm1;
}

namespace korvana::ui {

// The whole command: a file or a folder, then importFrom.
void importFromOtherProgram(QWidget* window, TForm1& form);

// From a chosen source: returns whether it imported. An error of the source
// or the library is thrown, in Portuguese, with nothing written.
bool importFrom(QWidget* window, TForm1& form, const std::string& source);

}  // namespace korvana::ui
