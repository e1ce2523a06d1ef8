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
