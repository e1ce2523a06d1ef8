// Fuzzes the settings reader on arbitrary bytes: the INI parser, the integer
// and Boolean conversions, the code-page conversions, and LeConfig through
// the form. What LeConfig accepted, GravaConfig must write so that the next
// LeConfig reads the same settings back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "form/Form.h"
#include "settings/IniFile.h"
#include "support/FakePlatform.h"

using namespace korvana;

namespace {

const std::string& workDir() {
    static const fuzzing::WorkDir dir("settings");
    return dir.path;
}

const char* const kKeys[][2] = {
    {"Config", "WordWrap"}, {"Config", "Modo de edição"},
    {"Fonte", "Nome"},      {"Fonte", "Tamanho"},
    {"Fonte", "Bold"},      {"Fonte", "Italic"},
    {"Fonte", "Cor"},       {"Fonte", "Cor fundo"},
    {"Janela", "x"},        {"Janela", "y"},
    {"Janela", "w"},        {"Janela", "h"},
    {"Janela", "max"},
};

struct Settings {
    bool wordWrap, editMode, maximized;
    FontSpec font;
    std::int32_t background;
    WindowRect rect;
    bool operator==(const Settings&) const = default;
};

// LeConfig on the file; nullopt when it stopped with an error.
std::optional<Settings> leConfig(const std::string& path) {
    testing::FakePlatform ui;
    TForm1 form(ui, path);
    ui.form = &form;
    form.ArquivoConfig = path;
    if (!form.dispatch([&] { form.LeConfig(); })) {
        CHECK(ui.errors.size() == 1);
        return std::nullopt;
    }
    CHECK(ui.errors.empty());
    return Settings{ui.checked[0], ui.checked[1], ui.maximized, form.FontDialog1Font, form.ColorDialog1Color, ui.rect};
}

}  // namespace

// The tests replay the corpus and every past finding through this same
// function under another name.
#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Every byte survives Windows-1252 -> UTF-8 -> Windows-1252.
    CHECK(utf8ToCp1252(cp1252ToUtf8(bytes)) == bytes);
    // Arbitrary bytes as UTF-8 never produce more than one byte per byte.
    CHECK(utf8ToCp1252(bytes).size() <= bytes.size());

    // The conversion agrees with itself and with its decimal form.
    std::int32_t v = 0;
    const bool isInt = tryStrToInt(bytes, v);
    bool threw = false;
    try {
        CHECK(strToInt(bytes) == v);
    } catch (const ConversionError& e) {
        threw = true;
        // The message holds the text up to its first NUL, like any C string.
        const std::string full = "'" + bytes + "' is not a valid integer value";
        CHECK(std::string(e.what()) == full.substr(0, full.find('\0')));
    }
    CHECK(threw == !isInt);
    if (isInt) CHECK(strToInt(std::to_string(v)) == v);

    const std::string path = workDir() + "/config.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    {
        IniFile ini(path);
        for (const auto& k : kKeys) {
            const std::string s = ini.readString(k[0], k[1], "\x01none");
            const bool b = ini.readBool(k[0], k[1], false);
            std::int32_t n;
            if (tryStrToInt(s, n)) CHECK(b == (n != 0));
        }
        // A key written reads back, whatever surrounds it.
        ini.writeInteger("Fonte", "Tamanho", 12345);
        ini.writeString("Fuzz", "k", "v");
        CHECK(ini.readString("Fonte", "Tamanho", "") == "12345");
        CHECK(ini.readString("Fuzz", "k", "") == "v");
    }

    // The form: read, write to a fresh file, read again.
    std::optional<Settings> first = leConfig(path);
    if (!first) return 0;
    const std::string copy = workDir() + "/written.ini";
    std::filesystem::remove(copy);
    {
        testing::FakePlatform ui;
        TForm1 form(ui, copy);
        ui.form = &form;
        form.ArquivoConfig = copy;
        CHECK(form.dispatch([&] { form.LeConfig(); }));  // no file: defaults
        ui.checked[0] = first->wordWrap;
        ui.checked[1] = first->editMode;
        ui.maximized = first->maximized;
        form.FontDialog1Font = first->font;
        form.ColorDialog1Color = first->background;
        ui.rect = first->rect;
        CHECK(form.dispatch([&] { form.GravaConfig(); }));
    }
    std::optional<Settings> second = leConfig(copy);
    CHECK(second.has_value());
    CHECK(*second == *first);
    return 0;
}
