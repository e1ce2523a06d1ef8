/*
 * Turns stored colour integers into Qt colours and back, and keeps text, frames and the tree
 * readable by measuring contrast. A stored value goes through toQColor, which reads it as RGB or
 * looks up its system index in the given palette. The adjusting functions then compare colours
 * with contrastRatio, which rests on the luminance helpers here. readableOn is the shared
 * fallback: memoColors and treePalette both use it to swap an unreadable colour for black or
 * white. Nothing is kept between calls, so a new theme takes effect only when the caller asks
 * again with its palette.
 */
#include "ui/Colors.h"

#include <algorithm>
#include <cmath>

namespace korvana::ui {

namespace {

// The system colour indexes that have a palette counterpart; the rest fall
// back to the text colour.
QPalette::ColorRole roleOf(int index) {
    switch (index) {
        case 0: return QPalette::Button;      // scroll bar
        case 1: return QPalette::Window;      // desktop
        case 4: return QPalette::Window;      // menu
        case 5: return QPalette::Base;        // window background
        case 7: return QPalette::WindowText;  // menu text
        case 8: return QPalette::Text;        // window text
        case 9: return QPalette::WindowText;  // caption text
        case 13: return QPalette::Highlight;
        case 14: return QPalette::HighlightedText;
        case 15: return QPalette::Button;  // button face
        case 16: return QPalette::Dark;    // button shadow
        case 18: return QPalette::ButtonText;
        case 20: return QPalette::Light;     // button highlight
        case 21: return QPalette::Shadow;    // dark shadow
        case 22: return QPalette::Midlight;  // 3-D light
        case 23: return QPalette::ToolTipText;
        case 24: return QPalette::ToolTipBase;
        default: return QPalette::Text;
    }
}

// Undoes the sRGB curve for one component from 0 to 255, giving linear light from 0 to 1. Dark
// values use the straight part: 10/255 is about 0.039 and is divided by 12.92, while 11/255 is
// about 0.043 and takes the power.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. The alpha is not looked at.
double luminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

}  // namespace

QColor toQColor(std::int32_t value, const QPalette& palette) {
    // The unsigned copy matters: shifting a negative value right would carry the sign along, and
    // the top byte would not compare equal to 0xFF.
    const auto bits = static_cast<std::uint32_t>(value);
    if ((bits >> 24) == 0xFF) {
        // For example 0xFF000005, stored as -16777211, gives index 5 and so the palette's Base
        // colour.
        const int index = int(bits & 0xFF);
        // Handled before roleOf because it needs the Disabled group, and roleOf can only name a
        // role.
        if (index == 17)  // grey text
            return palette.color(QPalette::Disabled, QPalette::Text);
        return palette.color(QPalette::Active, roleOf(index));
    }
    // Red sits in the lowest byte, so 255 is pure red. A top byte other than 0xFF is ignored.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

std::int32_t fromQColor(const QColor& color) {
    // Conversion first, so that a colour held in another model, such as HSV, yields its RGB
    // components. The alpha is dropped.
    const QColor rgb = color.toRgb();
    return std::int32_t(rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16));
}

bool isSystemColor(std::int32_t value) { return (static_cast<std::uint32_t>(value) >> 24) == 0xFF; }

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor frameColor(const QColor& background, const QColor& inside, const QColor& ink) {
    const QColor from = background.toRgb(), to = ink.toRgb();
    // Walks from the background to the ink in steps of 5% and stops at the first colour that
    // passes both tests. With white for background and inside and black ink, step 8 gives grey 153
    // at about 2.85, and step 9 gives grey 140 at about 3.36, which is returned.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor c(int(from.red() + (to.red() - from.red()) * t),
                       int(from.green() + (to.green() - from.green()) * t),
                       int(from.blue() + (to.blue() - from.blue()) * t));
        if (contrastRatio(c, background) >= kMinNonTextContrast && contrastRatio(c, inside) >= kMinNonTextContrast)
            return c;
    }
    return to;
}

QColor readableOn(const QColor& preferred, const QColor& other) {
    if (contrastRatio(preferred, other) >= kMinContrast) return preferred;
    const QColor black(Qt::black), white(Qt::white);
    // The two contrasts multiply to 21 for any opaque colour, so the larger is at least about 4.58
    // and the result meets kMinContrast. A tie goes to black.
    return contrastRatio(black, other) >= contrastRatio(white, other) ? black : white;
}

ColorPair memoColors(std::int32_t text, std::int32_t background, const QPalette& theme) {
    ColorPair pair{toQColor(text, theme), toQColor(background, theme)};
    // The side that gives way is a system colour: the text when the background is RGB or both are
    // system colours, the background when only the text is RGB. Two RGB values pass unchanged,
    // however low their contrast.
    if (!isSystemColor(background))
        pair.text = isSystemColor(text) ? readableOn(pair.text, pair.background) : pair.text;
    else if (!isSystemColor(text))
        pair.background = readableOn(pair.background, pair.text);
    else
        pair.text = readableOn(pair.text, pair.background);
    return pair;
}

void setTextColors(QPalette& palette, const ColorPair& pair, QPalette::ColorRole textRole,
                   QPalette::ColorRole backgroundRole) {
    for (QPalette::ColorGroup g : kGroups) {
        palette.setColor(g, textRole, pair.text);
        palette.setColor(g, backgroundRole, pair.background);
    }
}

QPalette treePalette(const QPalette& theme) {
    QPalette pal;  // only the roles set here; the rest follow the theme
    const QColor white(Qt::white);
    for (QPalette::ColorGroup g : kGroups) {
        pal.setColor(g, QPalette::Base, white);
        // Each group is tested by itself, so a pale disabled text that is too faint on white
        // becomes black.
        pal.setColor(g, QPalette::Text, readableOn(theme.color(g, QPalette::Text), white));
    }
    // The selected label keeps the theme's highlight while the tree has the
    // focus, and shows as plain text otherwise.
    const QColor highlight = theme.color(QPalette::Active, QPalette::Highlight);
    pal.setColor(QPalette::Active, QPalette::HighlightedText,
                 readableOn(theme.color(QPalette::Active, QPalette::HighlightedText), highlight));
    pal.setColor(QPalette::Inactive, QPalette::Highlight, white);
    // Reads the Inactive text stored by the loop above, so it has to come after it.
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Inactive, QPalette::Text));
    return pal;
}

}  // namespace korvana::ui
