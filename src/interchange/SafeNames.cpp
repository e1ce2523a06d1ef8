/*
 * Makes file names that Windows and macOS both accept, and keeps siblings from colliding where the
 * file system ignores case or accent encoding. safeFileName cleans one name and fits it with its
 * suffix into the byte limit; foldForFileSystem reduces a name to a comparison key.
 * SiblingNames::claim joins the two, numbering a name until its key is new among those claimed
 * earlier on the same object.
 */
#include "interchange/SafeNames.h"

#include <algorithm>
#include <cstring>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "text/Text.h"

namespace korvana::interchange {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
const char* const kEmptyName = "sem nome";

// Looks only at the part before the first dot, without its trailing spaces and in ASCII upper
// case: "con.txt" and "CON .txt" are both reserved, "CONTA.txt" is not.
bool isReservedStem(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    if (stem.size() > 7) return false;  // longer than CONOUT$, the longest
    std::string upper;
    for (char c : stem) upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    // Windows also reserves a device name followed by spaces.
    while (!upper.empty() && upper.back() == ' ') upper.pop_back();
    for (const char* r : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (upper == r) return true;
    if (!(upper.starts_with("COM") || upper.starts_with("LPT"))) return false;
    // A digit, or one of the superscripts Windows also counts: ¹ ² ³.
    const std::string_view n = std::string_view(upper).substr(3);
    // A superscript takes two bytes in UTF-8, so it is compared as a string: "COM1" leaves one
    // byte after the prefix, "COM¹" two.
    return (n.size() == 1 && n[0] >= '0' && n[0] <= '9') || n == "\xc2\xb9" || n == "\xc2\xb2" || n == "\xc2\xb3";
}

std::u16string toUtf16(std::string_view s) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call has no buffer and only measures; it reports a buffer overflow by design, so
    // err is reset before the real call. Malformed UTF-8 becomes U+FFFD instead of failing.
    u_strFromUTF8WithSub(nullptr, 0, &length, s.data(), int32_t(s.size()), 0xFFFD, nullptr, &err);
    std::u16string out(std::size_t(length), u'\0');
    err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length, &length, s.data(), int32_t(s.size()), 0xFFFD, nullptr, &err);
    return U_SUCCESS(err) ? out : std::u16string();
}

std::string toUtf8(const std::u16string& s) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, s.data(), int32_t(s.size()), &err);
    std::string out(std::size_t(length), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, &length, s.data(), int32_t(s.size()), &err);
    return out;
}

// Splits composed characters, so that é as one code point and as e plus a combining accent become
// equal. On an ICU error the input comes back unchanged.
std::u16string decomposed(const std::u16string& s) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    if (U_FAILURE(err)) return s;
    const int32_t length = unorm2_normalize(nfd, s.data(), int32_t(s.size()), nullptr, 0, &err);
    std::u16string out(std::size_t(length), u'\0');
    err = U_ZERO_ERROR;
    unorm2_normalize(nfd, s.data(), int32_t(s.size()), out.data(), length, &err);
    return U_SUCCESS(err) ? out : s;
}

std::u16string caseFolded(const std::u16string& s) {
    UErrorCode err = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(nullptr, 0, s.data(), int32_t(s.size()), U_FOLD_CASE_DEFAULT, &err);
    std::u16string out(std::size_t(length), u'\0');
    err = U_ZERO_ERROR;
    u_strFoldCase(out.data(), length, s.data(), int32_t(s.size()), U_FOLD_CASE_DEFAULT, &err);
    return U_SUCCESS(err) ? out : s;
}

// Cuts to at most maxBytes without splitting a UTF-8 character.
std::string cutToBytes(const std::string& s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[end] is the first byte to be dropped. While it is a continuation byte the cut lies inside
    // a character and moves back: "é" cut to 1 byte gives an empty string.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

// A leading dot would hide the file on Unix, and Windows drops trailing dots and spaces. Each such
// character is replaced, not removed, so the length stays the same and "..." becomes "___".
void fixEnds(std::string& s) {
    if (!s.empty() && s.front() == '.') s.front() = '_';
    for (std::size_t i = s.size(); i > 0 && (s[i - 1] == '.' || s[i - 1] == ' '); --i) s[i - 1] = '_';
}

}  // namespace

std::string safeFileName(std::string_view name, std::string_view suffix, int n) {
    std::string base;
    base.reserve(name.size() + suffix.size() + 8);
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            const bool refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                                 c == '"' || c == '<' || c == '>' || c == '|';
            base += refused ? '_' : char(c);
            ++i;
            continue;
        }
        const std::size_t at = i;
        // decodeUtf8 moves i forward; this branch has no other step. A valid character is copied
        // byte for byte, a malformed one becomes a single underscore.
        if (decodeUtf8(name, i) < 0)
            base += '_';
        else
            base.append(name.data() + at, i - at);
    }
    if (base.empty()) base = kEmptyName;
    fixEnds(base);
    if (isReservedStem(base)) base = concat({"_", base});
    // The tail is kept whole and the base takes the cut. With n = 2 and ".txt" the tail " (2).txt"
    // has 8 bytes, which leaves 247 for the base.
    const std::string tail = (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + std::string(suffix);
    base = cutToBytes(base, kMaxNameBytes - tail.size());
    // Needed a second time because the cut may have exposed a space or a dot at the end of the
    // base.
    fixEnds(base);
    return base + tail;
}

std::string foldForFileSystem(std::string_view name) {
    // ASCII alone decomposes to itself and folds to its lower case.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string folded(name);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return folded;
    }
    // Unicode's canonical caseless match, NFD(fold(NFD(name))): what macOS
    // treats as one name, and a superset of what Windows does.
    return toUtf8(decomposed(caseFolded(decomposed(toUtf16(name)))));
}

// Claiming "Foto", "FOTO" and "foto" in turn gives "Foto", "FOTO (2)" and "foto (3)": the spelling
// is kept, but all three share one key and so one counter.
std::string SiblingNames::claim(std::string_view name, std::string_view suffix) {
    std::string first = safeFileName(name, suffix);
    std::string firstFolded = foldForFileSystem(first);
    // Many siblings of one name cost one try each, not one per earlier sibling.
    int& n = nextTry_[firstFolded];
    // n refers to the map's entry, so the number reached is remembered for the next claim. A new
    // entry starts at 0 and is raised to 1, which stands for the name without a number.
    for (n = std::max(n, 1);; ++n) {
        if (n == 1) {
            // NOLINTNEXTLINE(bugprone-use-after-move): n is 1 on the first pass only.
            if (used_.insert(std::move(firstFolded)).second) return first;
            continue;
        }
        std::string candidate = safeFileName(name, suffix, n);
        // The numbered name is checked too, since an earlier sibling may really be called "Foto
        // (2)"; the loop then goes on to 3.
        if (used_.insert(foldForFileSystem(candidate)).second) return candidate;
    }
}

}  // namespace korvana::interchange
