// The installed program started outside its library folder: the missing
// library's error also says where the launcher's library is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "settings/LauncherLibrary.h"
#include "support/FormFixture.h"

using namespace korvana;
using namespace korvana::testing;

namespace fs = std::filesystem;

namespace {

// A form over dir/banco.db whose launcher keeps its library in `launcher`.
struct LauncherFixture {
    TempDir dir;
    FakePlatform ui;
    // Members are destroyed in reverse order, so the form goes before the platform it was built on
    // and the directory its files live in.
    std::unique_ptr<TForm1> form;

    std::string db() const { return dir.file("banco.db"); }
    std::string launcher() const { return dir.file("Korvana"); }

    // May be called more than once. Each call builds a new form on the same ui, so errors from
    // earlier starts stay in ui.errors and the tests count them cumulatively. The table path and
    // launcher folder must be set before FormCreate, which opens the table.
    void start(const std::string& launcherFolder) {
        form = std::make_unique<TForm1>(ui, dir.file("config.ini"));
        ui.form = form.get();
        form->Table1.setPath(db());
        form->setLauncherLibrary(launcherFolder);
        form->dispatch([&] { form->FormCreate(); });
    }
};

// The tests compare this wording whole, so a change to the program's message has to be made here
// as well.
std::string hintFor(const std::string& library) {
    return "A sua biblioteca do Korvana está em \"" + library +
           "\". Para abri-la, rode o comando \"korvana-start\" ou abra o Korvana pelo menu de aplicativos.";
}

}  // namespace

TEST(LauncherLibrary, FolderFollowsTheLaunchersRule) {
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::string variable, home, folder;
    };
    // The variable wins over the home folder, which otherwise gets /Korvana appended, and with
    // neither the result is empty. A relative value is resolved against the current directory and
    // normalised: mine/../snippets becomes snippets under cwd.
    for (const Case& c : std::vector<Case>{
             {"", "/home/ana", "/home/ana/Korvana"},
             {"/srv/snippets", "/home/ana", "/srv/snippets"},
             {"/srv/snippets", "", "/srv/snippets"},
             {"", "", ""},
             {"mine/../snippets", "/home/ana", (fs::path(cwd) / "snippets").string()},
         })
        EXPECT_EQ(launcherLibraryFolder(c.variable, c.home), c.folder) << c.variable << " " << c.home;
}

TEST(LauncherLibrary, OnlyTheInstalledProgramLooksForIt) {
    EXPECT_EQ(launcherLibraryForProgramIn("/opt/portable", "/usr/bin"), "");
    EXPECT_EQ(launcherLibraryForProgramIn("/usr/bin", ""), "");
    // The expected value is computed rather than written out, because it depends on the
    // environment the tests run in.
    EXPECT_EQ(launcherLibraryForProgramIn("/usr/bin", "/usr/bin"), launcherLibraryFolderOfProcess());
}

TEST(LauncherLibrary, MissingLibraryNamesTheLaunchersLibraryAfterTheTablesError) {
    LauncherFixture fx;
    fx.start("");  // not installed: the table's error alone
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    // Kept so that the second start can be checked as exactly this text plus the hint.
    const std::string plain = fx.ui.errors[0];
    ASSERT_NE(plain.find("não existe"), std::string::npos) << plain;

    fs::create_directory(fx.launcher());
    writeTable(fx.launcher() + "/banco.db", {category(1, 0, "A")});
    fx.start(fx.launcher());
    // Same box, the table's error whole with its full stop, then the library.
    ASSERT_EQ(fx.ui.errors.size(), 2u);
    EXPECT_EQ(fx.ui.errors[1], plain + "\n\n" + hintFor(fx.launcher() + "/banco.db"));
    EXPECT_TRUE(fx.form->Lista.root()->children.empty());
    EXPECT_FALSE(fs::exists(fx.db())) << "nothing is created in the wrong folder";

    // The refresh says it again, and builds the tree once the file is there.
    EXPECT_FALSE(fx.form->dispatch([&] { fx.form->SpeedButton1Click(); }));
    ASSERT_EQ(fx.ui.errors.size(), 3u);
    EXPECT_EQ(fx.ui.errors[2], fx.ui.errors[1]);
    // The file now appears where the form looks for it, so the same refresh succeeds without a
    // restart and adds no fourth error.
    writeTable(fx.db(), {category(1, 0, "B")});
    EXPECT_TRUE(fx.form->dispatch([&] { fx.form->SpeedButton1Click(); }));
    EXPECT_EQ(fx.ui.errors.size(), 3u);
    EXPECT_EQ(fx.form->Lista.root()->children.front()->text, "B");
}

TEST(LauncherLibrary, NoHintWithoutALibraryThereOrForAnotherProblem) {
    struct Case {
        const char* what;
        bool launcherHoldsLibrary;
        bool launcherLibraryIsAFolder;
        bool localIsAFolder;
    };
    // The hint needs a real library file at the launcher's and nothing at all at the local path.
    // The first two cases break the first condition; the third has a good launcher library, but a
    // folder occupies the local path, so the error is not about a missing file.
    for (const Case& c :
         {Case{"empty launcher folder", false, false, false}, Case{"a folder named banco.db there", false, true, false},
          Case{"the local file is there but not a library", true, false, true}}) {
        LauncherFixture fx;
        fs::create_directory(fx.launcher());
        if (c.launcherHoldsLibrary) writeTable(fx.launcher() + "/banco.db", {category(1, 0, "A")});
        if (c.launcherLibraryIsAFolder) fs::create_directory(fx.launcher() + "/banco.db");
        if (c.localIsAFolder) fs::create_directory(fx.db());
        fx.start(fx.launcher());
        ASSERT_EQ(fx.ui.errors.size(), 1u) << c.what;
        EXPECT_EQ(fx.ui.errors[0].find("korvana-start"), std::string::npos) << c.what << ": " << fx.ui.errors[0];
    }
    // The launcher's folder is the one the program was started in: nothing to point to.
    LauncherFixture same;
    // Both paths name the same absent banco.db, so the hint would send the user back to the file
    // that was just reported missing.
    same.start(same.dir.path().string());
    ASSERT_EQ(same.ui.errors.size(), 1u);
    EXPECT_EQ(same.ui.errors[0].find("korvana-start"), std::string::npos);
}
