// Field values: kinds, no value, names, conversions, edit and post, the
// width of short text, and text stored byte for byte.
#include <gtest/gtest.h>

#include "store/ShortText.h"
#include "store/SnippetTable.h"
#include "store/TableFixture.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// The count is in copies, not bytes: 300 copies of a two-byte character make 600 bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Turns the outcome into text, so one comparison checks both that an error was raised and what it
// says. Exceptions of other types pass through and fail the test.
std::string errorOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const StoreError& e) {
        return e.what();
    }
    return "<no error>";
}

// Runs raw SQL on a table file, as another program would.
void execOn(const std::string& path, const char* sql) {
    // The SQL may hold several statements separated by semicolons; sqlite3_exec runs them in turn.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class Fields : public TableFixture {};

TEST_F(Fields, EachFieldReadsWithItsKind) {
    // A category keeps its name in CATEGORIA and has "-" in DESCRICAO; a snippet keeps its name in
    // DESCRICAO. That is why the first record reads "-" below.
    openWith({category(7, 3, "Python"), snippet(7, "Ler CSV", "import csv", "notas")});
    EXPECT_EQ(table.fieldValue("ID"), Value(std::int64_t(7)));
    EXPECT_EQ(table.fieldValue("PARENTID"), Value(std::int64_t(3)));
    EXPECT_EQ(table.fieldValue("CATEGORIA"), Value(std::string("Python")));
    EXPECT_EQ(table.fieldValue("DESCRICAO"), Value(std::string("-")));
    table.next();
    EXPECT_EQ(table.fieldValue("CODIGO"), Value(std::string("import csv")));
    EXPECT_EQ(table.fieldValue("NOTAS"), Value(std::string("notas")));
}

TEST_F(Fields, NoValueReadsAsEmptyTextInLongFieldsOnly) {
    // A default Row holds no value in any field.
    openWith({Row{}});
    for (const char* f : {"ID", "PARENTID", "CATEGORIA", "DESCRICAO"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(isNull(table.fieldValue(f)));
    }
    for (const char* f : {"CODIGO", "NOTAS"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(table.fieldValue(f), Value(std::string()));
    }
    // The typed readers have no way to report a missing value, so they give 0 and empty text; only
    // fieldValue tells the short fields' missing values apart.
    EXPECT_EQ(table.intField("ID"), 0);
    EXPECT_EQ(table.textField("DESCRICAO"), "");
    EXPECT_EQ(table.codigoOf(1), "");
}

TEST_F(Fields, NamesMatchWithoutRegardToCase) {
    openWith({snippet(4, "nome", "codigo")});
    EXPECT_EQ(table.textField("descricao"), "nome");
    EXPECT_EQ(table.textField("Codigo"), "codigo");
    EXPECT_EQ(table.intField("id"), 4);
}

TEST_F(Fields, AnUnknownNameIsRefusedWithItsName) {
    openWith({snippet(1, "a")});
    const std::vector<std::function<void()>> uses = {
        [&] { table.fieldValue("NOME"); },
        [&] { table.intField("NOME"); },
        [&] { table.textField("NOME"); },
        [&] {
            // setFieldValue is refused outside edit mode, so the edit comes first to leave the
            // unknown name as the only reason for the error.
            table.edit();
            table.setFieldValue("NOME", std::string("x"));
        },
    };
    for (const auto& use : uses) EXPECT_EQ(errorOf(use), "Field 'NOME' not found");
    // The name is compared whole: a trailing space is not trimmed, and the message repeats it as
    // given.
    EXPECT_EQ(errorOf([&] { table.fieldValue("ID "); }), "Field 'ID ' not found");
}

// Values another program may have left in a record, and what the readers make of them.
TEST_F(Fields, ConversionsOfValuesTheProgramNeverWrites) {
    struct Case {
        const char* sqlValue;
        std::string asInt;  // the integer, or the error
        std::string asText;
    };
    const std::string notInteger = "Could not convert variant of type (String) into type (Integer)";
    // SQLite's integer affinity acts before the readers do: 3.0 is stored as the integer 3, while
    // 2.5, 'abc' and the blob keep their types. The integer reader then refuses whatever is not an
    // integer, with the String wording even for 2.5, and refuses 2147483648 as one above the
    // 32-bit maximum. The text reader accepts every case.
    const Case cases[] = {
        {"NULL", "0", ""},
        {"42", "42", "42"},
        {"-7", "-7", "-7"},
        {"'12'", "12", "12"},  // the column's integer affinity makes it a number
        {"'abc'", notInteger, "abc"},
        {"''", notInteger, ""},
        {"3.0", "3", "3"},
        {"2.5", notInteger, "2.5"},
        {"2147483647", "2147483647", "2147483647"},
        {"2147483648", "Could not convert variant of type (Int64) into type (Integer)", "2147483648"},
        {"x'4142'", notInteger, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlValue);
        TempDir d;
        SnippetTable t(d.file("banco.db"));
        writeTable(t.path(), {});
        // The value is pasted in as an SQL literal so that SQLite itself decides its type; a write
        // through the table would convert it first.
        execOn(t.path(), (std::string("INSERT INTO snippets (ID) VALUES (") + c.sqlValue + ")").c_str());
        t.open();
        std::string asInt;
        try {
            asInt = std::to_string(t.intField("ID"));
        } catch (const StoreError& e) {
            asInt = e.what();
        }
        EXPECT_EQ(asInt, c.asInt);
        EXPECT_EQ(t.textField("ID"), c.asText);
        // The bulk reader has to give the stored value as fieldValue does, with no conversion of
        // its own.
        EXPECT_EQ(t.readShortFields().at(0).id, t.fieldValue("ID"));
    }
}

// The rebuild's scan reads the short fields without values: every type a
// file may hold gives the names, kinds, identifiers and conversion errors of
// the values, and the fingerprint the write checks compare against.
TEST(RebuildRecords, AgreeWithTheValuesForEveryStoredType) {
    // Each number is stored once in both ID and PARENTID, and once in PARENTID beside a good ID.
    // The names are tried in every pairing of CATEGORIA and DESCRICAO. That makes 10 x 2 + 9 x 9 =
    // 101 records. The name '- ' with its space is there because only an exact "-" marks a
    // category.
    const char* numbers[] = {"NULL", "42", "'12'", "'abc'", "''", "3.0", "2.5", "2147483648", "-2147483649", "x'4142'"};
    const char* names[] = {"NULL", "'nome'", "'-'", "''", "7", "2.5", "x'2d'", "x'6e6f6d65'", "'- '"};
    TempDir d;
    SnippetTable t(d.file("banco.db"));
    writeTable(t.path(), {});
    std::string sql;
    for (const char* n : numbers) {
        sql += std::string("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (") + n + ", " + n +
               ", 'c', '-');";
        sql +=
            std::string("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, ") + n + ", 'c', 'd');";
    }
    for (const char* a : names)
        for (const char* b : names)
            sql += std::string("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1, 0, ") + a + ", " +
                   b + ");";
    // The rows must be in the file before the open, so that the open's own scan meets them.
    execOn(t.path(), sql.c_str());
    t.open();
    // Gives the digits or the error's text, so two readers can be compared whether they succeed or
    // fail.
    auto number = [](auto convert) {
        try {
            return std::to_string(convert());
        } catch (const StoreError& e) {
            return std::string(e.what());
        }
    };
    // From the open's scan, then from a scan of their own.
    const std::vector<RebuildRecord> fromOpen = t.readRebuildRecords();
    // Another program's write makes every record check compare the row.
    execOn(t.path(), "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (9, 0, 'x', 'y')");
    // The loop runs over the records known at the open; the row just inserted has no number in
    // this table.
    for (int r = 1; r <= int(fromOpen.size()); ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        EXPECT_EQ(t.checkRecord(r), SnippetTable::RecordState::Same);
    }
    const std::vector<ShortRecord> values = t.readShortFields();
    const std::vector<RebuildRecord> scanned = t.readRebuildRecords();
    // The sizes stay equal although the file now has one row more, because none of these reads
    // takes in a row that came after the open.
    ASSERT_EQ(fromOpen.size(), values.size());
    ASSERT_EQ(scanned.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const ShortRecord& v = values[i];
        // The pointer is null when the value is not text, so a record without DESCRICAO counts as
        // a snippet.
        const auto* descricao = std::get_if<std::string>(&v.descricao);
        const bool category = descricao && *descricao == "-";
        for (const RebuildRecord* r : {&fromOpen[i], &scanned[i]}) {
            EXPECT_EQ(number([&] { return idOf(*r); }), number([&] { return valueToInt(v.id); }));
            EXPECT_EQ(number([&] { return parentIdOf(*r); }), number([&] { return valueToInt(v.parentId); }));
            EXPECT_EQ(r->category, category);
            // The name comes from CATEGORIA for a category and from DESCRICAO for a snippet, and a
            // missing name must come out as empty text in both readers.
            EXPECT_EQ(r->name, valueToText(category ? v.categoria : v.descricao));
        }
        // Asked again after the second scan, which must leave each record recognised as unchanged.
        EXPECT_EQ(t.checkRecord(int(i) + 1), SnippetTable::RecordState::Same);
    }
}

TEST_F(Fields, PostWritesTheRecordInPlace) {
    // The edited record has a neighbour on each side, so a write that lands on the wrong row is
    // noticed.
    openWith({snippet(1, "a"), snippet(1, "b", "old code"), snippet(1, "c")});
    table.goToRecord(2);
    table.edit();
    table.setFieldValue("CODIGO", std::string("new code"));
    table.setFieldValue("DESCRICAO", std::string("b2"));
    // Before the post the edit buffer shows, but nothing is stored.
    EXPECT_EQ(table.textField("CODIGO"), "new code");
    EXPECT_EQ(*readTable(path)[1].codigo, "old code");
    table.post();
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(table.recordCount(), 3);
    auto rows = readTable(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[1].codigo, "new code");
    EXPECT_EQ(*rows[1].descricao, "b2");
    EXPECT_EQ(*rows[0].descricao, "a");
    EXPECT_EQ(*rows[2].descricao, "c");
    // The neighbour without code still has no value; the post did not turn it into empty text.
    EXPECT_FALSE(rows[0].codigo.has_value());
}

TEST_F(Fields, ChangingTheIdentifierMovesNoRecord) {
    openWith({category(1, 0, "A"), category(2, 0, "B"), snippet(1, "s")});
    table.goToRecord(3);
    table.edit();
    // The identifier is plain data and not the key of the record. The snippet moves from category
    // 1 to category 2 by its ID alone and remains record 3, and the file's order does not change.
    table.setFieldValue("ID", std::int64_t(2));
    table.post();
    EXPECT_EQ(table.recNo(), 3);
    auto shorts = table.readShortFields();
    ASSERT_EQ(shorts.size(), 3u);
    EXPECT_EQ(shorts[0].categoria, Value(std::string("A")));
    EXPECT_EQ(shorts[2].id, Value(std::int64_t(2)));
    EXPECT_EQ(shorts[2].descricao, Value(std::string("s")));
}

TEST_F(Fields, CancelDiscardsTheEdit) {
    openWith({snippet(1, "a", "code")});
    table.edit();
    table.setFieldValue("CODIGO", std::string("changed"));
    table.cancel();
    // The table must read the stored text again, not the discarded buffer.
    EXPECT_EQ(table.textField("CODIGO"), "code");
    EXPECT_EQ(*readTable(path)[0].codigo, "code");
}

TEST_F(Fields, WritingOutsideEditModeIsRefused) {
    openWith({snippet(1, "a")});
    EXPECT_EQ(errorOf([&] { table.setFieldValue("CODIGO", std::string("x")); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf([&] { table.post(); }), "Dataset not in edit or insert mode");
}

TEST_F(Fields, LeavingARecordPostsItsPendingChange) {
    openWith({snippet(1, "a"), snippet(1, "b")});
    table.edit();
    table.setFieldValue("NOTAS", std::string("kept"));
    // No post is called here: moving away writes the pending change first, and to the record being
    // left. A move that dropped the edit would lose the user's text without a word.
    table.next();
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(*readTable(path)[0].notas, "kept");
}

TEST_F(Fields, WrittenValuesTakeTheFieldsKind) {
    openWith({snippet(1, "a")});
    table.edit();
    // Each value is turned into the kind of its field: the text "12" becomes the number 12 and the
    // number 5 becomes the text "5". A monostate clears the field, which is not the same as
    // storing 0.
    table.setFieldValue("ID", std::string("12"));
    table.setFieldValue("CATEGORIA", std::int64_t(5));
    table.setFieldValue("PARENTID", std::monostate{});
    table.post();
    auto row = readTable(path).at(0);
    EXPECT_EQ(row.id, 12);
    EXPECT_EQ(row.categoria, "5");
    EXPECT_FALSE(row.parentId.has_value());

    table.edit();
    EXPECT_EQ(errorOf([&] { table.setFieldValue("ID", std::string("doze")); }),
              "Could not convert variant of type (String) into type (Integer)");
    // 1 << 33 is 8589934592, which fits the 64-bit value but not the 32-bit range that the field
    // accepts.
    EXPECT_EQ(errorOf([&] { table.setFieldValue("ID", std::int64_t(1) << 33); }),
              "Could not convert variant of type (Int64) into type (Integer)");
    EXPECT_EQ(errorOf([&] { table.appendRecord({std::string("doze")}); }),
              "Could not convert variant of type (String) into type (Integer)");
    // The append failed while converting its first value, so it must not leave a half-filled
    // record behind.
    EXPECT_EQ(table.recordCount(), 1);
}

// The limit counts characters, not bytes. 254 letters and an é are 255 characters in 256 bytes and
// stay whole; 254 letters and two emoji are 256 characters, so the last emoji goes with all four
// of its bytes. Cutting by bytes would leave broken UTF-8 at the end.
TEST(ShortText, CutsToCharactersNeverInsideOne) {
    const std::string e = "\xC3\xA9";              // é, 2 bytes
    const std::string han = "\xE6\xBC\xA2";        // 漢, 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // 😀, 4 bytes
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {repeat("a", 300), repeat("a", 255)},
        {repeat("a", 255), repeat("a", 255)},
        {repeat("a", 254) + e, repeat("a", 254) + e},
        {repeat("a", 254) + smile + smile, repeat("a", 254) + smile},
        {repeat(han, 256), repeat(han, 255)},
        {repeat(smile, 255), repeat(smile, 255)},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cutToCharacters(c.in, 255), c.out);
}

TEST_F(Fields, ShortTextIsCutOnEveryWriteAndLongTextNever) {
    openWith({snippet(1, "a")});
    // 300 characters in 600 bytes, so the expected 255 characters take 510 bytes. A limit counted
    // in bytes would give a shorter text.
    const std::string longName = repeat("\xC3\xA7", 300);  // ç
    const std::string cut = repeat("\xC3\xA7", 255);
    const std::string longCode = repeat("x", 5000);
    table.edit();
    table.setFieldValue("DESCRICAO", longName);
    table.setFieldValue("CODIGO", longCode);
    table.post();
    // The append is a second way into the file beside edit and post, and has to apply the same
    // cut.
    table.appendRecord({std::int64_t(2), std::int64_t(0), longName, std::string("-")});
    auto rows = readTable(path);
    EXPECT_EQ(*rows[0].descricao, cut);
    EXPECT_EQ(*rows[0].codigo, longCode);
    EXPECT_EQ(*rows[1].categoria, cut);
}

TEST_F(Fields, TextRoundTripsByteForByte) {
    // Each sample would expose a different kind of damage: quotes and SQL words break statements
    // glued together from text, mixed line ends reveal any normalising, and the zero byte cuts
    // whatever is handled as a C string.
    const std::string samples[] = {
        "emoji \xF0\x9F\x98\x80 and CJK \xE6\xBC\xA2\xE5\xAD\x97",
        "quotes ' \" `; semicolons; DROP TABLE snippets; --",
        "SELECT * FROM snippets WHERE ID = ?1 OR 1=1",
        "line 1\r\nline 2\nline 3\r\ttab",
        std::string("nul\0inside", 10),
        "acentua\xC3\xA7\xC3\xA3o: \xC3\xA9\xC3\xA0\xC3\xB5",
    };
    openWith({});
    for (const std::string& s : samples) table.appendRecord({std::int64_t(1), std::int64_t(0), s, s, s, s});
    // Closing and opening again makes the reads below come from the file, not from anything the
    // table still held.
    table.close();
    table.open();
    int n = 0;
    for (const std::string& s : samples) {
        table.goToRecord(++n);
        for (const char* f : SnippetTable::kFieldNames) {
            // These two fields hold numbers, so they took no sample. The names are wrapped in
            // strings to compare their characters and not their addresses.
            if (std::string(f) == "ID" || std::string(f) == "PARENTID") continue;
            SCOPED_TRACE(std::string(f) + " of record " + std::to_string(n));
            EXPECT_EQ(table.textField(f), s);
        }
        EXPECT_EQ(table.codigoOf(n), s);
    }
    EXPECT_EQ(readTable(path).at(1).notas, samples[1]);
}

TEST_F(Fields, TwentyMegabytesOfCodeRoundTrip) {
    openWith({snippet(1, "big")});
    std::string code;
    code.reserve(20u << 20);
    // The text grows past 20 x 1048576 bytes. The running number makes every line different, so a
    // piece lost, repeated or swapped on the way cannot go unnoticed.
    for (int i = 0; code.size() < (20u << 20); ++i) code += "linha " + std::to_string(i) + " \xE2\x86\x92 x;\r\n";
    table.edit();
    table.setFieldValue("CODIGO", code);
    table.post();
    table.close();
    table.open();
    // The code has two readers, one by record number and one through the current record, and both
    // must give the whole text.
    EXPECT_EQ(table.codigoOf(1), code);
    EXPECT_EQ(table.textField("CODIGO"), code);
}

TEST_F(Fields, ShortFieldsAndCodeAreReadWithoutMovingTheCursor) {
    openWith({category(1, 0, "C++"), snippet(1, "s1", "code 1"), snippet(1, "s2")});
    // The cursor is put on a middle record so that a reader that moves it, to the start or to the
    // end, is caught by the last check.
    table.goToRecord(2);
    auto shorts = table.readShortFields();
    ASSERT_EQ(shorts.size(), 3u);
    EXPECT_EQ(shorts[0].descricao, Value(std::string("-")));
    EXPECT_EQ(shorts[1].descricao, Value(std::string("s1")));
    EXPECT_EQ(shorts[1].parentId, Value(std::int64_t(0)));
    EXPECT_EQ(table.codigoOf(2), "code 1");
    EXPECT_EQ(table.codigoOf(3), "");
    // Record numbers run from 1 to the record count. A number outside that range is an error,
    // while a record without code, such as number 3 here, gives empty text.
    EXPECT_THROW(table.codigoOf(4), StoreError);
    EXPECT_THROW(table.codigoOf(0), StoreError);
    EXPECT_EQ(table.recNo(), 2);
}

TEST_F(Fields, RecordsAppendedWithoutLongTextReadAsEmptyText) {
    openWith({category(1, 0, "C")});
    table.appendRecord(
        {std::int64_t(1), std::int64_t(0), std::string(), std::string("novo"), std::monostate{}, std::monostate{}});
    EXPECT_EQ(table.fieldValue("CODIGO"), Value(std::string()));
    EXPECT_EQ(table.fieldValue("NOTAS"), Value(std::string()));
    auto row = readTable(path).at(1);
    EXPECT_FALSE(row.codigo.has_value());  // stored as no value, as the window expects
    // Empty text that was passed in is stored as empty text, unlike the monostate above.
    EXPECT_EQ(row.categoria, "");
}

TEST_F(Fields, ScanningCodeVisitsEveryRecordInOrder) {
    openWith({category(1, 0, "C"), snippet(1, "a", "code a"), snippet(1, "b"), snippet(1, "c", "")});
    std::vector<std::pair<int, std::string>> seen;
    table.goToRecord(3);
    // The code is copied out of the view, because the view is only relied on during the call.
    table.forEachCodigo([&](int n, std::string_view code) { seen.emplace_back(n, std::string(code)); });
    // Categories and records without code are visited too, with empty text. The numbers therefore
    // have no gaps, and a caller can match results to records by counting.
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{1, ""}, {2, "code a"}, {3, ""}, {4, ""}}));
    EXPECT_EQ(table.recNo(), 3);
}

TEST_F(Fields, BulkReadsKeepRecordNumbersWhenAnotherProgramDeletedARecord) {
    openWith({snippet(1, "a", "A"), snippet(1, "b", "B"), snippet(1, "c", "C")});
    // The table is open and has already numbered its records; they must keep their numbers
    // although the second row is gone from the file.
    execOn(path, "DELETE FROM snippets WHERE DESCRICAO = 'b'");
    auto shorts = table.readShortFields();
    ASSERT_EQ(shorts.size(), 3u);
    // The lost record stays in the results as a place without values. Skipping it would shift "c"
    // to number 2 and make the caller act on the wrong record.
    EXPECT_TRUE(isNull(shorts[1].descricao));
    EXPECT_EQ(shorts[2].descricao, Value(std::string("c")));
    std::vector<std::string> codes;
    table.forEachCodigo([&](int, std::string_view code) { codes.emplace_back(code); });
    EXPECT_EQ(codes, (std::vector<std::string>{"A", "", "C"}));
    // Going to the lost record still works, since its number exists; the error comes when a field
    // is read. The bulk readers fill the gap, the single read refuses.
    table.goToRecord(2);
    EXPECT_EQ(errorOf([&] { table.fieldValue("DESCRICAO"); }), "Record not found");
}

}  // namespace
