#include <gtest/gtest.h>

#include <string>

#include "text/Text.h"

using namespace korvana;

namespace {

struct LineBreakCase {
    std::string given;
    std::string crlf;
};

// Runs of text between breaks are copied whole: breaks at both ends, breaks
// in a row and long runs must all come out right.
const LineBreakCase kLineBreakCases[] = {
    {"", ""},
    {"abc", "abc"},
    {"a\r\nb\r\n", "a\r\nb\r\n"},
    {"a\nb", "a\r\nb"},
    {"a\rb", "a\r\nb"},
    {"\n\r\r\n\n", "\r\n\r\n\r\n\r\n"},
    {"\r", "\r\n"},
    {"\n", "\r\n"},
    {"x\r\r\ny\n\nz\r", "x\r\n\r\ny\r\n\r\nz\r\n"},
    {"only LF\nonly LF\nonly LF", "only LF\r\nonly LF\r\nonly LF"},
    {std::string(5000, 'a') + "\r" + std::string(5000, 'b'), std::string(5000, 'a') + "\r\n" + std::string(5000, 'b')},
};

TEST(LineBreaks, EveryBreakBecomesCrLf) {
    for (const LineBreakCase& c : kLineBreakCases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(toCrLf(std::string_view(c.given)), c.crlf);
        EXPECT_EQ(toCrLf(std::string(c.given)), c.crlf);
        EXPECT_EQ(isCrLf(c.given), c.given == c.crlf);
        EXPECT_TRUE(isCrLf(c.crlf));
    }
}

}  // namespace

// The search's containment: A-Z fold, nothing else does, bytes compared
// where the text lies. Every case agrees with folding a copy and finding.
TEST(FoldedContainment, AgreesWithAFoldedCopy) {
    struct Case {
        std::string text, term;
        bool contained;
    };
    const std::vector<Case> cases = {
        {"int Main()", "main", true},
        {"int MAIN()", "main", true},
        {"int main()", "main(", true},
        {"abc", "abcd", false},
        {"", "a", false},
        {"abc", "", false},     // the empty term is in nothing
        {"aaab", "aab", true},  // a candidate that fails, then the next
        {"QqzQZ", "qz", true},  // both cases of the first byte, interleaved
        {"Qxq qZX", "qzx", true},
        {"xyz Q", "q", true},  // at the very end
        {"xyz Q", "qq", false},
        {"3.14 + 2", "+ 2", true},          // a first byte that does not fold
        {"ÁRVORE árvore", "árvore", true},  // only A-Z fold: the second one matches
        {"ÁRVORE", "árvore", false},
        {"[Z]", "[z]", true},
        {"@`[{", "`", true},  // the bytes beside A-Z stay
        {"@", "`", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsFoldedTerm(c.text, c.term), c.contained) << c.text << " / " << c.term;
        EXPECT_EQ(containsFoldedTerm(c.text, c.term), containsTerm(lowerAscii(c.text), c.term)) << c.text;
    }
}
