// pet's snippet.toml: multi-line commands, tags and output, and a broken file.
#include "importers/ImportersSupport.h"

namespace korvana::testing {
namespace {

// The triple-quoted strings run over several lines, once in an output and once in a command. The
// second snippet has an empty tag list and an empty output, so both forms of "nothing there" are
// parsed too.
const char* const kPet = R"T([[snippets]]
  description = "Show expiration date of SSL certificate"
  command = "echo | openssl s_client -connect <host=example.com>:443 2>/dev/null | openssl x509 -dates -noout"
  tag = ["ssl", "network"]
  output = """notBefore=Nov  3 00:00:00 2020 GMT
notAfter=Nov  2 23:59:59 2021 GMT"""

[[snippets]]
  description = "Loop over files"
  command = """for f in *.txt; do
  wc -l "$f"
done"""
  tag = []
  output = ""
)T";

TEST(PetImport, SnippetsWithMultiLineCommandsTagsAndOutput) {
    Workbench w;
    const std::string file = w.source("snippet.toml", kPet);
    const CommandResult r = korvanaDb({"import", file, w.library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Formato: pet"), std::string::npos) << r.out;
    const std::string top = todaysCategory("pet");
    // The file has the certificate snippet first, but the listing comes back in name order. The
    // snippets lie directly under the top category, with no folder between.
    EXPECT_EQ(listed(w.library, top),
              (std::vector<std::string>{"Loop over files", "Show expiration date of SSL certificate"}));
    EXPECT_EQ(shown(w.library, top + "/Loop over files"), "for f in *.txt; do\r\n  wc -l \"$f\"\r\ndone");
    EXPECT_EQ(shown(w.library, top + "/Show expiration date of SSL certificate"),
              "echo | openssl s_client -connect <host=example.com>:443 2>/dev/null | openssl x509 -dates -noout");
    // The output comes first in the notes, followed by the tags joined with a comma and a space;
    // pet has no language to add.
    EXPECT_EQ(shown(w.library, top + "/Show expiration date of SSL certificate", true),
              "notBefore=Nov  3 00:00:00 2020 GMT\r\nnotAfter=Nov  2 23:59:59 2021 GMT\r\nEtiquetas: ssl, network");
}

TEST(PetImport, ABrokenFileNamesItsLineAndWritesNothing) {
    Workbench w;
    const std::string before = bytesOf(w.library);
    // The doubled equals sign stands on the third line, which is the number the message must give.
    const std::string file = w.source("snippet.toml", "[[snippets]]\n  description = \"a\"\n  command = = \"x\"\n");
    const CommandResult r = korvanaDb({"import", file, w.library});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(inQuotes(file) + ", linha 3: TOML malformado"), std::string::npos) << r.err;
    // Comparing bytes, not rows, also catches a write that was undone or changed nothing visible.
    EXPECT_EQ(bytesOf(w.library), before);
}

}  // namespace
}  // namespace korvana::testing
