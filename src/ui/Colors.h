// Colour values as the settings hold them: red + 256*green + 65536*blue, or,
// with the top byte 0xFF, a system colour named by its index in the low byte.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace korvana::ui {

// System colours resolve through the given palette.
QColor toQColor(std::int32_t value, const QPalette& palette);
// Always an RGB value (top byte 0), as the colour and font dialogs give.
std::int32_t fromQColor(const QColor& color);

}  // namespace korvana::ui
