/*
 * Drives the form through a fake window from start-up to shutdown and checks the settings file,
 * the stored rows and what the window recorded. A settings file has to be written before `start`,
 * which reads it; `editMode` and a click on the snippet come before typing. Commands go through
 * `run`, which reports a failure by returning false and adding to `ui.errors`. The two ways out
 * differ: `FormCloseQuery` saves the pending snippet and then the settings also reach the file,
 * while `Sair1Click` saves the snippet, leaves the settings as they were and terminates.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/IniFile.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "text/Text.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Row order matters: the category is `rows()[0]` and the snippet `rows()[1]`, the index the
// shutdown tests read. The highest ID is 1, hence the `ProximoID` of 2 after loading.
std::vector<Row> library() { return {category(1, 0, "A"), snippet(1, "s", "code", "notes")}; }

}  // namespace

// The rule compares the last character's code with that of '.', 46. '!' is 33 and gains nothing,
// '?' is 63 and gains a stop, as letters do; '.' itself is not doubled, and an empty message stays
// empty.
TEST(ErrorDisplay, FullStopRule) {
    EXPECT_EQ(finishErrorMessage("database is locked"), "database is locked.");
    EXPECT_EQ(finishErrorMessage("already."), "already.");
    EXPECT_EQ(finishErrorMessage("ends with !"), "ends with !");  // '!' is below '.'
    EXPECT_EQ(finishErrorMessage("ends with ?"), "ends with ?.");
    EXPECT_EQ(finishErrorMessage(""), "");
}

TEST(StartUp, WithoutSettingsFileOpensCentredWithDefaults) {
    FormFixture fx;
    fx.start(library());
    EXPECT_EQ(fx.f().ArquivoConfig, fx.ini());
    // -1 marks a start that ran to its end; one cut short by a bad setting leaves 0, as the bad
    // integer test shows.
    EXPECT_EQ(fx.f().PosicaoBusca, -1);
    EXPECT_EQ(fx.f().ProximoID, 2);
    EXPECT_FALSE(fx.f().Alterado);
    // Left is (1024 - 534) / 2 = 245; top is (768 - 407) / 2 = 180.5, which has to come out as
    // 181.
    EXPECT_EQ(fx.ui.rect, (WindowRect{245, 181, 534, 407}));  // centred on 1024 x 768
    EXPECT_EQ(fx.ui.appearanceApplied, 1);
    FontSpec black;
    black.color = 0;  // the file's default text colour replaces the design's window-text colour
    EXPECT_EQ(fx.ui.appliedFont, black);
    EXPECT_EQ(fx.ui.appliedBackground, kClWhite);
    EXPECT_FALSE(fx.ui.checked[0]);
    EXPECT_FALSE(fx.ui.checked[1]);
    EXPECT_FALSE(std::filesystem::exists(fx.ini())) << "reading never creates the file";
}

TEST(StartUp, FirstCloseWritesAllFourteenKeysInOrder) {
    FormFixture fx;
    fx.start(library());
    bool closes = false;
    fx.run([&] { closes = fx.f().FormCloseQuery(); });
    EXPECT_TRUE(closes);
    EXPECT_TRUE(fx.ui.questions.empty());
    // The key's accented letters are single bytes, E7 and E3, so the file is not UTF-8. Cor fundo
    // 16777215 is 0xFFFFFF, the white background. The comparison is byte for byte, so section
    // order, blank lines and CRLF all count.
    const std::string expected =
        "[Config]\r\nWordWrap=0\r\nModo de edi\xE7\xE3o=0\r\nRealce de sintaxe=1\r\n\r\n"
        "[Fonte]\r\nNome=Courier New\r\nTamanho=10\r\nBold=0\r\nItalic=0\r\nCor=0\r\nCor fundo=16777215\r\n\r\n"
        "[Janela]\r\nx=245\r\ny=181\r\nw=534\r\nh=407\r\nmax=0\r\n";
    EXPECT_EQ(bytesOf(fx.ini()), expected);
}

TEST(StartUp, StoredSettingsAreApplied) {
    FormFixture fx;
    // Each value tries a parsing rule: `$1` and `0x00FF00` are hexadecimal, 2 counts as true
    // because it is not zero, and `yes` is no number, so Italic falls back to false without an
    // error.
    writeBytes(fx.ini(), "[Config]\r\nWordWrap=$1\r\nModo de edi\xE7\xE3o=2\r\n[Fonte]\r\nNome=Liberation Mono\r\n"
                         "Tamanho=14\r\nBold=1\r\nItalic=yes\r\nCor=255\r\nCor fundo=0x00FF00\r\n"
                         "[Janela]\r\nx=100\r\ny=-1\r\nw=300\r\nh=900\r\nmax=01\r\n");
    fx.start(library());
    EXPECT_TRUE(fx.ui.checked[0]);
    EXPECT_TRUE(fx.ui.wordWrap);
    EXPECT_TRUE(fx.ui.checked[1]);
    EXPECT_FALSE(fx.ui.memoReadOnlyState[0]);
    EXPECT_EQ(fx.ui.appliedFont.name, "Liberation Mono");
    EXPECT_EQ(fx.ui.appliedFont.size, 14);
    EXPECT_TRUE(fx.ui.appliedFont.bold);
    EXPECT_FALSE(fx.ui.appliedFont.italic);
    EXPECT_EQ(fx.ui.appliedFont.color, 255);
    EXPECT_EQ(fx.ui.appliedBackground, 0x00FF00);
    // Width bounded by the minimum, height by the 768-pixel screen; the top of
    // -1 is used as it is when left is not -1.
    EXPECT_EQ(fx.ui.rect, (WindowRect{100, -1, 450, 768}));
    EXPECT_FALSE(fx.ui.maximized);
}

TEST(StartUp, MaxOnlyForExactlyOne) {
    // The value is compared as text after surrounding blanks are dropped, so " 1 " matches while
    // "01" does not, although both are the number 1. The spelled-out first `std::pair` fixes the
    // type the other braces convert to.
    for (auto [value, maximized] : {std::pair{"1", true}, {"true", false}, {"01", false}, {" 1 ", true}}) {
        FormFixture fx;
        writeBytes(fx.ini(), std::string("[Janela]\r\nmax=") + value + "\r\n");
        fx.start(library());
        EXPECT_EQ(fx.ui.maximized, maximized) << value;
    }
}

TEST(StartUp, BadIntegerStopsReadingAndTheCloseRepairsTheFile) {
    FormFixture fx;
    // `Tamanho` sits between a key that is read before it and keys that are read after it, so the
    // test can tell where reading stopped.
    const std::string file = "[Config]\r\nWordWrap=1\r\n[Fonte]\r\nTamanho=abc\r\nBold=1\r\n[Janela]\r\nx=5\r\n";
    writeBytes(fx.ini(), file);
    fx.start(library());
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(fx.ui.errors[0], "'abc' is not a valid integer value.");
    EXPECT_TRUE(fx.ui.checked[0]);              // read before the bad key
    EXPECT_FALSE(fx.f().FontDialog1Font.bold);  // after it: design values
    EXPECT_EQ(fx.ui.appearanceApplied, 0);
    EXPECT_EQ(fx.ui.rect, WindowRect{});
    EXPECT_EQ(fx.f().PosicaoBusca, 0);
    bool closes = false;
    fx.run([&] { closes = fx.f().FormCloseQuery(); });
    EXPECT_TRUE(closes);
    // Every key is written; the bad one holds the value the font had.
    const std::string repaired = bytesOf(fx.ini());
    // Bold=1 was never reached, so the font's own 0 replaces it. `Tamanho` still leads its
    // section: existing keys are rewritten where they stand.
    EXPECT_NE(repaired.find("[Fonte]\r\nTamanho=10\r\nBold=0\r\n"), std::string::npos) << repaired;
    // The stored x=5 is lost the same way; the window's unchanged position is written over it.
    EXPECT_NE(repaired.find("[Janela]\r\nx=195\r\ny=103\r\n"), std::string::npos) << repaired;
}

TEST(Shutdown, CloseSavesThePendingSnippetAndTheSettings) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s");
    fx.ui.type(Memo::Codigo, "typed");
    // Moved after loading, so an x of 10 in the file can only come from the close, not from the
    // centred 245.
    fx.ui.rect = {10, 20, 600, 500};
    bool closes = false;
    fx.run([&] { closes = fx.f().FormCloseQuery(); });
    EXPECT_TRUE(closes);
    EXPECT_EQ(*fx.rows()[1].codigo, "typed");
    IniFile ini(fx.ini());
    EXPECT_EQ(ini.readString("Janela", "x", ""), "10");
    // Looked up by its text, though the file holds the key in single-byte letters.
    EXPECT_EQ(ini.readString("Config", "Modo de edição", ""), "1");
}

TEST(Shutdown, SairSavesTheSnippetButNotTheSettings) {
    FormFixture fx;
    writeBytes(fx.ini(), "[Janela]\r\nx=7\r\ny=8\r\n");
    fx.start(library());
    fx.editMode(true);
    fx.click("s");
    fx.ui.type(Memo::Notas, "bye");
    // Differs from the stored 7, so any settings write would show in the byte comparison below.
    fx.ui.rect.x = 300;
    fx.run([&] { fx.f().Sair1Click(); });
    EXPECT_TRUE(fx.ui.terminated);
    EXPECT_EQ(*fx.rows()[1].notas, "bye");
    EXPECT_EQ(bytesOf(fx.ini()), "[Janela]\r\nx=7\r\ny=8\r\n");
}

TEST(Shutdown, UnwritableSettingsAbandonTheClose) {
    FormFixture fx;
    fx.start(library());
    // Created after `start`, so that only the write on closing meets it.
    std::filesystem::create_directory(fx.ini());  // a directory where the file should be
    bool closes = true;
    bool ok = fx.run([&] { closes = fx.f().FormCloseQuery(); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(fx.ui.errors[0], "Unable to write to " + fx.ini() + ".");
}

TEST(Shutdown, FailedSaveInSairDoesNotTerminate) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s");
    fx.ui.type(Memo::Codigo, "x");
    std::filesystem::remove(fx.db());
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);  // a new, empty file without the table
    sqlite3_close(db);
    fx.run([&] { fx.f().Sair1Click(); });
    // The error has to end the command before it terminates, or the typed text would be lost with
    // the program.
    EXPECT_FALSE(fx.ui.terminated);
    EXPECT_EQ(fx.ui.errors.size(), 1u);
}

TEST(About, TextCountsTheSnippets) {
    FormFixture fx;
    fx.start(std::vector<Row>{});
    fx.run([&] { fx.f().Sobre1Click(); });
    ASSERT_EQ(fx.ui.messages.size(), 1u);
    const std::string& t = fx.ui.messages[0];
    // 25 characters: 1 + 12 + 2 + 9 + 1, with carriage returns alone as line breaks.
    EXPECT_EQ(t.substr(0, 25), "\rKorvana v1.0\r\rby Quenby\r");
    EXPECT_EQ(t.find('\n'), std::string::npos);
    EXPECT_TRUE(t.ends_with("\r\rTotal de snippets cadastrados: 0\r"));

    FormFixture two;
    two.start({category(1, 0, "A"), snippet(1, "a"), snippet(1, "b")});
    // Two snippets and one category give 2: categories are not counted.
    EXPECT_TRUE(two.f().SobreTexto().ends_with("cadastrados: 2\r"));
}

TEST(Presentation, DialogsApplyOnlyWhatWasChosen) {
    FormFixture fx;
    fx.start(library());
    const int before = fx.ui.appearanceApplied;
    const FontSpec loaded = fx.ui.appliedFont;
    // No answer is queued in `fontAnswers`, which the fake dialog takes as a cancel.
    fx.run([&] { fx.f().BitBtn1Click(); });  // cancelled
    EXPECT_EQ(fx.ui.appliedFont, loaded);
    fx.ui.fontChoice.name = "DejaVu Sans Mono";
    fx.ui.fontChoice.underline = true;
    fx.ui.fontAnswers = {true};
    fx.run([&] { fx.f().BitBtn1Click(); });
    EXPECT_EQ(fx.ui.appliedFont.name, "DejaVu Sans Mono");
    EXPECT_TRUE(fx.ui.appliedFont.underline);
    fx.ui.colorChoice = 0x123456;
    fx.ui.colorAnswers = {true};
    fx.run([&] { fx.f().BitBtn2Click(); });
    EXPECT_EQ(fx.ui.appliedBackground, 0x123456);
    // `before` was taken ahead of the cancelled dialog, so the 3 covers all three commands.
    EXPECT_EQ(fx.ui.appearanceApplied, before + 3);
}

TEST(Presentation, WordWrapKeepsTheChangeFlag) {
    FormFixture fx;
    fx.start(library());
    fx.editMode(true);
    fx.click("s");
    // Toggled once with the flag clear and once with it set, since wrapping must neither raise nor
    // drop it.
    fx.ui.toggle(CheckBox::WordWrap);
    EXPECT_TRUE(fx.ui.wordWrap);
    EXPECT_FALSE(fx.f().Alterado);
    fx.ui.type(Memo::Codigo, "changed");
    fx.ui.toggle(CheckBox::WordWrap);
    EXPECT_FALSE(fx.ui.wordWrap);
    EXPECT_TRUE(fx.f().Alterado);
}

TEST(Presentation, CopyBeepsOnEmptyCode) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "s", "line1\nline2"), snippet(1, "empty")});
    fx.ui.clipboard = "before";
    fx.run([&] { fx.f().CopiarClick(); });  // a category is shown
    EXPECT_EQ(fx.ui.beeps, 1);
    fx.click("empty");
    fx.run([&] { fx.f().CopiarClick(); });
    EXPECT_EQ(fx.ui.beeps, 2);
    // Neither refused copy may touch the clipboard.
    EXPECT_EQ(fx.ui.clipboard, "before");
    fx.click("s");
    fx.run([&] { fx.f().CopiarClick(); });
    // The stored bare line feed reaches the clipboard as CRLF.
    EXPECT_EQ(fx.ui.clipboard, "line1\r\nline2");
}
