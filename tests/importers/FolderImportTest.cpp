// A folder of files: sub-folders, Markdown with fenced code, encodings, and
// what is left out (binary files, hidden files, links to folders).
#include <unistd.h>

#include "importers/Import.h"
#include "importers/ImportersSupport.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

TEST(FolderImport, SubFoldersAreCategoriesAndMarkdownKeepsItsCodeApart) {
    Workbench w;
    w.source("notas/shell/backup.sh", "tar czf backup.tgz .\n");
    // The two blocks use different fences, backquotes and tildes. Both go into one snippet, in
    // order and with a blank line between them, while the prose goes to its notes.
    w.source("notas/git.md",
             "# Desfazer\n\nMantém as alterações:\n\n```sh\ngit reset --soft HEAD~1\n```\n\nOu:\n\n~~~\ngit "
             "restore .\n~~~\n");
    w.source("notas/win.txt", std::string("linha\r\nsegunda\r\n"));
    // The literal is split after \xFE because the letter a is a hex digit and would be read as
    // part of that escape. The length of 6 is needed for the zero bytes: two of byte order mark,
    // then two for each letter.
    w.source("notas/utf16.txt", std::string("\xFF\xFE"
                                            "a\0\xE7\0",
                                            6));  // "aç"
    // A lone E9 is not valid UTF-8, so the file is read as Windows-1252 and comes out as the two
    // bytes C3 A9.
    w.source("notas/latin.txt", "caf\xE9");       // Windows-1252
    w.source("notas/vazia/.keep", "");
    const CommandResult r = korvanaDb({"import", w.sourceFolder() + "/notas", w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: Pasta (folder)"), std::string::npos) << r.out;
    // The five are backup.sh, git.md, win.txt, utf16.txt and latin.txt; .keep is hidden and adds
    // none.
    EXPECT_NE(r.out.find("2 categorias e 5 snippets"), std::string::npos) << r.out;
    const std::string top = todaysCategory("Pasta");
    // The Markdown file loses its extension in the snippet's name, and the other files keep
    // theirs.
    EXPECT_EQ(listed(w.library, top),
              (std::vector<std::string>{"git", "latin.txt", "utf16.txt", "win.txt", "shell/backup.sh"}));
    EXPECT_EQ(shown(w.library, top + "/git"), "git reset --soft HEAD~1\r\n\r\ngit restore .");
    EXPECT_EQ(shown(w.library, top + "/git", true), "# Desfazer\r\n\r\nMantém as alterações:\r\n\r\n\r\nOu:");
    EXPECT_EQ(shown(w.library, top + "/win.txt"), "linha\r\nsegunda\r\n");
    EXPECT_EQ(shown(w.library, top + "/utf16.txt"), "a\xC3\xA7");
    EXPECT_EQ(shown(w.library, top + "/latin.txt"), "caf\xC3\xA9");
    // The file has a bare line feed and the snippet gets CRLF, while win.txt above, already in
    // CRLF, is not doubled.
    EXPECT_EQ(shown(w.library, top + "/shell/backup.sh"), "tar czf backup.tgz .\r\n");
}

TEST(FolderImport, EverythingLeftOutIsReportedByPath) {
    Workbench w;
    w.source("f/ok.txt", "ok");
    // The zero bytes in the header make the explicit length of 16 necessary.
    w.source("f/imagem.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    w.source("f/.git/config", "[core]");
    // The target is relative to the link's own folder, so it leads to the parent of f, which holds
    // f again. Following it would never end.
    ASSERT_EQ(::symlink("..", (w.dir.path() / "origem/f/laco").c_str()), 0);  // a loop through a link
    ASSERT_EQ(::symlink("nada", (w.dir.path() / "origem/f/quebrado").c_str()), 0);
    const CommandResult r = korvanaDb({"import", "--from", "folder", w.sourceFolder() + "/f", w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    // Paths are relative to the imported folder. The hidden .git is reported as a whole.
    for (const char* line :
         {"  .git: arquivo ou pasta oculta; não importado", "  imagem.png: arquivo binário; não importado",
          "  laco: link simbólico para uma pasta; não seguido", "  quebrado: link simbólico quebrado; não importado"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(listed(w.library, todaysCategory("Pasta")), (std::vector<std::string>{"ok.txt"}));
}

TEST(FolderImport, AFileOverTheTextLimitIsLeftOutAndReported) {
    Workbench w;
    w.source("g/grande.txt", std::string(2000, 'x'));
    w.source("g/pequeno.txt", "y");
    importers::Limits limits;
    // The limit is lowered so that a file of 2000 bytes is enough to pass it.
    limits.textBytes = 1000;
    const importers::Prepared p = importers::prepare(w.sourceFolder() + "/g", importers::Format::Folder, limits);
    // The preparation alone is tested: it yields a plan and takes no library. The large file costs
    // only itself, and the small one is still planned.
    EXPECT_EQ(p.plan.snippets(), 1);
    ASSERT_EQ(p.plan.notes().size(), 1u);
    EXPECT_EQ(p.plan.notes()[0].where, "grande.txt");
    EXPECT_EQ(p.plan.notes()[0].why, "arquivo com mais de 1000 bytes; não importado");
}

}  // namespace
}  // namespace korvana::testing
