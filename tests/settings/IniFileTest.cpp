/*
 * Checks integer parsing, the Windows-1252 conversions and the IniFile settings store down to the
 * exact bytes on disk. The file tests work in a fresh TempDir: most put raw bytes there with
 * writeBytes, open an IniFile on the path, read or edit through it, and call flush before
 * comparing the result with bytesOf. Strings passed to and from IniFile are UTF-8, while the file
 * holds Windows-1252, so accented text has a different spelling on each side. Edits stay in memory
 * until flush, and a failed flush must leave both the old target and its directory as they were.
 */
#include "settings/IniFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "support/Files.h"
#include "support/TestTable.h"

namespace korvana {
namespace {

namespace fs = std::filesystem;
using korvana::testing::TempDir;

// directory_iterator gives entries in no fixed order, so the names are sorted before they are
// compared. The failure tests use this list to show that a failed flush leaves no extra file
// beside the target.
std::vector<std::string> dirEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- integer conversion -------------------------------------------------

struct IntCase {
    const char* text;
    std::int32_t value;
};

TEST(StrToInt, AcceptsDecimalAndHexForms) {
    // Decimal text must fit the signed range, but hex digits fill a 32-bit pattern that is then
    // read as signed. So $FF000008 is 4278190088 - 4294967296 = -16777208, and $80000000 is
    // INT32_MIN although decimal 2147483648 is refused.
    const IntCase cases[] = {
        {"0", 0},
        {"123", 123},
        {"-123", -123},
        {"+7", 7},
        {"007", 7},
        {"   42", 42},
        {"\t-5", -5},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$10", 16},
        {"$ff", 255},
        {"0x10", 16},
        {"0X1f", 31},
        {"-$10", -16},
        {"+0x7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$FF000008", -16777208},
        {"0x00000000000000FF", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strToInt(c.text), c.value);
        // 12345 is not among the expected values, so a call that returned true without storing a
        // result would show up here.
        std::int32_t v = 12345;
        EXPECT_TRUE(tryStrToInt(c.text, v));
        EXPECT_EQ(v, c.value);
    }
}

TEST(StrToInt, RejectsEverythingElseWithTheTextInTheMessage) {
    // Blanks are accepted before a number but not after it, and a sign must come before the hex
    // prefix. The hex limit is on the value, not the digit count: $100000000 needs 33 bits and
    // fails, while sixteen digits that are mostly leading zeros pass in the test above.
    const std::string cases[] = {
        "",
        " ",
        "abc",
        "12a",
        "1 ",
        "1.5",
        "1e3",
        "--1",
        "- 1",
        "+",
        "-",
        "$",
        "0x",
        "$-1",
        "0x-1",
        "$G",
        "x10",
        "2147483648",
        "-2147483649",
        "$100000000",
        "99999999999999999999",
        "\xEF\xBC\x91",  // a full-width digit
        std::string("1\0", 2),
        std::string(10000, '9'),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        std::int32_t v = 12345;
        EXPECT_FALSE(tryStrToInt(text, v));
        // A refused text must leave the output untouched, so a caller can load its default first
        // and ignore the return value.
        EXPECT_EQ(v, 12345);
        try {
            strToInt(text);
            // ADD_FAILURE records the failure without throwing, so the catch below does not
            // swallow it.
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            // what() ends at a NUL byte, so only texts without one can be compared whole.
            if (text.find('\0') == std::string::npos) {
                EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
            }
        }
    }
}

// ---- Windows-1252 ---------------------------------------------------------

TEST(Cp1252, MapsTheSpecialBytesBothWays) {
    // The fields are std::string rather than char pointers because the last case is a single NUL
    // byte, which needs an explicit length to count as text.
    struct Case {
        std::string byte, utf8;
    } cases[] = {
        {"\xE7", "\xC3\xA7"},      // ç
        {"\xE3", "\xC3\xA3"},      // ã
        {"\x80", "\xE2\x82\xAC"},  // €
        {"\x8C", "\xC5\x92"},      // Œ
        {"\x9F", "\xC5\xB8"},      // Ÿ
        {"\x81", "\xC2\x81"},      // unused byte, kept as its C1 control
        {"\xA0", "\xC2\xA0"},     {"\xFF", "\xC3\xBF"}, {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp1252ToUtf8(c.byte), c.utf8);
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.byte);
    }
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
    // not end. The round trip holds only if the bytes Windows-1252 leaves unassigned also have a
    // mapping of their own.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(Cp1252, CharactersItCannotHoldBecomeQuestionMarks) {
    // A hex escape runs on for as long as hex digits follow, so the letter after the bytes has to
    // be one like z; an a or b would be absorbed into the escape.
    EXPECT_EQ(utf8ToCp1252("a\xC4\x81z"), "a?z");               // ā
    EXPECT_EQ(utf8ToCp1252("\xE4\xB8\xAD\xE6\x96\x87"), "??");  // two CJK characters
    EXPECT_EQ(utf8ToCp1252("x\xF0\x9F\x98\x80y"), "x?y");       // emoji, four bytes
    // Broken UTF-8 never swallows the characters around it.
    EXPECT_EQ(utf8ToCp1252("a\xC3"), "a?");
    // The lead byte C3 promises one continuation byte, but z is not one. The lead byte alone
    // becomes a question mark and z is read again as a character of its own.
    EXPECT_EQ(utf8ToCp1252("a\xC3z"), "a?z");
    EXPECT_EQ(utf8ToCp1252("a\x80z"), "a?z");
    // The sequence is refused byte by byte, hence three question marks, whereas a valid character
    // that merely has no Windows-1252 byte gives one.
    EXPECT_EQ(utf8ToCp1252("a\xED\xA0\x80z"), "a???z");  // a surrogate is not a character
}

// ---- reading ----------------------------------------------------------------

TEST(IniFileRead, MissingFileGivesDefaultsAndIsNeverCreated) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Fonte", "Nome", "Courier New"), "Courier New");
    EXPECT_TRUE(ini.readBool("Config", "WordWrap", true));
    // No write came before this flush, so there is nothing to store and it must not leave an empty
    // file behind.
    ini.flush();
    EXPECT_FALSE(fs::exists(path));
}

TEST(IniFileRead, NamesMatchWithoutCaseAndValuesAreTrimmed) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    testing::writeBytes(path, "  [ CONFIG ]  \r\n"
                              "  wordWRAP  =  1  \r\n"
                              "MODO DE EDI\xC7\xC3O=\t0\t\r\n"
                              "[fonte]\r\n"
                              "nome= Courier New \r\n"
                              "Expr=a=b\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Config", "WordWrap", "x"), "1");
    // The file holds the upper-case bytes C7 and C3, and the lookup uses lower-case letters in
    // UTF-8. The match therefore needs decoding as well as case folding beyond ASCII.
    EXPECT_EQ(ini.readString("config", "Modo de edi\xC3\xA7\xC3\xA3o", "x"), "0");
    EXPECT_EQ(ini.readString("Fonte", "Nome", "x"), "Courier New");
    EXPECT_EQ(ini.readString("Fonte", "expr", "x"), "a=b");    // split at the first '='
    EXPECT_EQ(ini.readString("Fonte", "WordWrap", "x"), "x");  // other section
}

TEST(IniFileRead, CommentsKeysOutsideSectionsAndOddLinesAreNotKeys) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    testing::writeBytes(path, "WordWrap=1\n"
                              "[Config\n"
                              "Tamanho=11\n"
                              "[Config]\n"
                              ";WordWrap=1\n"
                              "  ; Tamanho=12\n"
                              "just text\n"
                              "Tamanho=13\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Config", "WordWrap", "none"), "none");
    // Three lines offer a value: 11 follows a heading with no closing bracket, which opens no
    // section, 12 sits in an indented comment, and only 13 counts. The plain text line before it
    // must not end the section.
    EXPECT_EQ(ini.readString("Config", "Tamanho", "none"), "13");
}

TEST(IniFileRead, AcceptsAnyLineEnd) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    // The text mixes a lone CR, a lone LF, a CRLF pair and a last line with no ending at all.
    testing::writeBytes(path, "[A]\rk1=1\r[B]\nk2=2\r\nk3=3");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("A", "k1", ""), "1");
    EXPECT_EQ(ini.readString("B", "k2", ""), "2");
    EXPECT_EQ(ini.readString("B", "k3", ""), "3");
    // Shows that the heading after the lone CR really started a new section; otherwise k2 would be
    // found under A.
    EXPECT_EQ(ini.readString("A", "k2", "none"), "none");
}

TEST(IniFileRead, BooleansAreIntegersOtherThanZero) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    struct Case {
        const char* stored;  // nullptr: key missing
        bool def;
        bool expected;
    } cases[] = {
        {"1", false, true}, {"2", false, true},  {"$1", false, true},   {"0x10", false, true}, {"-1", false, true},
        {"0", true, false}, {"$0", true, false}, {"yes", false, false}, {"yes", true, true},   {"true", true, true},
        {"", true, true},   {"", false, false},  {"1.0", true, true},   {nullptr, true, true}, {nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        testing::writeBytes(path, c.stored ? std::string("[Config]\r\nWordWrap=") + c.stored + "\r\n" : "[Config]\r\n");
        IniFile ini(path);
        EXPECT_EQ(ini.readBool("Config", "WordWrap", c.def), c.expected);
    }
}

TEST(IniFileRead, DuplicatesAreToleratedAndTheFirstMatchWins) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    testing::writeBytes(path, "[A]\r\nk=1\r\nk=2\r\n[B]\r\nk=3\r\n[a]\r\nk=4\r\nonly=5\r\n");
    IniFile ini(path);
    // A lookup takes the first matching key, but it does not stop at the first section of that
    // name: it goes on into later ones, and [a] counts as a repeat of [A].
    EXPECT_EQ(ini.readString("A", "k", ""), "1");
    EXPECT_EQ(ini.readString("A", "only", ""), "5");  // found in the repeated section

    // Writes must find the same line that reads do. k changes at its first occurrence and the
    // second stays 2, while only is replaced inside [a] instead of being added to the first
    // section, where it would hide the old line.
    ini.writeString("A", "k", "9");
    ini.writeString("A", "only", "8");
    ini.flush();
    EXPECT_EQ(testing::bytesOf(path), "[A]\r\nk=9\r\nk=2\r\n[B]\r\nk=3\r\n[a]\r\nk=4\r\nonly=8\r\n");
}

// ---- writing ----------------------------------------------------------------

TEST(IniFileWrite, NewFileIsWindows1252WithCrLf) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    {
        // The block ends this object's life before the file is opened again, so the later reads
        // can only come from what was stored.
        IniFile ini(path);
        ini.writeBool("Config", "WordWrap", false);
        ini.writeBool("Config", "Modo de edi\xC3\xA7\xC3\xA3o", true);
        ini.writeString("Fonte", "Nome", "Lucida Console \xE2\x82\xAC");
        ini.writeInteger("Fonte", "Cor", -16777208);
        ini.flush();
    }
    // Keys stand in the order they were written and a blank line separates the sections. The
    // two-byte UTF-8 ç, C3 A7, becomes the single byte E7, and the three-byte euro sign becomes
    // 80.
    EXPECT_EQ(testing::bytesOf(path), "[Config]\r\n"
                                      "WordWrap=0\r\n"
                                      "Modo de edi\xE7\xE3o=1\r\n"
                                      "\r\n"
                                      "[Fonte]\r\n"
                                      "Nome=Lucida Console \x80\r\n"
                                      "Cor=-16777208\r\n");

    IniFile again(path);
    EXPECT_TRUE(again.readBool("Config", "Modo de edi\xC3\xA7\xC3\xA3o", false));
    EXPECT_EQ(again.readString("Fonte", "Nome", ""), "Lucida Console \xE2\x82\xAC");
    EXPECT_EQ(strToInt(again.readString("Fonte", "Cor", "")), -16777208);
}

TEST(IniFileWrite, TextWindows1252CannotHoldIsStoredAsQuestionMarks) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    IniFile ini(path);
    ini.writeString("Fonte", "Nome", "Noto Sans \xE4\xB8\xAD\xE6\x96\x87");
    ini.flush();
    EXPECT_EQ(testing::bytesOf(path), "[Fonte]\r\nNome=Noto Sans ??\r\n");
    // The replacement is permanent: a new object reads the question marks back, not the characters
    // that were written.
    EXPECT_EQ(IniFile(path).readString("Fonte", "Nome", ""), "Noto Sans ??");
}

TEST(IniFileWrite, LineBreaksInAValueCannotAddLines) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    IniFile ini(path);
    // Stored as it is, this value would open a section [Janela] with max=1 on the next load.
    ini.writeString("Fonte", "Nome", "a\r\n[Janela]\nmax=1");
    ini.flush();
    IniFile again(path);
    EXPECT_EQ(again.readString("Janela", "max", "0"), "0");
    // Each CR or LF turns into one space, so the pair after a leaves two spaces and the lone LF
    // before max leaves one.
    EXPECT_EQ(again.readString("Fonte", "Nome", ""), "a  [Janela] max=1");
}

TEST(IniFileWrite, KeepsEverythingElseAndPlacesNewKeysAndSections) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    // The input uses bare LF and has no line end after x=1. The expected output has CRLF
    // throughout, so a flush that stores changes also normalises the lines it did not edit.
    testing::writeBytes(path, "; settings\n"
                              "\n"
                              "[Config]\n"
                              "WordWrap = 1\n"
                              "garbage line\n"
                              "\n"
                              "[Fonte]\n"
                              "Nome=Arial\n"
                              "; after the last key\n"
                              "\n"
                              "\n"
                              "[Empty]\n"
                              "[Other]\n"
                              "x=1");
    IniFile ini(path);
    ini.writeBool("CONFIG", "wordwrap", false);  // in place, caller's spelling
    ini.writeInteger("Fonte", "Tamanho", 12);    // after the last key line
    ini.writeString("Empty", "k", "v");          // right after a heading with no keys
    ini.writeString("Janela", "max", "1");       // new section at the end
    // The section was created in memory by the line above, so this key must join it instead of
    // adding a second [Janela] heading.
    ini.writeString("Janela", "x", "-1");
    ini.flush();
    EXPECT_EQ(testing::bytesOf(path), "; settings\r\n"
                                      "\r\n"
                                      "[Config]\r\n"
                                      "wordwrap=0\r\n"
                                      "garbage line\r\n"
                                      "\r\n"
                                      "[Fonte]\r\n"
                                      "Nome=Arial\r\n"
                                      "Tamanho=12\r\n"
                                      "; after the last key\r\n"
                                      "\r\n"
                                      "\r\n"
                                      "[Empty]\r\n"
                                      "k=v\r\n"
                                      "[Other]\r\n"
                                      "x=1\r\n"
                                      "\r\n"
                                      "[Janela]\r\n"
                                      "max=1\r\n"
                                      "x=-1\r\n");
}

TEST(IniFileWrite, NothingReachesTheDiskBeforeFlush) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    testing::writeBytes(path, "[A]\r\nk=1\r\n");
    IniFile ini(path);
    ini.writeString("A", "k", "2");
    // Reads see the pending edit at once, although the file still holds the old value until flush.
    EXPECT_EQ(ini.readString("A", "k", ""), "2");
    EXPECT_EQ(testing::bytesOf(path), "[A]\r\nk=1\r\n");
    ini.flush();
    EXPECT_EQ(testing::bytesOf(path), "[A]\r\nk=2\r\n");
}

TEST(IniFileWrite, KeepsPermissionsAndWritesThroughASymlink) {
    TempDir dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("config.ini");
    testing::writeBytes(real, "[A]\r\nk=1\r\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    IniFile ini(link);
    ini.writeString("A", "k", "2");
    ini.flush();
    // Replacing the path itself would turn the link into a plain file and leave real.ini with its
    // old text, so both the link and the target's bytes are checked.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testing::bytesOf(real), "[A]\r\nk=2\r\n");
    // The mask keeps just the read, write and execute bits; the expected set is 0640.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// ---- write failures -----------------------------------------------------------

void expectWriteError(IniFile& ini) {
    // An exception of another type is not caught here and fails the calling test, so flush has to
    // report these failures as IniWriteError.
    try {
        ini.flush();
        ADD_FAILURE() << "flush succeeded";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + ini.path());
    }
}

TEST(IniFileWriteFailure, MissingDirectory) {
    TempDir dir;
    const std::string path = dir.file("no-such-dir/config.ini");
    IniFile ini(path);
    ini.writeString("A", "k", "1");
    expectWriteError(ini);
    // The missing parent must not be created on the way, so the temporary directory is still
    // empty.
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{});
}

TEST(IniFileWriteFailure, TargetIsADirectory) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    fs::create_directory(path);
    IniFile ini(path);
    ini.writeString("A", "k", "1");
    expectWriteError(ini);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST(IniFileWriteFailure, ReadOnlyFileIsLeftAloneAndALaterTrySucceeds) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    const std::string old = "; mine\r\n[A]\r\nk=1\r\n";
    testing::writeBytes(path, old);
    ::chmod(path.c_str(), 0444);
    IniFile ini(path);
    ini.writeString("A", "k", "2");
    expectWriteError(ini);
    EXPECT_EQ(testing::bytesOf(path), old);
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{"config.ini"});

    ::chmod(path.c_str(), 0644);
    // No write is repeated before this call. The edit has to survive the failed flush and still
    // count as pending for the new value to reach the disk.
    ini.flush();
    EXPECT_EQ(testing::bytesOf(path), "; mine\r\n[A]\r\nk=2\r\n");
}

// The disk fills up in the middle of the write: the file-size limit makes
// write() fail with EFBIG even for root.
TEST(IniFileWriteFailure, DiskFullMidWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    const std::string old = "[Fonte]\r\nNome=Arial\r\n";
    testing::writeBytes(path, old);
    IniFile ini(path);
    // 1 << 20 is 1048576 bytes, far above the 4096-byte limit set below, so the new content cannot
    // be written whole.
    ini.writeString("Fonte", "Nome", std::string(1 << 20, 'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // write() returns an error that flush can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, which is what lets the
    // process raise the soft one again afterwards.
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    expectWriteError(ini);
    // The limit applies to the whole process, so it is lifted before any further checks or tests
    // write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(testing::bytesOf(path), old);
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST(IniFileWriteFailure, UnreadableFileIsNeverOverwritten) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    fs::create_directory(path);  // opens but cannot be read
    fs::create_directory(path + "/inside");
    IniFile ini(path);
    // Reading falls back to the default just as for a missing file, but the two must be told apart
    // at flush: a missing file may be created, while one whose content could not be read must not
    // be replaced.
    EXPECT_EQ(ini.readString("A", "k", "def"), "def");
    ini.writeString("A", "k", "1");
    expectWriteError(ini);
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
}

// ---- hostile files ------------------------------------------------------------

TEST(IniFileHostile, BinaryBytesAreKeptAndDoNotHideLaterKeys) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    // A fixed seed makes mt19937 give the same sequence in every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    std::string junk;
    for (int i = 0; i < 100000; ++i) {
        char c = static_cast<char>(rng() & 0xFF);
        // Line ends are replaced so that the junk remains one single line; a break inside it could
        // begin a heading or a key by chance.
        if (c == '\r' || c == '\n') c = '\0';
        junk += c;
    }
    junk[0] = 'J';  // not a section heading
    testing::writeBytes(path, junk + "\r\n[Config]\r\nWordWrap=1\r\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.readBool("Config", "WordWrap", false));
    EXPECT_EQ(ini.readString("Janela", "x", "-1"), "-1");
    ini.writeBool("Config", "WordWrap", false);
    ini.flush();
    // The junk must come back byte for byte, though it holds NULs and bytes that have no assigned
    // character.
    EXPECT_EQ(testing::bytesOf(path), junk + "\r\n[Config]\r\nWordWrap=0\r\n");
}

TEST(IniFileHostile, RandomFilesNeverBreakReadsOrWrites) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    std::mt19937 rng(11);
    // These are characters the parser treats specially, plus a few letters, digits and high bytes,
    // so that headings, keys and comments turn up often. One byte in four is drawn from the full
    // range instead, and the array's closing NUL is left out of the draw.
    const char alphabet[] = "[]=;\r\n \tabcAB\xE7\xC7\x80\x81\xFF$0x19-";
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        // Lengths run from 0 to 299, so an empty file can occur too.
        const int len = static_cast<int>(rng() % 300);
        for (int i = 0; i < len; ++i)
            bytes += (rng() % 4 == 0) ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % (sizeof alphabet - 1)];
        testing::writeBytes(path, bytes);
        IniFile ini(path);
        const std::string v = ini.readString("a", "b", "def");
        std::int32_t n;
        // The result does not matter and n is not used; the call only has to cope with whatever
        // text was found.
        tryStrToInt(v, n);
        ini.readBool("A", "a", false);
        ini.writeString("a", "b", "\xC3\xA7");
        ini.writeString("new", "k", "v");
        ini.flush();
        IniFile again(path);
        SCOPED_TRACE(round);
        // Read back with the other letter case, so the written value must be the first match even
        // when the random bytes already held such a section or key.
        EXPECT_EQ(again.readString("A", "B", ""), "\xC3\xA7");
        EXPECT_EQ(again.readString("NEW", "K", ""), "v");
    }
}

TEST(IniFileHostile, TenMegabyteLines) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    // 10 << 20 is 10485760 digits, used as key and as value.
    const std::string huge(10 << 20, '7');
    testing::writeBytes(path,
                        "[Config]\r\n" + huge + "=" + huge + "\r\n[Fonte]\r\nTamanho=" + huge + "\r\nCor=$FF\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Config", huge, "").size(), huge.size());
    // The number is far out of range, so it counts as no integer and the default is returned.
    EXPECT_FALSE(ini.readBool("Fonte", "Tamanho", false));
    EXPECT_THROW(strToInt(ini.readString("Fonte", "Tamanho", "")), ConversionError);
    EXPECT_EQ(strToInt(ini.readString("Fonte", "Cor", "")), 255);
}

}  // namespace
}  // namespace korvana
