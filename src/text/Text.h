// Text rules of the program. Text is UTF-8 inside the program; the rules keep
// the results they have on Windows-1252 text for everything that code page holds.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace korvana {

// The pieces joined into one string. GCC 12 at -O3 takes a text put in front
// of a temporary string for an overlapping copy (-Wrestrict, GCC bug 105329):
// text built of pieces that warns so is joined here instead.
std::string concat(std::initializer_list<std::string_view> pieces);

// The default error display's form of a message: a full stop is appended
// when the last character's code is above that of the full stop.
std::string finishErrorMessage(std::string message);

// Each CR LF, lone CR and lone LF becomes CR LF.
std::string toCrLf(std::string_view text);
// The same; a text already so is handed on without a copy.
std::string toCrLf(std::string&& text);
// True when toCrLf would give the text back unchanged.
bool isCrLf(std::string_view text);
// Folds the bytes A-Z to a-z; every other byte stays.
std::string lowerAscii(std::string_view text);
// Drops leading and trailing characters whose code is 32 or lower.
std::string trimControl(std::string_view text);
// Byte containment; the empty term is contained in nothing.
bool containsTerm(std::string_view text, std::string_view term);
// Whether text with A-Z folded to a-z contains term (already folded); the
// empty term is contained in nothing. Searches the text where it lies.
bool containsFoldedTerm(std::string_view text, std::string_view term);

// A folded term made ready once for searching many texts, by the same rule
// as containsFoldedTerm. The scan looks for the term's two rarest bytes
// (either case) at their distance, 16 or 32 places at a time, and compares
// the whole term only where both are.
// The term's bytes must outlive the finder.
// Whether the finders may use 32-byte vectors where the processor has them
// (they do by default); gives whether they now do. For tests of both ways.
bool allowWideVectors(bool allow);

class FoldedTermFinder {
public:
    explicit FoldedTermFinder(std::string_view foldedTerm);
    bool in(std::string_view text) const;
    // The same test on a stored value as the window shows it: decoded as
    // Windows-1252 when it is not UTF-8 (see storedTextToUtf8).
    bool inStored(std::string_view text) const;

private:
    std::string_view term_;
    // A term of ASCII bytes alone is found in a Windows-1252 value exactly
    // where it is found in the value's bytes.
    bool asciiTerm_ = true;
    // The two rarest bytes of the term (the same one for a term of one
    // byte): their offsets in the term, the bytes, and 0x20 for a letter, so
    // that (x | 0x20) == byte finds both cases.
    std::size_t key_[2] = {0, 0};
    unsigned char keyByte_[2] = {0, 0};
    unsigned char keyCaseBit_[2] = {0, 0};
};

// Windows-1252: the byte of a code point (-1 when the code page cannot hold
// it), and the code point of a byte. The five unused bytes map to the C1
// controls of the same number, so every byte survives a round trip.
int cp1252ByteOf(char32_t codePoint);
char32_t cp1252CodePoint(unsigned char byte);
// UTF-8: appends one character; decodes one at s[i], advancing i, giving -1
// for an invalid or cut-off sequence (its longest valid prefix is consumed).
void appendUtf8(std::string& out, char32_t codePoint);
long decodeUtf8(std::string_view s, std::size_t& i);

// Whether the bytes are valid UTF-8 (no overlong form, surrogate or code
// above U+10FFFF).
bool isUtf8(std::string_view text);
// Each byte as its Windows-1252 character, in UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);
// A stored value as text: valid UTF-8 stays as it is; anything else was
// written by another program in Windows-1252 and is decoded as such, each
// byte one character, so nothing is lost.
std::string storedTextToUtf8(std::string_view stored);

// Sort key of one character: its Windows-1252 byte, or 256 + code point for a
// character that code page cannot hold.
int cp1252SortKey(char32_t codePoint);
// Decodes one UTF-8 character at pos and advances pos; an invalid byte
// decodes as itself plus 0x110000 so it still sorts deterministically.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace korvana
