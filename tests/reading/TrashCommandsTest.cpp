// korvana-db's trash, untrash, versions and show --version, over a library
// the window removed from and saved into; and the readers, exports and
// backups around the trash.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/Sql.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

std::vector<Row> library() {
    return {category(1, 0, "Scripts"), snippet(1, "backup", "tar\r\nczf", "n"),
            category(2, 1, "Bash"),    snippet(2, "loop", "for"),
            category(3, 0, "Outros"),  snippet(3, "hello", "print(1)")};
}

// The window removes Bash and saves hello twice.
struct Library {
    FormFixture fx;
    std::string path;
    Library() {
        fx.start(library());
        path = fx.db();
        fx.editMode(true);
        fx.click("hello");
        fx.ui.type(Memo::Codigo, "print(2)");
        fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
        fx.ui.type(Memo::Codigo, "print(3)");
        fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
        fx.click("Bash");
        fx.ui.confirmAnswers = {true};
        fx.run([&] { fx.f().ApagarClick(); });
        fx.form.reset();
    }
};

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

TEST(TrashCommands, ListsTheTrashAndPutsAnEntryBack) {
    Library l;
    CommandResult r = korvanaDb({"trash", l.path});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> f = fields(r.out.substr(0, r.out.find('\n')));
    ASSERT_EQ(f.size(), 5u) << r.out;
    EXPECT_EQ(f[2], "categoria \"Bash\"");
    EXPECT_EQ(f[3], "Scripts");
    EXPECT_EQ(f[4], "1 snippet");

    const std::string before = bytesOf(l.path);
    r = korvanaDb({"untrash", "7", l.path});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Não há item 7 na lixeira"), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(l.path), before);

    r = korvanaDb({"untrash", f[0], l.path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Recolocado: \"Bash\", 2 registros a partir do registro 5.\n");
    r = korvanaDb({"list", l.path});
    EXPECT_EQ(r.out, "Outros/hello\t4\nScripts/backup\t2\nScripts/Bash/loop\t6\n");
    EXPECT_EQ(korvanaDb({"trash", l.path}).out, "A lixeira de \"" + l.path + "\" está vazia.\n");
    EXPECT_EQ(korvanaDb({"untrash", "x", l.path}).code, 2);
}

TEST(TrashCommands, VersionsAndShowVersion) {
    Library l;
    CommandResult r = korvanaDb({"versions", "Outros/hello", l.path});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> newest = fields(r.out.substr(0, r.out.find('\n')));
    ASSERT_EQ(newest.size(), 4u);
    EXPECT_EQ(newest[2], "texto");
    EXPECT_EQ(newest[3], "print(2)");
    EXPECT_EQ(korvanaDb({"versions", "--record", "4", l.path}).out, r.out);
    r = korvanaDb({"show", "--version", newest[0], l.path});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "print(2)");
    EXPECT_EQ(korvanaDb({"show", "--version", "99", l.path}).code, 1);
    EXPECT_EQ(korvanaDb({"show", "--version", "0", l.path}).code, 2);
    r = korvanaDb({"versions", "Scripts/backup", l.path});
    EXPECT_EQ(r.out, "O registro 2 não tem versões anteriores.\n");
}

// check, list, find and the exports read "snippets" only; a backup copies
// the whole file, the trash with it.
TEST(TrashCommands, ReadersNeverShowTheTrashAndBackupsCarryIt) {
    Library l;
    CommandResult r = korvanaDb({"check", l.path});
    EXPECT_NE(r.out.find("4 registros, 2 categorias e 2 snippets"), std::string::npos) << r.out;
    EXPECT_EQ(korvanaDb({"find", "loop", l.path}).code, 1);
    const std::string json = l.fx.dir.file("out.json");
    ASSERT_EQ(korvanaDb({"export-json", l.path, json}).code, 0);
    EXPECT_EQ(bytesOf(json).find("loop"), std::string::npos);
    const std::string copy = l.fx.dir.file("copia.db");
    ASSERT_EQ(korvanaDb({"backup", l.path, copy}).code, 0);
    r = korvanaDb({"trash", copy});
    EXPECT_NE(r.out.find("categoria \"Bash\""), std::string::npos) << r.out << r.err;
}

TEST(TrashCommands, AForeignTrashIsReadAsNothingAndNeverWritten) {
    Library l;
    exec(l.path, "DROP TABLE korvana_trash_rows; CREATE TABLE korvana_trash_rows (x)");
    const std::string before = bytesOf(l.path);
    CommandResult r = korvanaDb({"trash", l.path});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("korvana_trash_rows"), std::string::npos) << r.err;
    // A read is refused as a read: the trash cannot be read, the library can.
    EXPECT_NE(r.err.find("não pode ser lida"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Nada foi gravado"), std::string::npos) << r.err;
    EXPECT_EQ(korvanaDb({"list", l.path}).code, 0);
    r = korvanaDb({"untrash", "1", l.path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(bytesOf(l.path), before);
}

}  // namespace
}  // namespace korvana::testing
