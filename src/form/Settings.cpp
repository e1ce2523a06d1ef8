// Reading and writing the settings file.
#include <algorithm>

#include "form/Form.h"
#include "settings/ConfigLocation.h"
#include "settings/IniFile.h"

namespace korvana {

namespace {

// How far a stored edge may lie outside the screen: the bounds of a
// maximised window reach past it by the window's frame.
constexpr int kOverhang = 8;

// A whole number from the settings within [low, high]; anything else, or no
// value, is the default: these two keys are only ever written by hand.
std::int64_t boundedNumber(const std::string& text, std::int64_t fallback, std::int64_t low, std::int64_t high) {
    if (text.empty() || text.size() > 12) return fallback;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + (c - '0');
    }
    return v < low || v > high ? fallback : v;
}

// A stored size is never larger than the screen; the window's minimum size
// still applies afterwards.
int fitToScreen(int size, int screen) { return std::min(size, std::max(screen, 0)); }

// An edge that keeps a window of this size on the screen, but for the overhang.
int keepOnScreen(int edge, int size, int screen) {
    const int lowest = -kOverhang;
    return std::clamp(edge, lowest, std::max(lowest, screen - size + kOverhang));
}

}  // namespace

void TForm1::LeConfig() {
    IniFile ini(ArquivoConfig);
    // From here on a close writes every key, so a value that stops the
    // reading below is repaired by the next close.
    settingsRead_ = true;
    ui_.setChecked(CheckBox::WordWrap, ini.readBool("Config", "WordWrap", false));
    ui_.setChecked(CheckBox::EditMode, ini.readBool("Config", "Modo de edição", false));
    // An older file without the key keeps the colours on.
    ui_.setChecked(CheckBox::Highlight, ini.readBool("Config", "Realce de sintaxe", true));
    FontDialog1Font.name = ini.readString("Fonte", "Nome", "Courier New");
    FontDialog1Font.size = strToInt(ini.readString("Fonte", "Tamanho", "10"));
    FontDialog1Font.bold = FontDialog1Font.italic = false;
    FontDialog1Font.underline = FontDialog1Font.strikeOut = false;
    const bool bold = ini.readBool("Fonte", "Bold", false);
    const bool italic = ini.readBool("Fonte", "Italic", false);
    FontDialog1Font.bold = bold;
    FontDialog1Font.italic = italic;
    FontDialog1Font.color = strToInt(ini.readString("Fonte", "Cor", "0"));
    ColorDialog1Color = strToInt(ini.readString("Fonte", "Cor fundo", std::to_string(kClWhite)));

    // The stored bounds are kept within what the screen can show: a
    // hand-edited size would otherwise ask for a window of gigabytes.
    const int screenW = ui_.screenWidth(), screenH = ui_.screenHeight();
    WindowRect r = ui_.windowRect();
    ui_.setWindowSize(fitToScreen(strToInt(ini.readString("Janela", "w", std::to_string(r.w))), screenW), r.h);
    r = ui_.windowRect();
    ui_.setWindowSize(r.w, fitToScreen(strToInt(ini.readString("Janela", "h", std::to_string(r.h))), screenH));
    r = ui_.windowRect();
    const int x = strToInt(ini.readString("Janela", "x", "-1"));
    ui_.setWindowPos(x == -1 ? x : keepOnScreen(x, r.w, screenW), r.y);  // -1 centres, below
    r = ui_.windowRect();
    ui_.setWindowPos(r.x, keepOnScreen(strToInt(ini.readString("Janela", "y", "-1")), r.h, screenH));
    r = ui_.windowRect();
    if (r.x == -1) ui_.setWindowPos(ui_.screenWidth() / 2 - r.w / 2, ui_.screenHeight() / 2 - r.h / 2);
    if (ini.readString("Janela", "max", "0") == "1") ui_.setMaximized();

    // How long and how much the trash and the earlier versions keep.
    HistoryBounds bounds;
    bounds.days = int(boundedNumber(ini.readString("Config", "DiasLixeira", ""), bounds.days, 1, 36500));
    bounds.minBytes = boundedNumber(ini.readString("Config", "LimiteLixeiraMB", ""), bounds.minBytes >> 20, 1, 1 << 20)
                      << 20;
    Table1.setHistoryBounds(bounds);
}

void TForm1::GravaConfig() {
    IniFile ini(ArquivoConfig);
    ini.writeBool("Config", "WordWrap", ui_.isChecked(CheckBox::WordWrap));
    ini.writeBool("Config", "Modo de edição", ui_.isChecked(CheckBox::EditMode));
    ini.writeBool("Config", "Realce de sintaxe", ui_.isChecked(CheckBox::Highlight));
    ini.writeString("Fonte", "Nome", FontDialog1Font.name);
    ini.writeInteger("Fonte", "Tamanho", FontDialog1Font.size);
    ini.writeBool("Fonte", "Bold", FontDialog1Font.bold);
    ini.writeBool("Fonte", "Italic", FontDialog1Font.italic);
    ini.writeInteger("Fonte", "Cor", FontDialog1Font.color);
    ini.writeInteger("Fonte", "Cor fundo", ColorDialog1Color);
    const WindowRect r = ui_.windowRect();
    ini.writeInteger("Janela", "x", r.x);
    ini.writeInteger("Janela", "y", r.y);
    ini.writeInteger("Janela", "w", r.w);
    ini.writeInteger("Janela", "h", r.h);
    ini.writeString("Janela", "max", ui_.isMaximized() ? "1" : "0");
    // The user's configuration folder may not exist before the first close.
    createConfigFolder(ArquivoConfig);
    // One write of the whole file: a failure leaves the old file whole.
    ini.flush();
}

}  // namespace korvana
