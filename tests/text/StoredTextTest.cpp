// Stored values that are not UTF-8 (another program's Windows-1252 text) are
// read as Windows-1252, every byte one character; UTF-8 stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "text/Text.h"

using namespace korvana;

// Each row is put through both functions: isUtf8 must judge the stored bytes as the row says, and
// storedTextToUtf8 must give the row's text. The choice is made for the whole value, not byte by
// byte: in "\xC3\xA7 and \xE7" the last byte starts a sequence that never continues, so the valid
// pair before it is read as two characters too, C3 as U+00C3 and A7 as U+00A7.
TEST(StoredText, ValidUtf8StaysAndAnythingElseIsWindows1252) {
    struct Case {
        const char* what;
        std::string stored;
        bool utf8;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII", "plain text, more than eight bytes", true, "plain text, more than eight bytes"},
        {"empty", "", true, ""},
        {"UTF-8 accents, euro, a noncharacter, U+2029, an emoji",
         "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xEF\xB7\x90 \xE2\x80\xA9 \xF0\x9F\x98\x80", true,
         "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xEF\xB7\x90 \xE2\x80\xA9 \xF0\x9F\x98\x80"},
        {"Windows-1252 \"a\xE7\xE3o \x80\"", "a\xE7\xE3o \x80", false, "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC"},
        {"the five unused bytes become the C1 controls of their number", "\x81\x8D\x8F\x90\x9D", false,
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"one bad byte makes the whole value Windows-1252", "\xC3\xA7 and \xE7", false,
         "\xC3\x83\xC2\xA7 and \xC3\xA7"},
        {"an encoded surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"an overlong form", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
        {"a sequence cut at the end, after eight ASCII bytes", "12345678\xE2\x82", false,
         "12345678\xC3\xA2\xE2\x80\x9A"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isUtf8(c.stored), c.utf8);
        EXPECT_EQ(storedTextToUtf8(c.stored), c.text);
        // Whatever came in, the result must be UTF-8, so decoding it a second time would leave it
        // alone.
        EXPECT_TRUE(isUtf8(storedTextToUtf8(c.stored)));
    }
}

// Round trip over all 256 byte values: decode to UTF-8, walk the code points, map each back to its
// byte. Byte 0x80, for example, becomes U+20AC, three bytes long, and must return as 0x80.
TEST(StoredText, EveryByteSurvivesTheDecoding) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string text = cp1252ToUtf8(all);
    std::string back;
    std::size_t i = 0;
    // Only decodeUtf8 moves i, past the sequence it has just read.
    while (i < text.size()) {
        const long cp = decodeUtf8(text, i);
        // Checked before the cast below, which would turn a negative result into a huge code
        // point.
        ASSERT_GE(cp, 0);
        const int b = cp1252ByteOf(static_cast<char32_t>(cp));
        // A negative result means that no byte stands for the code point; the C1 controls such as
        // U+0081 must have one as well.
        ASSERT_GE(b, 0) << cp;
        back += static_cast<char>(b);
    }
    EXPECT_EQ(back, all);
}

// inStored must match what the user sees, not the raw bytes. "a\xC3\xA7\xC3\xA3o" is found in "int
// A\xE7\xE3o = 1;" because E7 and E3 count as the characters that UTF-8 writes as C3 A7 and C3 A3,
// and A folds to a. In the last two rows the \xFF makes the value Windows-1252, so its C3 A7 is
// two characters and no longer matches the single one.
TEST(StoredText, TheSearchFindsAWindows1252ValueByTheTextItShows) {
    struct Case {
        const char* what;
        std::string term;  // folded, as typed
        std::string stored;
        bool found;
    };
    const Case cases[] = {
        {"accented term in Windows-1252 code", "a\xC3\xA7\xC3\xA3o", "int A\xE7\xE3o = 1;", true},
        {"the euro sign", "\xE2\x82\xAC", "price: 5 \x80", true},
        {"accented term in UTF-8 code", "a\xC3\xA7\xC3\xA3o", "int a\xC3\xA7\xC3\xA3o = 1;", true},
        {"ASCII term in Windows-1252 code", "int a", "INT A\xE7\xE3o", true},
        {"absent", "a\xC3\xA7\xC3\xA3o", "acao \xE7", false},
        // The bytes of "ç" in UTF-8 are "Ã§" in a value that is not UTF-8.
        {"UTF-8 bytes inside a Windows-1252 value are its characters", "\xC3\xA7", "\xC3\xA7 \xFF", false},
        {"...which the search finds as shown", "\xC3\x83\xC2\xA7", "\xC3\xA7 \xFF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FoldedTermFinder(c.term).inStored(c.stored), c.found);
    }
}
