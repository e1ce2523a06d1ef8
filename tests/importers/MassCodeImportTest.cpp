// massCode's db.json and massCode.db, and SnippetsLab's export: folders by
// parent, several fragments, a deleted snippet, tags and favourites.
#include <sqlite3.h>

#include "importers/ImportersSupport.h"

namespace korvana::testing {
namespace {

// The four snippets each reach a different case that expectMassCodeTree checks: two fragments with
// tag, favourite and description; a folder nested through parentId with a null description; a
// deleted snippet; and a null folderId. The SQLite and vault tests build the same content by other
// means, so a name or text changed here has to change there and in the expectations too.
const char* const kDbJson = R"J({
  "folders": [
    {"id": "f1", "name": "Shell", "defaultLanguage": "sh", "parentId": null, "isOpen": true, "isSystem": false,
     "createdAt": 1700000000000, "updatedAt": 1700000000000, "index": 0},
    {"id": "f2", "name": "Git", "defaultLanguage": "sh", "parentId": "f1", "isOpen": false, "isSystem": false,
     "createdAt": 1700000000000, "updatedAt": 1700000000000, "index": 0}
  ],
  "snippets": [
    {"id": "s1", "name": "Servidor", "content": [
        {"label": "nginx.conf", "language": "nginx", "value": "server {\n  listen 80;\n}"},
        {"label": "start.sh", "language": "sh", "value": "nginx -s reload"}],
     "description": "Proxy local", "folderId": "f1", "tagsIds": ["t1"], "isFavorites": true, "isDeleted": false,
     "createdAt": 1700000000000, "updatedAt": 1700000000000},
    {"id": "s2", "name": "Desfazer commit", "content": [{"label": "Fragment 1", "language": "sh",
        "value": "git reset --soft HEAD~1"}], "description": null, "folderId": "f2", "tagsIds": [],
     "isFavorites": false, "isDeleted": false, "createdAt": 1, "updatedAt": 1},
    {"id": "s3", "name": "Velho", "content": [{"label": "a", "language": "sh", "value": "rm -rf /tmp/x"}],
     "description": "", "folderId": "f1", "tagsIds": [], "isFavorites": false, "isDeleted": true,
     "createdAt": 1, "updatedAt": 1},
    {"id": "s4", "name": "Solto", "content": [{"label": "b", "language": "plain_text", "value": "texto"}],
     "description": "", "folderId": null, "tagsIds": [], "isFavorites": false, "isDeleted": false,
     "createdAt": 1, "updatedAt": 1}
  ],
  "tags": [{"id": "t1", "name": "web", "createdAt": 1, "updatedAt": 1}]
})J";

// Holds the one result that the db.json, SQLite and vault sources must all give. Call it after a
// successful import into a fresh Workbench: the top category is looked up as today's first import,
// so an earlier massCode import into the same library would be read instead.
void expectMassCodeTree(const std::string& library) {
    const std::string top = todaysCategory("massCode");
    // The whole list is compared, so order counts and the absence of "Velho" proves the deleted
    // snippet stayed out. A snippet with one fragment keeps its bare name, while one with two
    // becomes an entry per fragment, as "Servidor" plus "start.sh" gives "Servidor — start.sh".
    EXPECT_EQ(listed(library, top),
              (std::vector<std::string>{"Inbox/Solto", "Shell/Servidor — nginx.conf", "Shell/Servidor — start.sh",
                                        "Shell/Git/Desfazer commit"}));
    // The sources separate these lines with a lone line feed; what comes back has carriage return
    // and line feed, so the import is expected to convert line ends.
    EXPECT_EQ(shown(library, top + "/Shell/Servidor — nginx.conf"), "server {\r\n  listen 80;\r\n}");
    // Fixes the order of the notes: description, tags by name rather than by id, favourite,
    // language. They are joined by line breaks, with none at the end.
    EXPECT_EQ(shown(library, top + "/Shell/Servidor — nginx.conf", true),
              "Proxy local\r\nEtiquetas: web\r\nFavorito: sim\r\nLinguagem: nginx");
    EXPECT_EQ(shown(library, top + "/Shell/Servidor — start.sh"), "nginx -s reload");
    EXPECT_EQ(shown(library, top + "/Shell/Git/Desfazer commit"), "git reset --soft HEAD~1");
    // With a null description, no tags and no favourite mark, those lines are left out rather than
    // written empty, so the language line stands alone.
    EXPECT_EQ(shown(library, top + "/Shell/Git/Desfazer commit", true), "Linguagem: sh");
    // The language of this snippet is plain_text, which yields no language line; with an empty
    // description as well, the notes are an empty string.
    EXPECT_EQ(shown(library, top + "/Inbox/Solto", true), "");
}

TEST(MassCodeImport, DbJsonWithFragmentsADeletedSnippetAndTheInbox) {
    Workbench w;
    // No --from is given, so the format has to be recognised from the source itself. The call to
    // source() writes the file and returns its path.
    const CommandResult r = korvanaDb({"import", w.source("db.json", kDbJson), w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: massCode (masscode)"), std::string::npos) << r.out;
    // The two leading spaces and the closing newline pin the full report line. The path starts at
    // the source's own folder, without the new top category.
    EXPECT_NE(r.out.find("  Shell/Velho: marcado como apagado (na lixeira); não importado\n"), std::string::npos)
        << r.out;
    expectMassCodeTree(w.library);
}

TEST(MassCodeImport, TheSqliteLibraryOfVersionFourMapsTheSame) {
    Workbench w;
    // The database does not exist yet; sqlite3_open creates it, and the statements below fill it.
    const std::string file = w.dir.file("massCode.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // SQL string literals have no backslash escapes, so char(10) supplies the line feeds that the
    // JSON writes as \n. Ids are integers here instead of strings, fragments sit in their own
    // table by snippetId, and tags are tied to snippets through snippet_tags.
    const char* sql = R"(
        CREATE TABLE folders (id INTEGER PRIMARY KEY, name TEXT, defaultLanguage TEXT, parentId INTEGER, isOpen INTEGER,
                              orderIndex INTEGER, icon TEXT, createdAt INTEGER, updatedAt INTEGER);
        CREATE TABLE snippets (id INTEGER PRIMARY KEY, name TEXT, description TEXT, folderId INTEGER, isDeleted INTEGER,
                               isFavorites INTEGER, createdAt INTEGER, updatedAt INTEGER);
        CREATE TABLE snippet_contents (id INTEGER PRIMARY KEY, snippetId INTEGER, label TEXT, value TEXT, language TEXT);
        CREATE TABLE tags (id INTEGER PRIMARY KEY, name TEXT UNIQUE, createdAt INTEGER, updatedAt INTEGER);
        CREATE TABLE snippet_tags (snippetId INTEGER, tagId INTEGER);
        INSERT INTO folders VALUES (1, 'Shell', 'sh', NULL, 1, 0, NULL, 1, 1), (2, 'Git', 'sh', 1, 0, 0, NULL, 1, 1);
        INSERT INTO snippets VALUES (1, 'Servidor', 'Proxy local', 1, 0, 1, 1, 1),
            (2, 'Desfazer commit', NULL, 2, 0, 0, 1, 1), (3, 'Velho', '', 1, 1, 0, 1, 1), (4, 'Solto', '', NULL, 0, 0, 1, 1);
        INSERT INTO snippet_contents VALUES (1, 1, 'nginx.conf', 'server {' || char(10) || '  listen 80;' || char(10) || '}', 'nginx'),
            (2, 1, 'start.sh', 'nginx -s reload', 'sh'), (3, 2, 'Fragment 1', 'git reset --soft HEAD~1', 'sh'),
            (4, 3, 'a', 'rm -rf /tmp/x', 'sh'), (5, 4, 'b', 'texto', 'plain_text');
        INSERT INTO tags VALUES (1, 'web', 1, 1);
        INSERT INTO snippet_tags VALUES (1, 1);
    )";
    // The last argument is null, so no message is handed back by the call itself; on failure the
    // text is fetched from the connection, which must still be open.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closed before the snapshot and the import, so that the bytes compared at the end are those
    // of a finished file that no connection of the test still holds.
    sqlite3_close(db);
    const std::string before = bytesOf(file);
    const CommandResult r = korvanaDb({"import", file, w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Shell/Velho: marcado como apagado"), std::string::npos) << r.out;
    expectMassCodeTree(w.library);
    EXPECT_EQ(bytesOf(file), before);  // only read
}

TEST(SnippetsLabImport, FoldersByChildrenFragmentsWithNotesAndTags) {
    Workbench w;
    // Folders nest through "children" here instead of pointing at a parent, and a snippet names
    // its folder by uuid: "B" lies inside "A", so GET ends up under Python/Web.
    const std::string file = w.source("export.json", R"J({"contents": {
      "folders": [{"uuid": "A", "title": "Python", "children": [{"uuid": "B", "title": "Web", "children": []}]}],
      "tags": [{"uuid": "T", "title": "http"}],
      "snippets": [
        {"uuid": "1", "title": "GET", "folder": "B", "tags": ["T"], "fragments": [
          {"title": "main.py", "content": "import urllib.request", "language": "PythonLexer", "note": "Sem dependências"}]},
        {"uuid": "2", "title": "Par", "folder": "A", "tags": [], "fragments": [
          {"title": "a.py", "content": "a = 1", "language": "PythonLexer", "note": ""},
          {"title": "b.py", "content": "b = 2", "language": "PythonLexer", "note": ""}]}],
      "smartGroups": []}})J");
    const CommandResult r = korvanaDb({"import", file, w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: SnippetsLab"), std::string::npos) << r.out;
    const std::string top = todaysCategory("SnippetsLab");
    // GET has one fragment, so its title main.py does not show in the path; Par has two, so both
    // titles do. Snippets directly in Python come before those of its subfolder Web.
    EXPECT_EQ(listed(w.library, top),
              (std::vector<std::string>{"Python/Par — a.py", "Python/Par — b.py", "Python/Web/GET"}));
    EXPECT_EQ(shown(w.library, top + "/Python/Web/GET"), "import urllib.request");
    // The fragment's note takes the place that the description has in massCode, and the language
    // is kept in the source's own spelling, "PythonLexer".
    EXPECT_EQ(shown(w.library, top + "/Python/Web/GET", true),
              "Sem dependências\r\nEtiquetas: http\r\nLinguagem: PythonLexer");
}

TEST(MassCodeImport, AFolderInALoopOfParentsIsReportedNotWalkedForever) {
    Workbench w;
    // The parent of a is b and the parent of b is a, so neither ever reaches a root. Following
    // parents without noticing a repeat would never end, and the test would hang instead of
    // failing.
    const std::string file = w.source("db.json", R"({"folders": [{"id": "a", "name": "A", "parentId": "b"},
        {"id": "b", "name": "B", "parentId": "a"}], "snippets": [], "tags": []})");
    const CommandResult r = korvanaDb({"import", file, w.library});
    // A loop is not an error of the run: the exit code stays 0 and each folder in the loop gets
    // its own line in the report.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  A: a pasta está num ciclo de pastas-mãe; não importada\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  B: a pasta está num ciclo de pastas-mãe; não importada\n"), std::string::npos) << r.out;
}

TEST(MassCodeImport, TheMarkdownVaultOfVersionFiveMapsTheSame) {
    Workbench w;
    // Tags are defined once here by id, and the snippet files refer to them by that id: "t1" in
    // Servidor.md must come out as "web".
    w.source("vault/code/.masscode/state.json", R"({"tags": [{"id": "t1", "name": "web"}]})");
    w.source("vault/code/Shell/.meta.yaml", "id: f1\nname: Shell\ndefaultLanguage: sh\norderIndex: 0\n");
    w.source("vault/code/Shell/Git/.meta.yaml", "id: f2\nname: Git\n");
    // The front matter lists label and language of each fragment, and the body repeats the labels
    // as headings above fenced code. The second fence has four backticks, so a fence must be
    // matched by its own length. The line break before the closing fence is not part of the code,
    // as the expected text ends without one.
    w.source("vault/code/Shell/Servidor.md", "---\ncontents:\n  - id: c1\n    label: nginx.conf\n    language: nginx\n"
                                             "  - id: c2\n    label: start.sh\n    language: sh\ncreatedAt: 1\n"
                                             "description: Proxy local\nfolderId: f1\nid: s1\nisDeleted: false\n"
                                             "isFavorites: true\nname: Servidor\ntags:\n  - t1\nupdatedAt: 1\n---\n\n"
                                             "## Fragment: nginx.conf\n\n```nginx\nserver {\n  listen 80;\n}\n```\n\n"
                                             "## Fragment: start.sh\n\n````sh\nnginx -s reload\n````\n");
    w.source("vault/code/Shell/Git/Desfazer commit.md",
             "---\ncontents:\n  - id: c3\n    label: Fragment 1\n    language: sh\nname: Desfazer commit\n"
             "isDeleted: false\nisFavorites: false\ntags: []\n---\n\n## Fragment: Fragment 1\n\n```sh\ngit reset "
             "--soft HEAD~1\n```\n");
    // No folder is named in this front matter; the file's place under .masscode/inbox is what puts
    // it into Inbox.
    w.source("vault/code/.masscode/inbox/Solto.md",
             "---\ncontents:\n  - id: c5\n    label: b\n    language: plain_text\nname: Solto\n---\n\n"
             "## Fragment: b\n\n```plain_text\ntexto\n```\n");
    // Carries both marks of a deleted snippet, the trash folder and isDeleted.
    w.source("vault/code/.masscode/trash/Velho.md",
             "---\ncontents:\n  - id: c4\n    label: a\n    language: sh\nname: Velho\nisDeleted: true\n---\n\n"
             "## Fragment: a\n\n```sh\nrm -rf /tmp/x\n```\n");
    const CommandResult r = korvanaDb({"import", w.sourceFolder() + "/vault", w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: massCode"), std::string::npos) << r.out;
    // Unlike the other two sources, the vault reports the deleted snippet by its file path,
    // counted from the "code" folder, and not by folder and name.
    EXPECT_NE(r.out.find("  .masscode/trash/Velho.md: marcado como apagado (na lixeira); não importado\n"),
              std::string::npos)
        << r.out;
    expectMassCodeTree(w.library);
}

TEST(MassCodeImport, BrokenYamlInTheVaultNamesItsLine) {
    Workbench w;
    w.source("vault/code/.masscode/state.json", "{}");
    // The list opened on the third line is never closed. The check below asks for a line number
    // but not for a certain one, so it does not depend on where the YAML parser notices the end.
    const std::string file = w.source("vault/code/A.md", "---\nname: A\ntags: [a, b\n---\n");
    const CommandResult r = korvanaDb({"import", w.sourceFolder() + "/vault", w.library});
    EXPECT_EQ(r.code, 1);
    // Only the vault folder was given to the import, yet the message must carry the full path of
    // the file at fault, exactly as source() returned it.
    EXPECT_NE(r.err.find(inQuotes(file) + ", linha "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("YAML malformado"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace korvana::testing
