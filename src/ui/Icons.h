// The program's pictures, drawn in code: the toolbar and button glyphs and the
// tree's folder and sheet pictures.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace korvana::ui {

enum class Picture {
    AddPasta,
    AddSub,
    AddSnippet,
    Procurar,
    ProcurarProx,
    Apagar,
    Refresh /* SpeedButton1 */,
    Copiar,
    AtualizaSnip,
    Fundo /* BitBtn2, 19x20 */,
    Fonte /* BitBtn1 */,
    TreeFolder,
    TreeSheet,
    TreeSheetSelected,
};

// The picture's size at 96 dpi: 19 x 20 for Fundo, 16 x 16 for all others.
QSize pictureSize(Picture p);

// The near-black the pictures' black parts are drawn in on a light face.
QColor defaultInk();

// The picture drawn at scale times its size on a transparent background;
// greyed gives the form a disabled button shows. The black parts of "Fonte"
// (the letter) and "Fundo" (the brush) are drawn in `ink`, so that they
// follow the theme's button text; every other picture has its own colours.
QImage drawPicture(Picture p, int scale = 1, bool greyed = false, const QColor& ink = defaultInk());

// An icon with the picture at its size and at twice its size, in the normal
// mode and a greyed form for QIcon::Disabled.
QIcon picture(Picture p, const QColor& ink = defaultInk());

}  // namespace korvana::ui
