// The one escaping function of korvana-db's output.
#include <gtest/gtest.h>

#include <string>

#include "text/Terminal.h"

using namespace korvana;

namespace {

// One input with its expected output in the three modes. The name becomes part of the test's name,
// where GoogleTest takes only letters, digits and underscores, and no name twice.
struct EscapeCase {
    const char* name;
    // A std::string, since the DelAndNul row holds a NUL in the middle and passes its length, 4,
    // by hand.
    std::string text;
    std::string line, message, pathName;
};

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

// The modes differ in few characters. The default escapes line feeds, Message lets them through
// but still escapes \r and \t, and PathName also escapes the slash and the backslash, so
// "/home/a\\b" changes in that mode alone.
TEST_P(Escaping, EachMode) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(escapeControls(c.text), c.line);
    EXPECT_EQ(escapeControls(c.text, Escape::Message), c.message);
    EXPECT_EQ(escapeControls(c.text, Escape::PathName), c.pathName);
}

// Some literals below are split in two because a hex escape takes in every hex digit that follows:
// "\x9b" joined to "2J" would read as \x9b2.
INSTANTIATE_TEST_SUITE_P(
    Texts, Escaping,
    ::testing::Values(EscapeCase{"TitleAndBell", "\x1b]0;TITLE\x07", "\\x1B]0;TITLE\\x07", "\\x1B]0;TITLE\\x07",
                                 "\\x1B]0;TITLE\\x07"},
                      EscapeCase{"LineBreaksAndTab", "a\nb\r\tc", "a\\nb\\r\\tc", "a\nb\\r\\tc", "a\\nb\\r\\tc"},
                      EscapeCase{"DelAndNul", std::string("x\x7f\0y", 4), "x\\x7F\\x00y", "x\\x7F\\x00y",
                                 "x\\x7F\\x00y"},
                      // C1 controls are code points, not bytes: U+009B is CSI on some terminals.
                      EscapeCase{"C1",
                                 "a\xc2\x9b"
                                 "2J\xc2\x85",
                                 "a\\u009B2J\\u0085", "a\\u009B2J\\u0085", "a\\u009B2J\\u0085"},
                      EscapeCase{"BidiOverrides",
                                 "\xe2\x80\xaa\xe2\x80\xae"
                                 "abc\xe2\x80\xac",
                                 "\\u202A\\u202Eabc\\u202C", "\\u202A\\u202Eabc\\u202C", "\\u202A\\u202Eabc\\u202C"},
                      EscapeCase{"BidiIsolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069", "\\u2066x\\u2069",
                                 "\\u2066x\\u2069"},
                      EscapeCase{"NotUtf8", "a\xff\xc3(", "a\\xFF\\xC3(", "a\\xFF\\xC3(", "a\\xFF\\xC3("},
                      EscapeCase{"SlashesAndBackslashes", "/home/a\\b", "/home/a\\b", "/home/a\\b", "\\/home\\/a\\\\b"},
                      EscapeCase{"PrintableUtf8Stays", "ação 🙂 «» \xe2\x80\x94", "ação 🙂 «» \xe2\x80\x94",
                                 "ação 🙂 «» \xe2\x80\x94", "ação 🙂 «» \xe2\x80\x94"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever goes in, what comes out holds no control character, no bidi
// control and nothing that is not UTF-8.
TEST(Escaping, NothingUnsafeSurvivesAnyByte) {
    // In rising order no lead byte is followed by a continuation byte, so the bytes from 0x80 up
    // form no valid character and must all come out as escapes.
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    // Valid sequences this time: U+0080 and U+009F, the two ends of the C1 range, then the bidi
    // controls U+200E, U+200F, U+061C and U+2067.
    for (const char* cp : {"\xc2\x80", "\xc2\x9f", "\xe2\x80\x8e", "\xe2\x80\x8f", "\xd8\x9c", "\xe2\x81\xa7"})
        all += cp;
    // The default mode, which escapes the line feed too; Message would leave it in and fail the
    // range check below.
    const std::string out = escapeControls(all);
    for (char c : out) {
        // Plain char may be signed, and a byte from 0x80 up would then compare as negative.
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u < 0x7f) << int(u);  // nothing above ASCII is printable among these
    }
}

}  // namespace
