// A settings file whose reading stopped at a bad value is repaired by the next
// close; one that start-up never reached is left alone.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "settings/IniFile.h"
#include "support/Files.h"
#include "support/FormFixture.h"

namespace korvana::testing {
namespace {

std::vector<Row> library() { return {category(1, 0, "A"), snippet(1, "s", "code")}; }

// The fourteen keys, each present with a value of its kind.
void expectEveryKey(const std::string& path) {
    IniFile ini(path);
    const char* missing = "<missing>";
    for (const char* key : {"WordWrap", "Modo de edição", "Realce de sintaxe"})
        EXPECT_NE(ini.readString("Config", key, missing), missing) << key;
    EXPECT_NE(ini.readString("Fonte", "Nome", missing), missing);
    for (const char* key : {"Bold", "Italic"}) EXPECT_NE(ini.readString("Fonte", key, missing), missing) << key;
    std::int32_t value = 0;
    for (const char* key : {"Tamanho", "Cor", "Cor fundo"})
        EXPECT_TRUE(tryStrToInt(ini.readString("Fonte", key, missing), value)) << key;
    for (const char* key : {"x", "y", "w", "h"})
        EXPECT_TRUE(tryStrToInt(ini.readString("Janela", key, missing), value)) << key;
    EXPECT_NE(ini.readString("Janela", "max", missing), missing);
}

TEST(SettingsRepair, ACloseAfterABadValueWritesEveryKey) {
    // Read before the bad key: word wrap and the face; an unknown section is
    // the user's own and stays.
    const std::string before = "[Config]\r\nWordWrap=1\r\n[Fonte]\r\nNome=Liberation Mono\r\n";
    const std::string after = "[Outro]\r\nchave=valor\r\n";
    for (const std::string bad :
         {"[Fonte]\r\nTamanho=abc\r\n", "[Fonte]\r\nCor=\r\n", "[Fonte]\r\nCor fundo=$\r\n",
          "[Janela]\r\nw=99999999999\r\n", "[Janela]\r\nh=1.5\r\n", "[Janela]\r\nx=-\r\n", "[Janela]\r\ny=0x\r\n"}) {
        SCOPED_TRACE(bad);
        FormFixture fx;
        writeBytes(fx.ini(), before + bad + after);
        fx.start(library());
        ASSERT_EQ(fx.ui.errors.size(), 1u);
        bool closes = false;
        ASSERT_TRUE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
        EXPECT_TRUE(closes);
        expectEveryKey(fx.ini());
        IniFile ini(fx.ini());
        EXPECT_EQ(ini.readString("Outro", "chave", ""), "valor");

        // The next start reads the repaired file without a word and keeps
        // what was read before the bad value.
        FormFixture again;
        writeBytes(again.ini(), bytesOf(fx.ini()));
        again.start(library());
        EXPECT_TRUE(again.ui.errors.empty());
        EXPECT_TRUE(again.ui.checked[0]);
        EXPECT_EQ(again.f().FontDialog1Font.name, "Liberation Mono");
        EXPECT_EQ(again.ui.appearanceApplied, 1);
    }
}

TEST(SettingsRepair, ACloseAfterAStartUpThatNeverReachedTheSettingsLeavesThemAlone) {
    const std::string file = "[Fonte]\r\nTamanho=abc\r\n[Janela]\r\nx=5\r\n";
    enum class Library { Missing, WithoutTheTable, WithAnUnreadableIdentifier };
    for (Library kind : {Library::Missing, Library::WithoutTheTable, Library::WithAnUnreadableIdentifier}) {
        SCOPED_TRACE(static_cast<int>(kind));
        FormFixture fx;
        writeBytes(fx.ini(), file);
        if (kind != Library::Missing) {
            if (kind == Library::WithAnUnreadableIdentifier) writeTable(fx.db(), library());
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(fx.db().c_str(), &db), SQLITE_OK);
            if (kind == Library::WithAnUnreadableIdentifier) {  // the rebuild stops at it
                ASSERT_EQ(sqlite3_exec(db, "UPDATE snippets SET ID = 'um' WHERE rid = 1", nullptr, nullptr, nullptr),
                          SQLITE_OK);
            }
            sqlite3_close(db);
        }
        fx.start(nullptr);
        ASSERT_FALSE(fx.ui.errors.empty());
        EXPECT_EQ(fx.ui.errors[0].find("'abc'"), std::string::npos) << "the settings were read";
        bool closes = false;
        ASSERT_TRUE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
        EXPECT_TRUE(closes);
        EXPECT_EQ(bytesOf(fx.ini()), file);
    }
}

}  // namespace
}  // namespace korvana::testing
