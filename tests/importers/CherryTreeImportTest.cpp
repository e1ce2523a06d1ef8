// CherryTree's .ctd and .ctb: a node with children and code of its own, rich
// text with several code boxes, what is left out, and the encrypted forms.
#include <sqlite3.h>

#include "importers/ImportersSupport.h"

namespace korvana::testing {
namespace {

// Each node covers one shape: Linux has both text and children, Rede mixes formatted prose with
// two code boxes, an image and a table, Vazio has nothing, and Python is a plain code node. The
// .ctb and folder tests rebuild this same tree, so a change here must be repeated there.
const char* const kCtd = R"X(<?xml version="1.0" encoding="UTF-8"?>
<cherrytree>
  <bookmarks list="2"/>
  <node unique_id="1" name="Linux" prog_lang="sh" tags="" readonly="0" ts_creation="1" ts_lastsave="1">
    <rich_text>apt update &amp;&amp; apt upgrade</rich_text>
    <node unique_id="2" name="Rede" prog_lang="custom-colors" tags="net ssh" readonly="0" ts_creation="1" ts_lastsave="1">
      <rich_text>Para entrar </rich_text><rich_text weight="heavy">sem senha</rich_text><rich_text>:
</rich_text>
      <codebox char_offset="24" justification="left" frame_width="500" frame_height="100" width_in_pixels="1" syntax_highlighting="sh" highlight_brackets="1" show_line_numbers="0">ssh-keygen -t ed25519</codebox>
      <codebox char_offset="25" justification="left" frame_width="500" frame_height="100" width_in_pixels="1" syntax_highlighting="sh" highlight_brackets="1" show_line_numbers="0">ssh-copy-id host</codebox>
      <encoded_png char_offset="26" justification="left">iVBORw0KGgo=</encoded_png>
      <table char_offset="27" justification="left" col_min="40" col_max="400"><row><cell>a</cell></row></table>
    </node>
    <node unique_id="3" name="Vazio" prog_lang="custom-colors" tags="" readonly="0" ts_creation="1" ts_lastsave="1"/>
  </node>
  <node unique_id="4" name="Python" prog_lang="python3" tags="" readonly="0" ts_creation="1" ts_lastsave="1">
    <rich_text>print("oi")</rich_text>
  </node>
</cherrytree>
)X";

// Shared by the three storage forms, which must all give the same library. The fatal assertion
// leaves only this helper, not the test that called it.
void expectTree(const std::string& library, const CommandResult& r) {
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: CherryTree"), std::string::npos) << r.out;
    // What cannot be kept is reported once per node, with its path and a count: Rede has one image
    // and one table, hence "1 imagem" and "1 tabela".
    for (const char* line : {"  Linux/Rede: 1 imagem; não importada\n", "  Linux/Rede: 1 tabela; não importada\n",
                             "  Linux/Rede: formatação (negrito, cores, links...) reduzida a texto simples\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    const std::string top = todaysCategory("CherryTree");
    // A node with children becomes a category, and its own text a snippet of the same name inside
    // it, hence Linux/Linux. Rede has two code boxes and so gives two numbered snippets. Vazio is
    // kept although it is empty. A category's own snippets are listed before those of its
    // sub-categories, which puts Python first.
    EXPECT_EQ(listed(library, top), (std::vector<std::string>{"Python", "Linux/Linux", "Linux/Rede — código 1",
                                                              "Linux/Rede — código 2", "Linux/Vazio"}));
    EXPECT_EQ(shown(library, top + "/Linux/Linux"), "apt update && apt upgrade");
    EXPECT_EQ(shown(library, top + "/Linux/Rede — código 2"), "ssh-copy-id host");
    // The last argument asks for the notes instead of the code. The prose of the node lands in the
    // notes of its first snippet, with the bold run joined in as plain text and the tags on a line
    // of their own at the end.
    EXPECT_EQ(shown(library, top + "/Linux/Rede — código 1", true), "Para entrar sem senha:\r\n\r\nEtiquetas: net ssh");
    EXPECT_EQ(shown(library, top + "/Python"), "print(\"oi\")");
}

TEST(CherryTreeImport, CtdNodesWithChildrenCodeBoxesAndWhatIsLeftOut) {
    Workbench w;
    const std::string file = w.source("notas.ctd", kCtd);
    expectTree(w.library, korvanaDb({"import", file, w.library}));
}

TEST(CherryTreeImport, CtbReadByColumnNamesMapsTheSame) {
    Workbench w;
    // Only a path is made here; sqlite3_open below creates the file.
    const std::string file = w.dir.file("notas.ctb");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // An older file: no ts_ columns and no has_ columns; children out of order.
    const char* sql = R"(
        CREATE TABLE node (node_id INTEGER UNIQUE, name TEXT, txt TEXT, syntax TEXT, tags TEXT, is_ro INTEGER,
                           is_richtxt INTEGER, level INTEGER);
        CREATE TABLE children (node_id INTEGER UNIQUE, father_id INTEGER, sequence INTEGER);
        CREATE TABLE codebox (node_id INTEGER, offset INTEGER, justification TEXT, txt TEXT, syntax TEXT, width INTEGER,
                              height INTEGER, is_width_pix INTEGER, do_highl_bra INTEGER, do_show_linenum INTEGER);
        CREATE TABLE grid (node_id INTEGER, offset INTEGER, justification TEXT, txt TEXT, col_min INTEGER, col_max INTEGER);
        CREATE TABLE image (node_id INTEGER, offset INTEGER, justification TEXT, anchor TEXT, png BLOB, filename TEXT,
                            link TEXT, time INTEGER);
        CREATE TABLE bookmark (node_id INTEGER, sequence INTEGER);
        INSERT INTO node VALUES (1, 'Linux', 'apt update && apt upgrade', 'sh', '', 0, 0, 0),
          (2, 'Rede', '<?xml version="1.0" encoding="UTF-8"?><node><rich_text>Para entrar </rich_text><rich_text weight="heavy">sem senha</rich_text><rich_text>:' || char(10) || '</rich_text></node>', 'custom-colors', 'net ssh', 0, 1, 1),
          (3, 'Vazio', '<?xml version="1.0" encoding="UTF-8"?><node/>', 'custom-colors', '', 0, 1, 1),
          (4, 'Python', 'print("oi")', 'python3', '', 0, 0, 0),
          (5, 'Solto', 'x', 'plain-text', '', 0, 0, 0);
        INSERT INTO children VALUES (4, 0, 2), (1, 0, 1), (3, 1, 2), (2, 1, 1);
        INSERT INTO codebox VALUES (2, 25, 'left', 'ssh-copy-id host', 'sh', 500, 100, 1, 1, 0),
                                   (2, 24, 'left', 'ssh-keygen -t ed25519', 'sh', 500, 100, 1, 1, 0);
        INSERT INTO grid VALUES (2, 27, 'left', '<table/>', 40, 400);
        INSERT INTO image VALUES (2, 26, 'left', '', x'89504E47', '', '', 0);
    )";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The connection is closed before the import opens the same file.
    sqlite3_close(db);
    const CommandResult r = korvanaDb({"import", file, w.library});
    expectTree(w.library, r);
    // A node that no parent lists has no place in the tree. It must be named in the report;
    // expectTree has already checked that it is not among the imported snippets.
    EXPECT_NE(r.out.find("  Solto: o nó não está ligado à árvore (tabela children); não importado\n"),
              std::string::npos)
        << r.out;
}

TEST(CherryTreeImport, TheMultiFileFolderMapsTheSame) {
    Workbench w;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Each level's subnodes.lst names its child nodes, and each child is a folder called by its
    // id. Nodes 2, 3 and 4 have no such file, which simply makes them leaves.
    w.source("doc/subnodes.lst", "1,4");
    w.source("doc/bookmarks.lst", "2");
    w.source("doc/1/node.xml", head + "<node unique_id=\"1\" name=\"Linux\" prog_lang=\"sh\" tags=\"\">"
                                      "<rich_text>apt update &amp;&amp; apt upgrade</rich_text></node>");
    w.source("doc/1/subnodes.lst", "3,2");  // the file's order, not the names'
    // Only the attributes the import needs are given: the boxes have no size or justification, and
    // the table has no rows, yet it must still be counted in the report.
    w.source("doc/1/2/node.xml",
             head + "<node unique_id=\"2\" name=\"Rede\" prog_lang=\"custom-colors\" tags=\"net ssh\">"
                    "<rich_text>Para entrar </rich_text><rich_text weight=\"heavy\">sem senha</rich_text><rich_text>:\n"
                    "</rich_text><codebox char_offset=\"24\" syntax_highlighting=\"sh\">ssh-keygen -t ed25519</codebox>"
                    "<codebox char_offset=\"25\" syntax_highlighting=\"sh\">ssh-copy-id host</codebox>"
                    "<encoded_png char_offset=\"26\">iVBORw0KGgo=</encoded_png><table char_offset=\"27\"/></node>");
    w.source("doc/1/3/node.xml", head + "<node unique_id=\"3\" name=\"Vazio\" prog_lang=\"custom-colors\"/>");
    w.source("doc/4/node.xml", head + "<node unique_id=\"4\" name=\"Python\" prog_lang=\"python3\">"
                                      "<rich_text>print(\"oi\")</rich_text></node>");
    // The folder is passed without --from, so it must be recognised as CherryTree by what it holds
    // and not be taken for a plain folder of files.
    expectTree(w.library, korvanaDb({"import", w.sourceFolder() + "/doc", w.library}));
}

TEST(CherryTreeImport, EncryptedDocumentsAreRefusedWithWhatToDo) {
    Workbench w;
    for (const char* name : {"cofre.ctz", "cofre.ctx", "sem-extensao"}) {
        // The bytes open with the 7z signature. The length is given because the sixth byte is
        // followed by a zero, where a plain C string would end. One of the names has no extension,
        // so the refusal has to come from the content.
        const std::string file = w.source(name, std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + "cifrado");
        const CommandResult r = korvanaDb({"import", file, w.library});
        EXPECT_EQ(r.code, 1) << name;
        // The message must tell the user the way out, which is to save the document as .ctb.
        EXPECT_NE(r.err.find("salve-o como .ctb"), std::string::npos) << r.err;
    }
}

TEST(CherryTreeImport, BrokenXmlNamesItsLineAndWritesNothing) {
    Workbench w;
    // The library's bytes are kept to compare at the end, which catches any write at all, not just
    // new snippets.
    const std::string before = bytesOf(w.library);
    // The closing tag that does not match is on the fourth line: declaration, root, node, then the
    // text. That is the line the error must give.
    const std::string file = w.source("quebrado.ctd", "<?xml version=\"1.0\"?>\n<cherrytree>\n  <node name=\"a\">\n"
                                                      "    <rich_text>x</rich_txt>\n</cherrytree>\n");
    const CommandResult r = korvanaDb({"import", file, w.library});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(inQuotes(file) + ", linha 4: XML malformado"), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(w.library), before);
}

TEST(CherryTreeImport, NodesNestedPastTheParsersBoundEndInAnError) {
    Workbench w;
    std::string xml = "<cherrytree>";
    // A hundred thousand nodes are opened and none is closed. The parser has to stop with an
    // ordinary error and exit code 1, not recurse until the stack runs out.
    for (int i = 0; i < 100000; ++i) xml += "<node name=\"n\" prog_lang=\"sh\">";
    const CommandResult r = korvanaDb({"import", w.source("fundo.ctd", xml), w.library});
    EXPECT_EQ(r.code, 1);
    // The message is cut so that a failure does not flood the log.
    EXPECT_NE(r.err.find("XML malformado"), std::string::npos) << r.err.substr(0, 300);
}

}  // namespace
}  // namespace korvana::testing
