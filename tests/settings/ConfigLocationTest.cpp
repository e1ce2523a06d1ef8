/*
 * Checks where config.ini is kept and that a form can save to and load from that place. The choice
 * itself is tested with plain values for the folder, its writability and the environment, so the
 * cases can name folders the machine lacks. The folder probe and the environment reader are then
 * run against real folders and the real process. The last two tests drive whole forms: FormCreate
 * reads the settings and FormCloseQuery writes them, with the platform linked to its form through
 * ui.form before the first command.
 */
#include "settings/ConfigLocation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "form/Form.h"
#include "support/FakePlatform.h"
#include "support/Files.h"
#include "support/TestTable.h"

namespace korvana {
namespace {

namespace fs = std::filesystem;
using korvana::testing::TempDir;

struct LocationCase {
    const char* what;
    const char* exeDir;
    // Handed in rather than probed, so a case can give /usr/bin either answer whoever runs the
    // test.
    bool writable;
    const char* xdg;
    const char* home;
    const char* installedBinDir;
    const char* expected;
};

TEST(ConfigLocation, ChoosesBesideTheExecutableOnlyWhenItCanWriteThere) {
    // A writable folder wins unless it is the installed one: /usr/bin as root is writable, yet the
    // answer is under /root/.config. The installed folder is recognised by the place it names, so
    // "/usr/bin/" equals "/usr/./bin". With no home to fall back on, the executable's folder is
    // the answer even when it cannot be written.
    const LocationCase cases[] = {
        {"portable copy", "/opt/k", true, "/x", "/home/u", "", "/opt/k/config.ini"},
        {"build folder of an installed program", "/src/build", true, "", "/home/u", "/usr/bin",
         "/src/build/config.ini"},
        {"read-only folder, XDG set", "/usr/bin", false, "/x/cfg", "/home/u", "", "/x/cfg/korvana/config.ini"},
        {"read-only folder, XDG unset", "/usr/bin", false, "", "/home/u", "", "/home/u/.config/korvana/config.ini"},
        {"relative XDG is ignored", "/usr/bin", false, "cfg", "/home/u", "", "/home/u/.config/korvana/config.ini"},
        {"installed and writable (root)", "/usr/bin", true, "", "/root", "/usr/bin",
         "/root/.config/korvana/config.ini"},
        {"installed, folder spelt differently", "/usr/bin/", true, "", "/root", "/usr/./bin",
         "/root/.config/korvana/config.ini"},
        {"no home at all", "/usr/bin", false, "", "", "", "/usr/bin/config.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chooseConfigPath(c.exeDir, c.writable, ConfigEnvironment{c.xdg, c.home}, c.installedBinDir),
                  c.expected);
    }
}

TEST(ConfigLocation, WritableFolder) {
    TempDir dir;
    EXPECT_TRUE(folderIsWritable(dir.path().string()));
    EXPECT_FALSE(folderIsWritable(dir.file("missing")));
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_FALSE(folderIsWritable(dir.file("plain")));
    EXPECT_FALSE(folderIsWritable(""));
    // Root ignores permission bits, so the check below would fail for it. The skip leaves the test
    // at once, which is why this check comes last.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(dir.file("ro"));
    fs::permissions(dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(folderIsWritable(dir.file("ro")));
}

TEST(ConfigLocation, ProcessEnvironmentIsRead) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set, so an unset one is removed again rather
    // than left empty.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/some/where", 1);
    EXPECT_EQ(configEnvironmentOfProcess().xdgConfigHome, "/some/where");
    // A folder that does not exist cannot be written, so the choice moves on to the XDG folder.
    EXPECT_EQ(configPathForExecutableIn("/no/such/folder"), "/some/where/korvana/config.ini");
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(configEnvironmentOfProcess().home.empty());
}

// The user's configuration folder does not exist before the first close: the
// close makes it, and the next start reads the settings back.
TEST(ConfigLocation, FirstCloseCreatesTheFolderAndTheNextStartReadsIt) {
    TempDir dir;
    const std::string ini = dir.file("xdg/korvana/config.ini");
    testing::writeTable(dir.file("banco.db"), {testing::category(1, 0, "A")});
    {
        // The first form and its platform are gone before the second pair is made, so only the
        // file can carry the settings over.
        testing::FakePlatform ui;
        TForm1 form(ui, ini);
        ui.form = &form;
        form.Table1.setPath(dir.file("banco.db"));
        ASSERT_TRUE(form.dispatch([&] { form.FormCreate(); }));
        ui.setChecked(CheckBox::WordWrap, true);
        form.FontDialog1Font.size = 14;
        bool closes = false;
        ASSERT_TRUE(form.dispatch([&] { closes = form.FormCloseQuery(); }));
        EXPECT_TRUE(closes);
        EXPECT_TRUE(ui.errors.empty());
    }
    ASSERT_TRUE(fs::is_regular_file(ini));
    // The bytes are compared raw, so the CRLF line ending is part of what is checked.
    EXPECT_NE(testing::bytesOf(ini).find("Tamanho=14\r\n"), std::string::npos);
    testing::FakePlatform ui;
    TForm1 form(ui, ini);
    ui.form = &form;
    form.Table1.setPath(dir.file("banco.db"));
    ASSERT_TRUE(form.dispatch([&] { form.FormCreate(); }));
    EXPECT_TRUE(ui.checked[0]);
    EXPECT_EQ(form.FontDialog1Font.size, 14);
}

TEST(ConfigLocation, FolderThatCannotBeMadeReportsTheWrite) {
    TempDir dir;
    // A plain file stands where a folder is needed. Creating the folder then fails even for root,
    // which read-only permissions would not ensure.
    std::ofstream(dir.file("blocker")) << "x";
    const std::string ini = dir.file("blocker/korvana/config.ini");
    testing::writeTable(dir.file("banco.db"), {testing::category(1, 0, "A")});
    testing::FakePlatform ui;
    TForm1 form(ui, ini);
    ui.form = &form;
    form.Table1.setPath(dir.file("banco.db"));
    ASSERT_TRUE(form.dispatch([&] { form.FormCreate(); }));
    EXPECT_FALSE(form.dispatch([&] { form.FormCloseQuery(); }));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Unable to write to " + ini + ".");
    EXPECT_EQ(testing::bytesOf(dir.file("blocker")), "x");
}

}  // namespace
}  // namespace korvana
