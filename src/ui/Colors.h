// Colour values as the settings hold them: red + 256*green + 65536*blue, or,
// with the top byte 0xFF, a system colour named by its index in the low byte.
// Every colour the program sets comes with the colour drawn on it, so that a
// light or a dark desktop theme leaves every text readable.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace korvana::ui {

// System colours resolve through the given palette.
QColor toQColor(std::int32_t value, const QPalette& palette);
// Always an RGB value (top byte 0), as the colour and font dialogs give.
std::int32_t fromQColor(const QColor& color);
// Whether the value names a system colour rather than an RGB one.
bool isSystemColor(std::int32_t value);

// The contrast of two opaque colours as the accessibility guidelines define
// it: from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// The least contrast a name, caption or memo text needs on its background.
constexpr double kMinContrast = 4.5;
// The least contrast a frame or a picture needs on what surrounds it.
constexpr double kMinNonTextContrast = 3.0;
// A frame's colour between `background` and `ink`: the nearest to the
// background that still stands out by kMinNonTextContrast from it and from
// `inside`; `ink` itself when none does.
QColor frameColor(const QColor& background, const QColor& inside, const QColor& ink);
// `preferred` when it reads on `other`; otherwise black or white, whichever
// contrasts more. Works both ways: text on a background or a background
// under a text.
QColor readableOn(const QColor& preferred, const QColor& other);

// The memos' text and background for the font's colour and the background
// value. The user's own RGB pair is shown as chosen; a system colour that
// does not read on the other colour of the pair gives way to black or white.
struct ColorPair {
    QColor text;
    QColor background;
};
ColorPair memoColors(std::int32_t text, std::int32_t background, const QPalette& theme);
// Text and background of both colours in every state (active, inactive,
// disabled) of a palette, as the pair gives them.
void setTextColors(QPalette& palette, const ColorPair& pair, QPalette::ColorRole textRole,
                   QPalette::ColorRole backgroundRole);

// The tree's palette: a white background whatever the theme, with text
// readable on it, the theme's selection colours made readable, and no
// highlight while the tree does not have the focus.
QPalette treePalette(const QPalette& theme);

}  // namespace korvana::ui
