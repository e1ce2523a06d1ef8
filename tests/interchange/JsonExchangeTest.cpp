/*
 * Tests the JSON export and import of a library, and the text quoting the export uses. A test
 * writes a library through writeRaw, RecordWriter or plain SQL, or writes a JSON file by hand,
 * runs exportJson or importJson, and compares stored rows, file bytes, the wording of the error or
 * the names left in the folder. The tests of failure share one rule: the call throws and no output
 * or temporary file of its own remains. Those about leftovers forge temporary names from real
 * process numbers, so they need POSIX calls such as fork and link.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "InterchangeSupport.h"
#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/JsonFormat.h"
#include "interchange/OutputFiles.h"
#include "store/SampleLibrary.h"
#include "store/SnippetTable.h"
#include "support/DeepStack.h"
#include "support/Sql.h"
#include "support/TestTable.h"

#ifdef KORVANA_HAVE_GENERATOR
#include "LibraryGenerator.h"
#endif

namespace korvana::testing {
namespace {

using interchange::exportJson;
using interchange::importJson;
using interchange::InterchangeError;
namespace fs = std::filesystem;

// A library in the store's layout holding values exactly as given, through
// SQLite's own binding (the store's column types still apply).
void writeRaw(const std::string& path, const std::vector<StoredRecord>& rows) {
    RecordWriter w(path);
    for (const auto& r : rows) w.append(r);
    w.finish();
}

class JsonExchange : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the folder starts empty; the tests that compare
    // its whole list of names depend on that.
    TempDir dir;
    std::string at(const char* name) const { return (dir.path() / name).string(); }
    // Exports the library, imports the result and compares the rows in stored order. The names
    // export.json and back.db are fixed and neither call writes over a file, so a test can use
    // this once.
    void roundTrip(const std::string& library) {
        exportJson(library, at("export.json"));
        const auto result = importJson(at("export.json"), at("back.db"));
        const auto original = storedRows(library);
        EXPECT_EQ(result.records, int(original.size()));
        EXPECT_EQ(storedRows(at("back.db")), original);
    }
};

TEST_F(JsonExchange, TheSampleLibraryComesBackEqual) {
    writeSampleLibrary(at("banco.db"));
    roundTrip(at("banco.db"));
    // Equal rows do not prove an equal layout, so the store's own table class must open the
    // imported file as well.
    SnippetTable back(at("back.db"));
    EXPECT_NO_THROW(back.open());
}

TEST_F(JsonExchange, EveryKindOfValueComesBackByteForByte) {
    // The literal is split because a hex escape takes every hex digit that follows it: "\xfeb"
    // would be read as one number too large for a char.
    const std::string invalidUtf8 = "a\xff\xfe"
                                    "b";
    // The rows mix kinds that are easily confused: null, empty text and an empty blob; "0012" and
    // "2024", which must stay text and not turn into numbers; both ends of the 64-bit range; and
    // infinities, for which JSON has no numeral. Strings holding a zero byte are given with their
    // length, since a plain literal would end there.
    writeRaw(at("banco.db"),
             {
                 {num(1), num(0), txt("Geral"), txt("-"), nul(), nul()},
                 {num(1), num(0), txt(""), txt("vazio"), txt(""), txt("")},
                 {num(1), num(0), nul(), txt("nulo"), nul(), nul()},
                 {txt("x1"), StoredValue::ofReal(2.5), txt("0012"), txt("2024"), txt(invalidUtf8),
                  StoredValue::ofBlob(std::string("\0\1\2", 3))},
                 {num(INT64_MIN), num(INT64_MAX), txt("\xf0\x9f\x98\x80 \"\\/"), txt(std::string("nul\0\x01\x1f", 6)),
                  txt("\r\n\t linhas\r\n"), StoredValue::ofReal(HUGE_VAL)},
                 {txt(""), StoredValue::ofReal(-0.1), StoredValue::ofBlob(""), txt("-"), txt("\xc3\xa9"),
                  StoredValue::ofReal(-HUGE_VAL)},
             });
    roundTrip(at("banco.db"));
}

// Categories nested a million deep go out and come back, on the default
// stack, and the import leaves only the new library behind.
TEST_F(JsonExchange, ATreeAMillionDeepComesBack) {
    constexpr int kDepth = 1'000'000;
    {
        RecordWriter w(at("banco.db"));
        // Level n has ID n and PARENTID n - 1, so level 1 hangs from 0 and each category holds
        // just the next one.
        for (int level = 1; level <= kDepth; ++level)
            w.append({num(level), num(level - 1), txt("c"), txt("-"), nul(), nul()});
        // Reuses the ID of the deepest category and has a null CATEGORIA, so it counts as a record
        // but not as a category: 1,000,001 records against 1,000,000 categories.
        w.append({num(kDepth), num(0), nul(), txt("fundo"), txt("no fim"), nul()});
        w.finish();
    }
    // Code that recursed once per level would overflow here: a usual 8 MiB stack leaves about 8
    // bytes for each of a million levels.
    onDefaultStack([&] {
        exportJson(at("banco.db"), at("export.json"));
        const auto result = importJson(at("export.json"), at("back.db"));
        EXPECT_EQ(result.records, kDepth + 1);
        EXPECT_EQ(result.tree.categories, kDepth);
        EXPECT_TRUE(result.tree.hidden.empty());
        EXPECT_TRUE(result.tree.messages.empty());
    });
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"banco.db", "back.db", "export.json"}));
}

TEST_F(JsonExchange, TheFileIsTheDocumentedFormat) {
    writeRaw(at("banco.db"), {{num(1), num(0), txt("Geral"), txt("-"), nul(), nul()},
                              {num(1), StoredValue::ofReal(1.5), txt(""), txt("Ol\xc3\xa1"), txt("a\r\nb"), nul()}});
    exportJson(at("banco.db"), at("out.json"));
    // Records stand one to a line, with a comma after each but the last. The real goes out as
    // {"real":1.5}, apart from the integers, and the accented letter keeps its UTF-8 bytes while
    // the line break is escaped. Any change to these bytes, even in spacing, fails here.
    EXPECT_EQ(bytesOf(at("out.json")),
              "{\"format\":\"korvana-library\",\"version\":1,\n"
              "\"fields\":[\"ID\",\"PARENTID\",\"CATEGORIA\",\"DESCRICAO\",\"CODIGO\",\"NOTAS\"],\n"
              "\"records\":[\n"
              "{\"ID\":1,\"PARENTID\":0,\"CATEGORIA\":\"Geral\",\"DESCRICAO\":\"-\",\"CODIGO\":null,\"NOTAS\":null},\n"
              "{\"ID\":1,\"PARENTID\":{\"real\":1.5},\"CATEGORIA\":\"\",\"DESCRICAO\":\"Ol\xc3\xa1\","
              "\"CODIGO\":\"a\\r\\nb\",\"NOTAS\":null}\n"
              "]}\n");
}

#ifdef KORVANA_HAVE_GENERATOR
TEST_F(JsonExchange, AGeneratedLargeLibraryComesBackEqual) {
    bench::LibraryOptions options;
    options.records = 20000;
    bench::generateLibrary(at("banco.db"), options);
    // The rows are compared in order, so a record lost, repeated or moved between batches would
    // show.
    roundTrip(at("banco.db"));
}
#endif

TEST_F(JsonExchange, ARecordTheImportWouldRefuseStopsTheExportWhereverItIs) {
    // Thousands of records go out in many batches; the refused one may be
    // the first, in a later batch, or the last. Its ID column has no type,
    // so the text "1e3" stays text, and the import would read it as 1000.
    for (const int refused : {1, 2600, 5000}) {
        SCOPED_TRACE(refused);
        // The SQL creates the table afresh, which would fail on the file left by the previous
        // round.
        fs::remove(at("banco.db"));
        // printf('%.300c', 'c') repeats the letter 300 times, so 5000 rows come to about 1.5 MB.
        exec(at("banco.db"), "CREATE TABLE snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS);"
                             "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 5000) "
                             "INSERT INTO snippets SELECT 1, 0, NULL, 's' || n, printf('%.300c', 'c'), NULL FROM r;"
                             "UPDATE snippets SET ID = '1e3' WHERE rowid = " +
                                 std::to_string(refused));
        try {
            exportJson(at("banco.db"), at("out.json"));
            ADD_FAILURE() << "exported";
        } catch (const InterchangeError& e) {
            // The message counts records from 1 in stored order. The rows were inserted in that
            // order too, so rowid 2600 must be reported as "registro 2600".
            EXPECT_NE(std::string(e.what()).find("registro " + std::to_string(refused) + " guarda o texto \"1e3\""),
                      std::string::npos)
                << e.what();
        }
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
        // Neither out.json nor a temporary file may remain, even when thousands of good records
        // came before the refused one.
        EXPECT_EQ(names, std::set<std::string>{"banco.db"});
    }
}

TEST_F(JsonExchange, AFileThatBreaksHalfwayThroughStopsTheExportCleanly) {
    exec(at("banco.db"), "CREATE TABLE snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS);"
                         "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 5000) "
                         "INSERT INTO snippets SELECT 1, 0, NULL, 's' || n, printf('%.300c', 'c'), NULL FROM r;");
    // A page well into the table is overwritten: the read fails there,
    // while the records before it are already being written.
    const auto size = fs::file_size(at("banco.db"));
    // Makes sure the file is long enough for a page three fifths of the way in to lie well inside
    // the table.
    ASSERT_GT(size, 200u * 4096u);
    {
        // Opening for reading as well as writing keeps the file's contents; output mode alone
        // would empty it. The stream closes at the end of the block, so the damage is in the file
        // before the export reads it.
        std::fstream f(at("banco.db"), std::ios::in | std::ios::out | std::ios::binary);
        // The division comes first, so the offset falls on a page boundary: 400 pages of 4096
        // bytes give page index 240, offset 983,040.
        f.seekp(std::streamoff(size / 4096 * 3 / 5 * 4096));
        // 0xFF is not a valid b-tree page type, so SQLite reports the database as malformed when
        // it reaches this page.
        const std::string garbage(4096, '\xff');
        f.write(garbage.data(), std::streamsize(garbage.size()));
    }
    try {
        exportJson(at("banco.db"), at("out.json"));
        ADD_FAILURE() << "exported";
    } catch (const InterchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("Não foi possível ler a biblioteca"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Nada foi gravado"), std::string::npos) << e.what();
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"banco.db"});
}

TEST_F(JsonExchange, NeverWritesOverAFileAndExplainsANonLibrary) {
    writeSampleLibrary(at("banco.db"));
    writeBytes(at("taken.json"), "mine");
    // The source is a good library, so the refusal can come only from the target already being
    // there; the bytes compared next show it was left alone.
    EXPECT_THROW(exportJson(at("banco.db"), at("taken.json")), InterchangeError);
    EXPECT_EQ(bytesOf(at("taken.json")), "mine");
    exportJson(at("banco.db"), at("ok.json"));
    EXPECT_THROW(importJson(at("ok.json"), at("banco.db")), InterchangeError);

    // Without SQLite's header this is no library at all, and the message must point the user to
    // convert-paradox.
    writeBytes(at("old.db"), std::string(4096, '\x03'));
    try {
        exportJson(at("old.db"), at("x.json"));
        ADD_FAILURE();
    } catch (const InterchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("convert-paradox"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(at("x.json")));
}

// One refused input: the label shown when a check fails, the whole content of the file, and a
// fragment the error message must contain.
struct Hostile {
    const char* name;
    std::string json;
    const char* messagePart;
};

// Wraps records in the outer object. The head must end with a comma, because "records" follows it
// directly. The "fields" key is left out, which the import accepts.
std::string doc(const std::string& records, const std::string& head = "\"format\":\"korvana-library\",\"version\":1,") {
    return "{" + head + "\"records\":[" + records + "]}";
}
// Both arguments are raw JSON, not text to be quoted: rec("1.5") writes a number, and a string
// needs its own quotes. This lets a case put any value, valid or not, in ID or CODIGO.
std::string rec(const std::string& id = "1", const std::string& codigo = "null") {
    return "{\"ID\":" + id + ",\"PARENTID\":0,\"CATEGORIA\":\"A\",\"DESCRICAO\":\"-\",\"CODIGO\":" + codigo +
           ",\"NOTAS\":null}";
}

TEST_F(JsonExchange, RefusesMalformedOrHostileJsonAndWritesNothing) {
    // The cut at 60 bytes falls inside the first record: the outer object and its keys take 51,
    // and 9 more end just after the quote that opens PARENTID. 9223372036854775808 is the first
    // integer above the signed 64-bit range. The identifier texts "+12", " 12" and "12.0" are
    // refused because SQLite would store them as the number 12, which is not what was written.
    const std::vector<Hostile> cases = {
        {"not json", "hello", "JSON malformado: uma palavra que o JSON não conhece"},
        {"cut short", doc(rec()).substr(0, 60), "JSON malformado"},
        {"trailing bytes", doc(rec()) + "x", "JSON malformado: há algo depois do fim"},
        {"not an object", "[1]", "não começa com um objeto"},
        {"another format", doc(rec(), "\"format\":\"other\",\"version\":1,"), "\"format\""},
        {"no format", doc(rec(), "\"version\":1,"), "falta a chave \"format\""},
        {"a newer version", doc(rec(), "\"format\":\"korvana-library\",\"version\":2,"), "versão 2"},
        {"version as text", doc(rec(), "\"format\":\"korvana-library\",\"version\":\"1\","), "tipo errado"},
        {"unknown key", doc(rec(), "\"format\":\"korvana-library\",\"version\":1,\"x\":1,"), "chave desconhecida"},
        {"other fields", doc(rec(), "\"format\":\"korvana-library\",\"version\":1,\"fields\":[\"ID\"],"),
         "seis campos"},
        {"records not a list", "{\"format\":\"korvana-library\",\"version\":1,\"records\":{}}", "tipo errado"},
        {"a record as a list", doc("[1,0,\"A\",\"-\",null,null]"), "deve ser um objeto"},
        {"a field missing", doc("{\"ID\":1,\"PARENTID\":0,\"CATEGORIA\":\"A\",\"DESCRICAO\":\"-\",\"CODIGO\":null}"),
         "falta o campo NOTAS no registro 1"},
        {"a field twice", doc("{\"ID\":1,\"ID\":2}"), "aparece duas vezes"},
        {"an unknown field", doc("{\"id\":1}"), "campo desconhecido"},
        {"a boolean", doc(rec("true")), "campo ID do registro 1 tem um tipo"},
        {"a fraction", doc(rec("1.5")), "parte fracionária"},
        {"an integer beyond 64 bits", doc(rec("99999999999999999999")), "fora dos 64 bits"},
        {"2^64", doc(rec("18446744073709551616")), "fora dos 64 bits"},
        {"2^63", doc(rec("9223372036854775808")), "fora dos 64 bits"},
        {"an identifier text SQLite would read as another number", doc(rec("\"+12\"")), "\"+12\""},
        {"an identifier text with blanks", doc(rec("\" 12\"")), "leria de outro modo"},
        {"an identifier text with a point", doc(rec("\"12.0\"")), "leria de outro modo"},
        {"a list value", doc(rec("[1]")), "tipo que não é aceito"},
        {"an unknown object", doc(rec("1", "{\"x\":1}")), "chave desconhecida \"x\""},
        {"bad base64", doc(rec("1", "{\"bytes\":\"***\"}")), "base64"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "não começa com um objeto"},
        {"deep nesting in a value", doc(rec("1", "{\"real\":" + std::string(100000, '[') + "}")), "tipo"},
        {"a huge value", doc(rec("1", "\"" + std::string(300000, 'x') + "\"")), "limite"},
        {"invalid UTF-8", doc(rec("1", "\"\xff\"")), "JSON malformado: um texto que não é UTF-8"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(at("in.json"), c.json);
        try {
            // The first limit is for the whole input, the second for one value. The 300,000-byte
            // text is under the first, 1,048,576, and over the second, 200,000, so it tests the
            // limit on a value. The 200,000 brackets fit in the first and are refused for what
            // they are.
            importJson(at("in.json"), at("out.db"), {1 << 20, 200000});
            ADD_FAILURE() << "imported";
        } catch (const InterchangeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
        EXPECT_EQ(folderContents(dir.path()).size(), 1u);  // in.json alone
    }
    // The same good document is refused when the whole input may have only 10 bytes, then accepted
    // under the limits used for all the cases, so those limits alone did not cause the refusals.
    // The second call also needs the first to have left no out.db.
    writeBytes(at("in.json"), doc(rec()));
    EXPECT_THROW(importJson(at("in.json"), at("out.db"), {10, 200000}), InterchangeError);
    EXPECT_NO_THROW(importJson(at("in.json"), at("out.db"), {1 << 20, 200000}));
}

// Every way of writing a value reads as the same bytes, whether the import
// reads it on its fast way or gives up and reads the file with nlohmann-json
// (surrogate pairs, reals); long texts put their escapes and multi-byte
// characters across the reader's 64 KiB steps.
// Lists and objects nested a million deep, where the format has none, at
// the top and inside a value: refused at the first, with nothing written,
// under the default limits and on the default stack.
TEST_F(JsonExchange, NestingAMillionDeepIsRefusedAtItsStart) {
    const std::string open(1'000'000, '['), close(1'000'000, ']');
    // Half a million openings of 8 bytes each, about 4 MB, and none is closed. The message
    // expected is about a type, so the refusal has to come before the missing end is reached.
    const std::string objects = [] {
        std::string s;
        for (int i = 0; i < 500'000; ++i) s += "{\"real\":";
        return s;
    }();
    const std::vector<Hostile> cases = {
        {"lists at the top", open + close, "não começa com um objeto"},
        {"lists in a value", doc(rec("1", open + close)), "tipo que não é aceito"},
        {"objects in a value", doc(rec("1", objects)), "tipo"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(at("in.json"), c.json);
        // Parsing that recursed once for each bracket would run out of stack before it could
        // refuse anything.
        onDefaultStack([&] {
            try {
                importJson(at("in.json"), at("out.db"));
                ADD_FAILURE() << "imported";
            } catch (const InterchangeError& e) {
                EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("Nada foi gravado"), std::string::npos) << e.what();
            }
        });
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
        EXPECT_EQ(left, std::set<std::string>{"in.json"});
    }
}

TEST_F(JsonExchange, EveryWayOfWritingAValueReadsAsTheSameBytes) {
    // Each pair is the JSON as written in CODIGO and the value it must be stored as. The
    // surrogates d83d and de00 join to 0x10000 + 0xF400 + 0x200 = U+1F600, four bytes in UTF-8.
    // The base64 "/w==" decodes to the single byte 0xFF, which no JSON text could carry.
    std::vector<std::pair<std::string, StoredValue>> cases = {
        {"\"a\\/b\\u00e9\\u00E9\\u0000\\u20ac\\\"\\\\\\b\\f\\n\\r\\t\"",
         txt(std::string("a/b\xc3\xa9\xc3\xa9") + '\0' + "\xe2\x82\xac\"\\\b\f\n\r\t")},
        {"\"\\ud83d\\ude00\"", txt("\xf0\x9f\x98\x80")},
        {"\"\xf0\x9f\x98\x80\x7f\"", txt("\xf0\x9f\x98\x80\x7f")},
        {"{\"bytes\":\"/w==\"}", txt("\xff")},
        {" null ", nul()},
    };
    // Numbers in ID, whose column keeps them numbers.
    const std::pair<std::string, StoredValue> identifiers[] = {
        {"-5", num(-5)},
        {"-0", num(0)},
        {"9223372036854775807", num(INT64_MAX)},
        {"-9223372036854775808", num(INT64_MIN)},
        {"{\"real\":1.5}", StoredValue::ofReal(1.5)},
    };
    // The text starts 115 bytes into the file and the repeated part is made of 7-byte units: 2 for
    // the escape, 2 for é, 3 for €. Offset 65,536 falls 65 - shift bytes into that part. With
    // shift 0 it is just before an é, with 1 inside an escape, with 2 between two units, and with
    // 3 inside a €.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        std::string written(65536 - 180 + shift, 'x'), read = written;
        // Both strings grow together: written gets a backslash and an n, read gets the real line
        // feed, and the multi-byte characters are the same in both.
        for (int i = 0; i < 40; ++i) written += "\\n\xc3\xa9\xe2\x82\xac", read += "\n\xc3\xa9\xe2\x82\xac";
        cases.emplace_back("\"" + written + "\"", txt(read));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first.substr(0, 40));
        // Every case has its own pair of names, because an import does not write over an existing
        // library.
        const std::string json = at(("in" + std::to_string(i) + ".json").c_str());
        const std::string db = at(("out" + std::to_string(i) + ".db").c_str());
        // The blanks around the records and the comma are part of the test. The second record
        // shows that the reader goes on at the right place after the value.
        writeBytes(json, "\n" + doc(rec("1", cases[i].first) + " , " + rec("-7")) + "\n");
        EXPECT_EQ(importJson(json, db).records, 2);
        const auto rows = storedRows(db);
        ASSERT_EQ(rows.size(), 2u);
        // Index 4 is CODIGO, in the order ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS.
        EXPECT_EQ(rows[0][4], cases[i].second);
        EXPECT_EQ(rows[1][0], num(-7));
    }
    for (const auto& [written, value] : identifiers) {
        SCOPED_TRACE(written);
        writeBytes(at("id.json"), doc(rec(written) + "," + rec("2")));
        fs::remove(at("id.db"));
        importJson(at("id.json"), at("id.db"));
        EXPECT_EQ(storedRows(at("id.db")).at(0)[0], value);
    }
}

TEST_F(JsonExchange, BlankSpaceBetweenValuesIsNoValueOverTheLimit) {
    const std::string blanks(5000, ' ');
    // Six runs of 5000 blanks put 30,000 bytes between the tokens. Each run is five times the
    // limit for one value, yet the file stays far below the limit for the whole input.
    writeBytes(at("in.json"), "{" + blanks + "\"format\":\"korvana-library\",\"version\":1," + blanks +
                                  "\"records\":[" + blanks + rec() + blanks + "]" + blanks + "}" + blanks);
    const auto result = importJson(at("in.json"), at("out.db"), {1 << 20, 1000});
    EXPECT_EQ(result.records, 1);
    // A text of as many blanks is one value over it.
    writeBytes(at("long.json"), doc(rec("1", "\"" + blanks + "\"")));
    try {
        importJson(at("long.json"), at("long.db"), {1 << 20, 1000});
        ADD_FAILURE() << "imported";
    } catch (const InterchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("limite de 1000 bytes"), std::string::npos) << e.what();
    }
}

TEST_F(JsonExchange, AnIdentifierWrittenAsIntegerTextIsTheIntegerTheProgramReads) {
    // "0012" and "-0" are written with digits and at most a minus sign, so they are taken as the
    // integers 12 and 0. The first record thus gets the same ID as the second, which writes it as
    // a number.
    writeBytes(at("in.json"), doc("{\"ID\":\"0012\",\"PARENTID\":\"0\",\"CATEGORIA\":\"A\",\"DESCRICAO\":\"-\","
                                  "\"CODIGO\":null,\"NOTAS\":null},"
                                  "{\"ID\":12,\"PARENTID\":\"-0\",\"CATEGORIA\":null,\"DESCRICAO\":\"s\","
                                  "\"CODIGO\":null,\"NOTAS\":null},"
                                  "{\"ID\":\"abc\",\"PARENTID\":0,\"CATEGORIA\":null,\"DESCRICAO\":\"t\","
                                  "\"CODIGO\":null,\"NOTAS\":null}"));
    const auto result = importJson(at("in.json"), at("out.db"));
    const auto rows = storedRows(at("out.db"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], num(12));
    EXPECT_EQ(rows[0][1], num(0));
    EXPECT_EQ(rows[1][1], num(0));
    EXPECT_EQ(rows[2][0], txt("abc"));  // a word stays text, and the rebuild stops on it as before
    // The import itself succeeds and keeps all three rows; the failed rebuild of the tree is
    // reported in the result, not thrown.
    EXPECT_FALSE(result.tree.rebuildError.empty());
}

TEST_F(JsonExchange, TargetNamesNearTheLimitAreNotRefusedForTheTemporaryName) {
    writeSampleLibrary(at("banco.db"));
    // A temporary name built around this one would add at least 13 bytes for its dots, process
    // number, counter and ending. That makes 258, over the 255 that common Linux file systems
    // allow, so the full name cannot simply be wrapped.
    const std::string longName = std::string(240, 'j') + ".json";  // 245 bytes
    exportJson(at("banco.db"), (dir.path() / longName).string());
    // 240 bytes: SQLite needs 8 more for the library's own "-journal".
    const std::string longLibrary = std::string(237, 'b') + ".db";
    importJson((dir.path() / longName).string(), (dir.path() / longLibrary).string());
    EXPECT_EQ(storedRows((dir.path() / longLibrary).string()), storedRows(at("banco.db")));
}

// Returns the number of a process that has ended. The wait matters: until it is reaped, an ended
// child stays in the process table as a zombie and its number still seems to be in use.
pid_t deadProcess() {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and stream buffers copied from the test process, which would
    // otherwise run or be written a second time.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(JsonExchange, NamesADeadProcessOfTheSameNumberLeftAreSkipped) {
    // Process numbers come round again; the next names this process would
    // take are already there, left by one that died, and stay untouched.
    writeSampleLibrary(at("banco.db"));
    // Asking for a name uses up a number, so the next one is one higher. If the probe ends in
    // "-7.parcial", stoi stops at the point, reads 7, and next is 8.
    const std::string probe = interchange::temporaryName("x");  // ".x.<pid>-<n>.parcial"
    const int next = std::stoi(probe.substr(probe.rfind('-') + 1)) + 1;
    const std::string pid = std::to_string(::getpid());
    std::set<std::string> leftovers;
    // With next at 8, the numbers 8 to 12 are taken for both targets, so trying just one more name
    // would not be enough. The files carry this process's number, which is alive, so the removal
    // of dead runs' files must leave them alone.
    for (int n = next; n < next + 5; ++n)
        for (const char* target : {"out.json", "new.db"}) {
            const std::string name = std::string(".") + target + "." + pid + "-" + std::to_string(n) + ".parcial";
            writeBytes(at(name.c_str()), "left by a dead process");
            leftovers.insert(name);
        }
    exportJson(at("banco.db"), at("out.json"));
    importJson(at("out.json"), at("new.db"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    std::set<std::string> want = leftovers;
    want.insert({"banco.db", "out.json", "new.db"});
    EXPECT_EQ(names, want);
    for (const std::string& name : leftovers) EXPECT_EQ(bytesOf(at(name.c_str())), "left by a dead process");
}

TEST_F(JsonExchange, ALaterRunRemovesWhatADeadRunLeftBesideItsTarget) {
    writeSampleLibrary(at("banco.db"));
    // Whether a leftover goes or stays depends on the process number in its name, so the test
    // needs one that has ended and one that is surely running, its own.
    const std::string dead = std::to_string(deadProcess());
    const std::string live = std::to_string(::getpid());
    writeBytes(at(("."
                   "out.json." +
                   dead + "-1.parcial")
                      .c_str()),
               "half an export");
    // Of the two leftovers from the dead process, the one named for out.json is for the export to
    // remove, and this one for the import.
    writeBytes(at(("."
                   "new.db." +
                   dead + "-4.parcial")
                      .c_str()),
               "half an import");
    // Must survive: its process is alive and could still be writing to it, although the target is
    // the same.
    writeBytes(at(("."
                   "out.json." +
                   live + "-77.parcial")
                      .c_str()),
               "a run still going");
    // Must survive too: its process is dead, but a run clears only what was left for its own
    // target.
    writeBytes(at(("."
                   "other.json." +
                   dead + "-1.parcial")
                      .c_str()),
               "another target's");
    exportJson(at("banco.db"), at("out.json"));
    importJson(at("out.json"), at("new.db"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"banco.db", "out.json", "new.db", ".out.json." + live + "-77.parcial",
                                            ".other.json." + dead + "-1.parcial"}));
}

// SQLite's journal of a killed run's temporary library, and the temporary
// name a run killed between the link and the unlink of publishing left on
// its finished library: the next run on that target removes both, even when
// it refuses because the library is there.
TEST_F(JsonExchange, ALaterRunRemovesADeadRunsJournalAndSecondName) {
    writeSampleLibrary(at("banco.db"));
    exportJson(at("banco.db"), at("out.json"));
    importJson(at("out.json"), at("new.db"));
    const std::string dead = std::to_string(deadProcess());
    const std::string second = ".new.db." + dead + "-5.parcial";
    // A hard link gives the finished library a second name for the same data, so removing the
    // temporary name must leave new.db whole.
    ASSERT_EQ(::link(at("new.db").c_str(), at(second.c_str()).c_str()), 0);
    writeBytes(at((second + "-journal").c_str()), "");
    // This journal has no database of the same name beside it, so a cleanup that looked only for
    // the .parcial files would miss it.
    writeBytes(at((".new.db." + dead + "-6.parcial-journal").c_str()), "a journal without its file");
    writeBytes(at((".out.json." + dead + "-2.parcial").c_str()), "half an export");
    const std::string library = bytesOf(at("new.db"));
    // Both targets exist, so both calls must refuse, and the leftovers have to be gone all the
    // same.
    EXPECT_ANY_THROW(importJson(at("out.json"), at("new.db")));
    EXPECT_ANY_THROW(exportJson(at("banco.db"), at("out.json")));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"banco.db", "out.json", "new.db"}));
    // The second name shared its data with the library, so a cleanup that emptied or rewrote the
    // file instead of only removing the name would show here.
    EXPECT_EQ(bytesOf(at("new.db")), library);
}

// The export's own escaping writes the bytes nlohmann-json's dump() wrote
// before it, for every byte value and with escapes and multi-byte
// characters on either side of each eight- and sixteen-byte step; invalid UTF-8 adds nothing.
TEST(JsonText, IsWrittenAsNlohmannJsonWritesIt) {
    std::vector<std::string> texts = {"", "plain", "\x7f", "ação", "€", "😀", "\"\\/", "a\r\nb\tc\bd\fe"};
    // Covers all 128 ASCII values, the zero byte included: it is added as a char, so the string
    // does not end at it.
    for (int c = 0; c < 0x80; ++c) texts.push_back(std::string("x") + char(c) + "y");
    for (const std::string& piece : {std::string("\""), std::string("\\"), std::string("\x01"), std::string("é"),
                                     std::string("€"), std::string("😀"), std::string("\x1f")})
        for (std::size_t length : {17, 40})  // across one, two and three 16-byte blocks
            for (std::size_t at = 0; at <= length; ++at) {
                // The piece goes into every position of a 17-byte and a 40-byte text, which puts
                // it at the start, the end and across the edge of a block. That makes 18 + 41 = 59
                // texts for each of the seven pieces.
                std::string t(length, 'a');
                t.insert(at, piece);
                texts.push_back(t);
            }
    // Escapes back to back, and long texts that make the output grow many times.
    texts.push_back(std::string(100, '"') + std::string(100, 'p') + std::string(100, '\x01'));
    std::string code, mixed;
    for (int line = 0; line < 5000; ++line) code += "    x = f(\"" + std::to_string(line) + "\");\r\n";
    // Each cycle is é with a tab, 3 bytes, and then six letters. Nine bytes share no factor with 8
    // or 16, so the escapes fall at a different place in each following block.
    for (int i = 0; i < 20000; ++i) mixed += (i % 7 == 0) ? std::string("é\t") : std::string(1, char('a' + i % 26));
    texts.push_back(code);
    texts.push_back(mixed);
    for (const std::string& text : texts) {
        // Starts with text already in place, because the function appends and must keep what the
        // caller has written so far.
        std::string out = "before";
        ASSERT_TRUE(interchange::json::appendQuotedText(out, text)) << text;
        EXPECT_EQ(out, "before" + nlohmann::json(text).dump()) << text;
    }
    // The inputs are a byte UTF-8 never uses, a character cut off at the end, an overlong form, an
    // encoded surrogate, a code point above U+10FFFF, a three-byte character with two bytes, and a
    // continuation byte without a start. Two of them open with plain letters or digits, so the
    // error comes after bytes that could already have been copied.
    const std::string invalid[] = {"\xff",
                                   "abcdefgh\xc3",
                                   "\xc0\x80",
                                   "\xed\xa0\x80",
                                   "\xf4\x90\x80\x80",
                                   "0123456789\xe2\x82",
                                   "\x80"
                                   "abc"};
    for (const std::string& text : invalid) {
        std::string out = "before";
        EXPECT_FALSE(interchange::json::appendQuotedText(out, text));
        // On failure the opening quote and the valid bytes before the error must be gone too, so
        // the caller can write the value in another form at the same place.
        EXPECT_EQ(out, "before");
    }
}

}  // namespace
}  // namespace korvana::testing
