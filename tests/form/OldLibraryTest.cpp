// What start-up and refresh say about a "banco.db" that is not a library the
// program can use: an old Paradox table, or a missing file. The window opens
// either way, with an empty tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/ParadoxFile.h"

namespace korvana::testing {
namespace {

TEST(OldLibrary, AParadoxTableAtStartUpAndRefreshNamesTheCommandThatConvertsIt) {
    FormFixture fx;
    const std::string paradox = paradoxFile({.recordCount = 2, .fileSize = 0x0800 + 2048});
    writeBytes(fx.db(), paradox);
    const std::string expected =
        "O arquivo \"" + fx.db() +
        "\" é uma tabela Paradox, o formato antigo da biblioteca, e precisa ser convertido. Rode o comando "
        "\"korvana-db convert-paradox banco.db\" na pasta \"" +
        fx.dir.path().string() + "\" e depois atualize a árvore.";

    fx.start(nullptr);
    EXPECT_EQ(fx.ui.errors, std::vector<std::string>{expected});  // instead of "file is not a database."
    EXPECT_EQ(fx.dump(), "");
    EXPECT_FALSE(fx.f().Table1.active());

    EXPECT_FALSE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_EQ(fx.ui.errors, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(bytesOf(fx.db()), paradox);

    // Once converted, the refresh builds the tree.
    std::filesystem::remove(fx.db());
    writeTable(fx.db(), {category(1, 0, "A"), snippet(1, "s")});
    ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); }));
    EXPECT_EQ(fx.dump(), "A(s)");
}

TEST(OldLibrary, AMissingFileIsNamedInFullBeforeTheStoresMessage) {
    FormFixture fx;
    fx.start(nullptr);
    // The error display's full stop goes after the store's message, as before.
    EXPECT_EQ(fx.ui.errors, std::vector<std::string>{
                                "A biblioteca \"" + fx.db() +
                                "\" não existe. Para começar uma biblioteca vazia, rode o comando \"korvana-db new "
                                "banco.db\" na pasta \"" +
                                fx.dir.path().string() + "\".\n\nunable to open database file."});
    EXPECT_FALSE(std::filesystem::exists(fx.db()));
}

}  // namespace
}  // namespace korvana::testing
