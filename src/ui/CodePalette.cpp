/*
 * Turns the memo's background and font into text formats for the tokens. codePalette takes the
 * light or dark column of one table and shifts each colour until it reads on the background;
 * tokenFormats then adds bold and italic where the font's family offers them.
 */
#include "ui/CodePalette.h"

#include <QFontDatabase>
#include <QFontInfo>

#include "ui/Colors.h"

namespace korvana::ui {

namespace {

using highlight::Token;

// Colours are 0xRRGGBB without alpha; QColor's constructor makes them opaque.
struct Preferred {
    Token token;
    QRgb light, dark;
    bool bold, italic;
};

// Light: on white; dark: on a near-black editor background.
constexpr Preferred kPreferred[] = {
    {Token::Keyword, 0x0033b3, 0x569cd6, true, false},   {Token::Type, 0x00727a, 0x4ec9b0, false, false},
    {Token::String, 0xa31515, 0xce9178, false, false},   {Token::Comment, 0x5c6a5c, 0x7fb36a, false, true},
    {Token::Number, 0x7a3eb1, 0xb5cea8, false, false},   {Token::Preproc, 0x8a4b00, 0xc586c0, false, false},
    {Token::Function, 0x795e26, 0xdcdcaa, false, false}, {Token::Variable, 0x001f8f, 0x9cdcfe, false, false},
    {Token::Special, 0xb5200d, 0xd7ba7d, false, false},
};

// `c` moved toward black or white, the least that reads on `background`.
QColor readable(const QColor& c, const QColor& background, bool dark) {
    const QColor target = dark ? QColor(Qt::white) : QColor(Qt::black);
    // A margin over the bound: rounding to 8-bit channels never undoes it.
    constexpr double kWanted = kMinContrast + 0.05;
    // Step 0 tries the colour unchanged and each further step moves it 5% of the way: a channel at
    // 0.2 going toward white is 0.4 at step 5. Step 20 is the target itself, and if even that
    // misses the bound, readableOn decides.
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor m = QColor::fromRgbF(float(c.redF() + (target.redF() - c.redF()) * t),
                                          float(c.greenF() + (target.greenF() - c.greenF()) * t),
                                          float(c.blueF() + (target.blueF() - c.blueF()) * t));
        if (contrastRatio(m, background) >= kWanted) return m;
    }
    return readableOn(target, background);
}

bool familyHas(const QFont& font, const char* style) {
    // QFontInfo gives the family really in use, which can differ from the one requested. Styles
    // match by substring, so "Bold Italic" counts for both.
    const QString family = QFontInfo(font).family();
    for (const QString& s : QFontDatabase::styles(family))
        if (s.contains(QLatin1String(style), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

bool isDarkBackground(const QColor& background) {
    // On a tie the background counts as light.
    return contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
}

CodePalette codePalette(const QColor& background) {
    const bool dark = isDarkBackground(background);
    CodePalette p;
    for (const Preferred& e : kPreferred)
        p[std::size_t(e.token)] = {readable(QColor(dark ? e.dark : e.light), background, dark), e.bold, e.italic};
    return p;
}

std::array<QTextCharFormat, highlight::kTokenKinds> tokenFormats(const CodePalette& palette, const QFont& font) {
    const bool bold = familyHas(font, "Bold");
    const bool italic = familyHas(font, "Italic") || familyHas(font, "Oblique");
    std::array<QTextCharFormat, highlight::kTokenKinds> formats;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        formats[i].setForeground(palette[i].color);
        // A font that is already bold needs no weight here: the text inherits it. The same goes
        // for italic below.
        if (palette[i].bold && bold && !font.bold()) formats[i].setFontWeight(QFont::Bold);
        if (palette[i].italic && italic && !font.italic()) formats[i].setFontItalic(true);
    }
    return formats;
}

}  // namespace korvana::ui
