// massCode's db.json and massCode.db, and SnippetsLab's export: folders by
// parent, several fragments, a deleted snippet, tags and favourites.
#include <sqlite3.h>

#include "importers/ImportersSupport.h"

namespace korvana::testing {
namespace {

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

void expectMassCodeTree(const std::string& library) {
    const std::string top = todaysCategory("massCode");
    EXPECT_EQ(listed(library, top),
              (std::vector<std::string>{"Inbox/Solto", "Shell/Servidor — nginx.conf", "Shell/Servidor — start.sh",
                                        "Shell/Git/Desfazer commit"}));
    EXPECT_EQ(shown(library, top + "/Shell/Servidor — nginx.conf"), "server {\r\n  listen 80;\r\n}");
    EXPECT_EQ(shown(library, top + "/Shell/Servidor — nginx.conf", true),
              "Proxy local\r\nEtiquetas: web\r\nFavorito: sim\r\nLinguagem: nginx");
    EXPECT_EQ(shown(library, top + "/Shell/Servidor — start.sh"), "nginx -s reload");
    EXPECT_EQ(shown(library, top + "/Shell/Git/Desfazer commit"), "git reset --soft HEAD~1");
    EXPECT_EQ(shown(library, top + "/Shell/Git/Desfazer commit", true), "Linguagem: sh");
    EXPECT_EQ(shown(library, top + "/Inbox/Solto", true), "");
}

TEST(MassCodeImport, DbJsonWithFragmentsADeletedSnippetAndTheInbox) {
    Workbench w;
    const CommandResult r = korvanaDb({"import", w.source("db.json", kDbJson), w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: massCode (masscode)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Shell/Velho: marcado como apagado (na lixeira); não importado\n"), std::string::npos)
        << r.out;
    expectMassCodeTree(w.library);
}

TEST(MassCodeImport, TheSqliteLibraryOfVersionFourMapsTheSame) {
    Workbench w;
    const std::string file = w.dir.file("massCode.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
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
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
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
    EXPECT_EQ(listed(w.library, top),
              (std::vector<std::string>{"Python/Par — a.py", "Python/Par — b.py", "Python/Web/GET"}));
    EXPECT_EQ(shown(w.library, top + "/Python/Web/GET"), "import urllib.request");
    EXPECT_EQ(shown(w.library, top + "/Python/Web/GET", true),
              "Sem dependências\r\nEtiquetas: http\r\nLinguagem: PythonLexer");
}

TEST(MassCodeImport, AFolderInALoopOfParentsIsReportedNotWalkedForever) {
    Workbench w;
    const std::string file = w.source("db.json", R"({"folders": [{"id": "a", "name": "A", "parentId": "b"},
        {"id": "b", "name": "B", "parentId": "a"}], "snippets": [], "tags": []})");
    const CommandResult r = korvanaDb({"import", file, w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  A: a pasta está num ciclo de pastas-mãe; não importada\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  B: a pasta está num ciclo de pastas-mãe; não importada\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvana::testing
