// The README's terminal examples, run as written on the sample library a new
// user makes: each one finds and prints something.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/SampleLibrary.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// The words of a command line: blanks split them, double quotes group them.
std::vector<std::string> shellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// The korvana-db lines of the README's block after `heading`, comments cut.
std::vector<std::string> exampleLines(const std::string& heading) {
    std::ifstream in(std::string(KORVANA_SOURCE_DIR) + "/README.md");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::size_t at = text.find(heading);
    const std::size_t from = text.find("```sh\n", at), to = text.find("```\n", from + 6);
    std::vector<std::string> lines;
    if (at == std::string::npos || from == std::string::npos) return lines;
    std::istringstream block(text.substr(from + 6, to - from - 6));
    for (std::string line; std::getline(block, line);) {
        if (line.rfind("korvana-db ", 0) != 0 || line.find("$(") != std::string::npos) continue;
        const std::size_t comment = line.find("  #");
        lines.push_back(line.substr(0, comment));
    }
    return lines;
}

TEST(ReadmeExamples, TheTerminalExamplesWorkOnTheSampleLibrary) {
    TempDir dir;
    writeSampleLibrary(dir.file("banco.db"));
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    const std::vector<std::string> lines = exampleLines("**Snippets in a terminal.**");
    EXPECT_GE(lines.size(), 4u);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::vector<std::string> words = shellWords(line);
        words.erase(words.begin());  // korvana-db
        const CommandResult r = korvanaDb(words);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
    }
    fs::current_path(here);
}

}  // namespace
}  // namespace korvana::testing
