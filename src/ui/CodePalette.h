// The code memo's token colours: one palette for light backgrounds and one
// for dark, chosen by the memo's background, every colour kept readable on it.
#pragma once

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <array>

#include "highlight/Engine.h"

namespace korvana::ui {

struct TokenStyle {
    QColor color;
    bool bold = false;
    bool italic = false;
};
using CodePalette = std::array<TokenStyle, highlight::kTokenKinds>;

// True when light text reads better on `background` than dark text.
bool isDarkBackground(const QColor& background);
// The palette for `background`: each colour reaches at least kMinContrast on it.
CodePalette codePalette(const QColor& background);
// The formats a token is drawn with in `font`: bold and italic only where
// the font's family has such a face.
std::array<QTextCharFormat, highlight::kTokenKinds> tokenFormats(const CodePalette& palette, const QFont& font);

}  // namespace korvana::ui
