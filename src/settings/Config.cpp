// Reading and writing the settings file.
#include "app/Form.h"
#include "settings/ConfigLocation.h"
#include "settings/IniFile.h"

namespace korvana {

// A missing key falls back to the default passed here. A key that is present but not a number
// makes strToInt throw ConversionError, so settingsLoaded_, set last, becomes true only after a
// complete read.
void TForm1::LeConfig() {
    IniFile ini(ArquivoConfig);
    ui_.setChecked(CheckBox::WordWrap, ini.readBool("Config", "WordWrap", false));
    ui_.setChecked(CheckBox::EditMode, ini.readBool("Config", "Modo de edição", false));
    FontDialog1Font.name = ini.readString("Fonte", "Nome", "Courier New");
    FontDialog1Font.size = strToInt(ini.readString("Fonte", "Tamanho", "10"));
    FontDialog1Font.bold = FontDialog1Font.italic = false;
    FontDialog1Font.underline = FontDialog1Font.strikeOut = false;
    const bool bold = ini.readBool("Fonte", "Bold", false);
    const bool italic = ini.readBool("Fonte", "Italic", false);
    FontDialog1Font.bold = bold;
    FontDialog1Font.italic = italic;
    FontDialog1Font.color = strToInt(ini.readString("Fonte", "Cor", "0"));
    // The default goes through to_string so that it takes the same parse as stored text.
    ColorDialog1Color = strToInt(ini.readString("Fonte", "Cor fundo", std::to_string(kClWhite)));

    WindowRect r = ui_.windowRect();
    // Width, height, x and y are applied one at a time, reading the rectangle again in between, so
    // each call passes on the other value as the window now reports it. Without a stored "w" or
    // "h" the current size stays.
    ui_.setWindowSize(strToInt(ini.readString("Janela", "w", std::to_string(r.w))), r.h);
    r = ui_.windowRect();
    ui_.setWindowSize(r.w, strToInt(ini.readString("Janela", "h", std::to_string(r.h))));
    r = ui_.windowRect();
    ui_.setWindowPos(strToInt(ini.readString("Janela", "x", "-1")), r.y);
    r = ui_.windowRect();
    ui_.setWindowPos(r.x, strToInt(ini.readString("Janela", "y", "-1")));
    r = ui_.windowRect();
    // An x of -1, the default above, stands for no saved position, and centring then replaces y as
    // well. On a 1920 wide screen an 800 wide window gets x = 960 - 400 = 560.
    if (r.x == -1)
        ui_.setWindowPos(ui_.screenWidth() / 2 - r.w / 2, ui_.screenHeight() / 2 - r.h / 2);
    if (ini.readString("Janela", "max", "0") == "1") ui_.setMaximized();
    settingsLoaded_ = true;
}

void TForm1::GravaConfig() {
    // The constructor loads the existing file, so lines and keys not written below survive the
    // save. The writes change only memory until flush().
    IniFile ini(ArquivoConfig);
    ini.writeBool("Config", "WordWrap", ui_.isChecked(CheckBox::WordWrap));
    ini.writeBool("Config", "Modo de edição", ui_.isChecked(CheckBox::EditMode));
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
