// The engine line by line: tokens at byte offsets, states carried across lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/DataFolder.h"
#include "highlight/Engine.h"
#include "highlight/Languages.h"

namespace korvana::highlight {
namespace {

// The data folder is a compile-time macro. A language file found in none of its folders makes load
// throw, and AMissingLanguageFileIsAnError depends on that exception passing through here.
std::unique_ptr<Engine> engine(const std::string& langFile) {
    return Engine::load(langFile, languageFolders(KORVANA_DATA_DIR));
}

// The token over the bytes of `word` in `line` (its first occurrence), if one span covers exactly it.
bool tokenAt(const std::vector<Span>& spans, const std::string& line, const std::string& word, Token t) {
    // A word that does not occur gives npos, which no span starts at, so the answer is false.
    // Offsets and sizes are both counted in bytes.
    const std::size_t at = line.find(word);
    for (const Span& s : spans)
        if (s.start == at && s.length == word.size() && s.token == t) return true;
    // A span that merely contains the word, or that starts with it and runs on, does not count:
    // start, length and token must all agree.
    return false;
}

TEST(Engine, EveryLanguageOfTheTableLoadsAndColours) {
    const LanguageTable table = LanguageTable::load(languageTablePath(KORVANA_DATA_DIR));
    // Without this floor an empty table would skip the loop below and the test would pass having
    // loaded nothing.
    ASSERT_GE(table.languages().size(), 40u);
    for (const Language& l : table.languages()) {
        std::unique_ptr<Engine> e;
        // The assertion is fatal because e stays null when loading throws, and the loop below
        // dereferences it.
        ASSERT_NO_THROW(e = engine(l.langFile)) << l.langFile;
        std::vector<Span> spans;
        int state = Engine::kStart;
        // The state runs on from line to line, so the empty line and the ones after it start in
        // whatever state the quotes and comment marks before them left. No colours are checked:
        // the lines only have to get through every language.
        for (const char* line : {"x = \"a\" # b // c -- d", "", "if (1) { return 2; }", "| - * : ' \" ` {"})
            state = e->colourLine(line, state, spans);
    }
}

TEST(Engine, OwnLanguagesColourTheirTokens) {
    struct Case {
        const char* lang;
        std::string line, word;
        Token token;
    };
    // Each row colours one line from the start state and expects a single span over exactly the
    // given word. A heading, for instance, must be one span including its "## ", not just the text
    // after it.
    const std::vector<Case> cases = {
        {"yaml.lang", "chave: \"olá\" # nota", "# nota", Token::Comment},
        {"yaml.lang", "chave: \"olá\" # nota", "chave", Token::Keyword},
        {"markdown.lang", "## Título", "## Título", Token::Keyword},
        {"markdown.lang", "um `código` aqui", "`código`", Token::String},
        {"toml.lang", "[pacote]", "[pacote]", Token::Preproc},
        {"toml.lang", "nome = \"korvana\"", "\"korvana\"", Token::String},
        {"typescript.lang", "let n: number = 3;", "number", Token::Type},
        {"typescript.lang", "interface Ponto {}", "interface", Token::Keyword},
        {"powershell.lang", "$itens = Get-ChildItem", "Get-ChildItem", Token::Function},
        {"powershell.lang", "$itens = Get-ChildItem", "$itens", Token::Variable},
        {"dockerfile.lang", "FROM debian:stable", "FROM", Token::Keyword},
        {"cmake.lang", "add_library(x STATIC a.c)", "add_library", Token::Function},
        {"cmake.lang", "if(${V})", "${V}", Token::Variable},
    };
    for (const Case& c : cases) {
        auto e = engine(c.lang);
        std::vector<Span> spans;
        e->colourLine(c.line, Engine::kStart, spans);
        EXPECT_TRUE(tokenAt(spans, c.line, c.word, c.token)) << c.lang << ": " << c.line << " / " << c.word;
    }
}

TEST(Engine, OffsetsAreBytesOfUtf8) {
    auto e = engine("cpp.lang");
    std::vector<Span> spans;
    // The accented letters take two bytes each, so the string literal starts at byte 14 although
    // it is the 13th character, and is 6 bytes long. An engine counting characters would put it at
    // 12.
    const std::string line = "auto ação = \"olá\"; // é 😀 return";
    e->colourLine(line, Engine::kStart, spans);
    EXPECT_TRUE(tokenAt(spans, line, "auto", Token::Keyword));
    EXPECT_TRUE(tokenAt(spans, line, "\"olá\"", Token::String));
    EXPECT_TRUE(tokenAt(spans, line, "// é 😀 return", Token::Comment));
}

TEST(Engine, AMultiLineCommentCarriesItsStateAcrossLines) {
    auto e = engine("cpp.lang");
    std::vector<Span> spans;
    const int open = e->colourLine("int a; /* começa", Engine::kStart, spans);
    // The comment is still open at the end of the line, so the state returned must differ from the
    // start state for the next line to know of it.
    EXPECT_NE(open, Engine::kStart);
    const int still = e->colourLine("meio return", open, spans);
    EXPECT_EQ(still, open);  // equal engine states, equal numbers
    // The vector is reused, so a size of one also shows that colourLine replaces the old spans
    // instead of adding to them.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].token, Token::Comment);
    const std::string last = "fim */ return 1;";
    // The comment closes in mid-line: the state falls back to the start, and the rest of the same
    // line is coloured as code.
    EXPECT_EQ(e->colourLine(last, still, spans), Engine::kStart);
    EXPECT_TRUE(tokenAt(spans, last, "return", Token::Keyword));
    // The same line from the start state is code.
    e->colourLine("meio return", Engine::kStart, spans);
    EXPECT_TRUE(tokenAt(spans, "meio return", "return", Token::Keyword));
}

TEST(Engine, ALineLongerThanTheBoundStaysPlainAndPassesTheStateOn) {
    auto e = engine("cpp.lang");
    std::vector<Span> spans;
    const int open = e->colourLine("/* aberto", Engine::kStart, spans);
    // The line ends in a comment close on purpose. Were it read, the state would return to the
    // start, so getting the open state back shows that it was skipped. It is ten bytes over the
    // bound.
    const std::string longLine = "return " + std::string(Engine::kMaxLineBytes, 'x') + " */";
    EXPECT_EQ(e->colourLine(longLine, open, spans), open);
    // Spans left from the call before must be gone as well, or the long line would be drawn with
    // another line's colours.
    EXPECT_TRUE(spans.empty());
    EXPECT_EQ(e->colourLine(longLine, Engine::kStart, spans), Engine::kStart);
}

TEST(Engine, AMissingLanguageFileIsAnError) { EXPECT_THROW(engine("nao-existe.lang"), std::runtime_error); }

}  // namespace
}  // namespace korvana::highlight
