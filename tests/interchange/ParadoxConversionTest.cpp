/*
 * Checks the conversion of an old Paradox table, banco.db with its blob file banco.mb, into a
 * library that takes over the name banco.db while the originals stay beside it as banco.paradox.db
 * and banco.paradox.mb. Each test writes its table through the Paradox fixture, runs
 * convertParadox and reads the stored records or the tree report back. The failure tests list the
 * folder before and after and expect no difference. Others cover very deep trees and the traces of
 * runs that were stopped.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "InterchangeSupport.h"
#include "ParadoxFixture.h"
#include "interchange/InterchangeError.h"
#include "interchange/ParadoxConversion.h"
#include "store/SnippetTable.h"
#include "support/DeepStack.h"
#include "support/TestTable.h"

namespace korvana::testing {
namespace {

using interchange::convertParadox;
using interchange::InterchangeError;
namespace fs = std::filesystem;

// The members are public because the BadInput table below prepares its inputs in lambdas, which
// reach the fixture from outside through a reference.
class ParadoxConversion : public ::testing::Test {
public:
    TempDir dir;
    std::string db() const { return (dir.path() / "banco.db").string(); }
    std::string mb() const { return (dir.path() / "banco.mb").string(); }
    std::string at(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(ParadoxConversion, BringsEveryRecordOverInOrderWithItsValues) {
    const std::string longCode = std::string(3000, 'x') + "\r\n\tfim\r\n";
    // 70,000 bytes is more than a 16-bit length can hold, so a size cut to 16 bits would show up
    // here.
    const std::string hugeNotes(70000, 'n');
    // The text is given in Windows-1252: byte E9 is é, 80 is the euro sign, and 93 and 94 are
    // curly quotes. The wanted rows below hold the same characters in UTF-8. The last argument
    // lists the rows to delete, counted from zero, so {1} is "apagado".
    writeParadoxTable(db(), mb(), standardFields(),
                      {
                          {1LL, 0LL, std::string("Caf\xe9 \x80"), std::string("-"), {}, {}},
                          {1LL, 0LL, {}, std::string("apagado"), {}, {}},  // deleted below
                          {2LL, 1LL, std::string("Sub"), std::string("-"), {}, {}},
                          {2LL,
                           0LL,
                           {},
                           std::string("\x93"
                                       "aspas\x94"),
                           longCode,
                           hugeNotes},
                          {1LL, 0LL, {}, std::string("curto"), std::string("a\r\nb"), std::string("n")},
                          {9LL, 0LL, {}, std::string("sem categoria"), {}, {}},
                      },
                      {1});
    // Read before the conversion, as banco.db is a different file afterwards. The kept copies must
    // match these bytes exactly.
    const std::string originalDb = bytesOf(db()), originalMb = bytesOf(mb());

    const auto result = convertParadox(db());

    EXPECT_EQ(result.names.keptTable, at("banco.paradox.db"));
    EXPECT_EQ(result.names.keptBlob, at("banco.paradox.mb"));
    EXPECT_EQ(bytesOf(at("banco.paradox.db")), originalDb);
    EXPECT_EQ(bytesOf(at("banco.paradox.mb")), originalMb);
    // The new library holds code and notes in its own rows, so no blob file may remain under the
    // old name.
    EXPECT_FALSE(fs::exists(mb()));
    const std::vector<StoredRecord> want = {
        {num(1), num(0), txt("Caf\xc3\xa9 \xe2\x82\xac"), txt("-"), nul(), nul()},
        {num(2), num(1), txt("Sub"), txt("-"), nul(), nul()},
        {num(2), num(0), nul(),
         txt("\xe2\x80\x9c"
             "aspas\xe2\x80\x9d"),
         txt(longCode), txt(hugeNotes)},
        {num(1), num(0), nul(), txt("curto"), txt("a\r\nb"), txt("n")},
        {num(9), num(0), nul(), txt("sem categoria"), nul(), nul()},
    };
    // Compares the whole list, which checks the order of the records, the CR LF pairs in the code
    // and that empty cells arrive as null and not as empty text.
    EXPECT_EQ(storedRows(db()), want);
    // The program opens it as its own library.
    SnippetTable table(db());
    EXPECT_NO_THROW(table.open());
    // Six rows were written and one was deleted.
    EXPECT_EQ(table.recordCount(), 5);

    EXPECT_EQ(result.tree.records, 5);
    EXPECT_EQ(result.tree.categories, 2);
    EXPECT_EQ(result.tree.snippets, 3);
    // No category has the ID 9, so the last snippet is converted but not shown in the tree. Its
    // number 5 counts from one and skips the deleted row. It is still among the 3 snippets counted
    // above.
    ASSERT_EQ(result.tree.hidden.size(), 1u);
    EXPECT_EQ(result.tree.hidden[0].recordNumber, 5);
    EXPECT_EQ(result.tree.hidden[0].name, "sem categoria");
    EXPECT_EQ(result.tree.messages, std::vector<std::string>{"Houve um erro no banco de dados."});
}

struct IntegerTypeCase {
    const char* name;
    int type;
    int width;
    // Has to be of the kind that fits the field type: an integer for the first three cases, a
    // floating-point number for "number" and "currency".
    PxCell value;
};

// The ID and parent ID may be kept in any of five field types, and all must arrive as the same
// integers, so 7.0 becomes 7. The text fields mix plain, memo and blob types, which must make no
// difference to the result.
TEST_F(ParadoxConversion, ReadsEveryIntegerAndTextKindWithFieldNamesInAnyCase) {
    const IntegerTypeCase cases[] = {
        {"short", pxfShort, 2, 7LL},   {"long", pxfLong, 4, 7LL},         {"autoinc", pxfAutoInc, 4, 7LL},
        {"number", pxfNumber, 8, 7.0}, {"currency", pxfCurrency, 8, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a folder of its own, because a conversion leaves the kept originals
        // behind and their names would stop the next one.
        TempDir d;
        const std::string t = (d.path() / "banco.db").string();
        // Fields are found by name and without regard to case. "Extra", which the library does not
        // have, comes first, so a reader that went by position would shift every column.
        const std::vector<PxField> fields = {
            {"Extra", pxfAlpha, 5},        {"id", c.type, c.width},        {"ParentId", c.type, c.width},
            {"categoria", pxfAlpha, 255},  {"Descricao", pxfMemoBLOb, 11}, {"codigo", pxfBLOb, 10},
            {"NOTAS", pxfFmtMemoBLOb, 64},
        };
        // The parent ID is null in the first row and zero in the second, and the two must stay
        // different. The zero is written in the same kind as the case's ID, since both fields
        // share one type. The code holds a zero byte, so its length of 7 is given explicitly.
        writeParadoxTable(t, (d.path() / "banco.mb").string(), fields,
                          {{std::string("x"), c.value, {}, std::string(255, 'c'), std::string("-"), {}, {}},
                           {{},
                            c.value,
                            std::holds_alternative<double>(c.value) ? PxCell(0.0) : PxCell(0LL),
                            {},
                            std::string("nome"),
                            std::string("bin\0rio", 7),
                            std::string("nota")}});
        convertParadox(t);
        const std::vector<StoredRecord> want = {
            {num(7), nul(), txt(std::string(255, 'c')), txt("-"), nul(), nul()},
            {num(7), num(0), nul(), txt("nome"), txt(std::string("bin\0rio", 7)), txt("nota")},
        };
        EXPECT_EQ(storedRows(t), want);
    }
}

// An old table whose categories nest deep converts without recursion, and
// its tree is reported whole. pxlib writes the test's table at some 7,000
// records a second: the tree is 50,000 deep, on a stack a sixteenth of the
// default, where the recursive walk this replaced needed three times that.
TEST_F(ParadoxConversion, ATreeNestedDeepConverts) {
    constexpr int kDepth = 50'000;
    {
        // The block ends the writer before the conversion opens the table.
        ParadoxTableWriter w(db(), mb(), standardFields());
        for (int level = 1; level <= kDepth; ++level)
            w.add({(long long)level, (long long)(level - 1), std::string("c"), std::string("-"), {}, {}});
        w.add({(long long)kDepth, 0LL, {}, std::string("fundo"), std::string("no fim"), {}});
    }
    // Stands for a caller with little stack: a walk that used a frame for each of the 50,000
    // levels would overflow it.
    onStackOf(kDefaultStackBytes / 16, [&] {
        const auto result = convertParadox(db());
        // One record for each level plus the snippet at the bottom. With nothing hidden, the tree
        // was followed to its end.
        EXPECT_EQ(result.tree.records, kDepth + 1);
        EXPECT_EQ(result.tree.categories, kDepth);
        EXPECT_TRUE(result.tree.hidden.empty());
    });
    SnippetTable converted(db());
    converted.open();
    EXPECT_EQ(converted.recordCount(), kDepth + 1);
}

TEST_F(ParadoxConversion, AnEmptyTableBecomesAnEmptyLibrary) {
    writeParadoxTable(db(), mb(), standardFields(), {});
    // No records is valid input, not an error, and the result is a library with no rows.
    const auto result = convertParadox(db());
    EXPECT_TRUE(storedRows(db()).empty());
    EXPECT_EQ(result.tree.records, 0);
    EXPECT_TRUE(result.tree.hidden.empty());
}

TEST_F(ParadoxConversion, FindsTheBlobFileInAnyCaseAndResumesAfterAnInterruptedRun) {
    writeParadoxTable(db(), at("BANCO.MB"), standardFields(),
                      {{1LL, 0LL, std::string("A"), std::string("-"), {}, {}},
                       {1LL, 0LL, {}, std::string("s"), std::string(500, 'c'), {}}});
    // A run stopped after keeping the originals left these second names.
    fs::create_hard_link(db(), at("banco.paradox.db"));
    convertParadox(db());
    EXPECT_EQ(storedRows(db()).size(), 2u);
    // The kept blob gets the usual lower-case name, however the original was spelled.
    EXPECT_TRUE(fs::exists(at("banco.paradox.mb")));
    EXPECT_FALSE(fs::exists(at("BANCO.MB")));
}

TEST_F(ParadoxConversion, ALaterRunRemovesWhatAKilledRunLeft) {
    writeParadoxTable(db(), mb(), standardFields(), {{1LL, 0LL, std::string("A"), std::string("-"), {}, {}}});
    // The child ends at once and is reaped by waitpid, which gives the ID of a process that is no
    // longer running. The leftovers below carry that ID in their names, which is how a later run
    // can tell that nobody is using them.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string id = std::to_string(dead);
    writeBytes(at((".banco.db." + id + "-1.parcial").c_str()), "half a library");
    writeBytes(at((".banco.paradox.db." + id + "-2.parcial").c_str()), "half a copy");
    convertParadox(db());
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    // The complete list of names, so any working file that stayed, old or new, would fail the
    // test.
    EXPECT_EQ(names, (std::set<std::string>{"banco.db", "banco.paradox.db", "banco.paradox.mb"}));
}

TEST_F(ParadoxConversion, AReadingThatStopsMakingProgressEndsAsAnErrorThatChangesNothing) {
    writeParadoxTable(db(), mb(), standardFields(), {{1LL, 0LL, {}, std::string("s"), std::string(500, 'c'), {}}});
    // A blob "file" that never delivers a byte: the reading child waits forever.
    fs::remove(mb());
    // Opening a FIFO for reading blocks until something opens it for writing, which never happens
    // here.
    ASSERT_EQ(::mkfifo(mb().c_str(), 0600), 0);
    const auto before = folderContents(dir.path());
    try {
        // The second argument limits how long the reading may go without progress. It is kept
        // small so that the test does not wait long.
        convertParadox(db(), 1);
        ADD_FAILURE() << "converted";
    } catch (const InterchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("parou de avançar"), std::string::npos) << e.what();
    }
    EXPECT_EQ(folderContents(dir.path()), before);
}

// One damaged or unsuitable input: make builds it in an empty folder, and messagePart is text that
// the resulting error must contain, so that each refusal is known to come for its own reason.
struct BadInput {
    const char* name;
    std::function<void(ParadoxConversion&)> make;
    const char* messagePart;
};

// Adds a shortcut for tables with the standard fields. The lambdas are declared to take the base
// fixture and cast it to this class; that holds because the test passes its own object, which is a
// ParadoxBadInput.
class ParadoxBadInput : public ParadoxConversion {
public:
    void makeStandard(const std::vector<PxRow>& rows) { writeParadoxTable(db(), mb(), standardFields(), rows); }
};

TEST_F(ParadoxBadInput, RefusesWithAClearMessageAndChangesNothing) {
    const PxRow category = {1LL, 0LL, std::string("A"), std::string("-"), {}, {}};
    // The 5,000 bytes of code are more than the 4,096 to which one case cuts the blob file, so
    // that cut is sure to lose part of them.
    const PxRow bigSnippet = {1LL, 0LL, {}, std::string("s"), std::string(5000, 'c'), std::string("n")};
    const std::vector<BadInput> cases = {
        {"not a table", [](auto& t) { writeBytes(t.db(), std::string(4096, 'z')); }, "não é uma tabela Paradox"},
        {"already a library", [](auto& t) { SnippetTable::createEmpty(t.db()); }, "já é uma biblioteca"},
        {"missing table", [](auto&) {}, "não foi encontrado"},
        {"missing blob file",
         [&](auto& t) {
             static_cast<ParadoxBadInput&>(t).makeStandard({category, bigSnippet});
             fs::remove(t.mb());
         },
         "banco.mb"},
        {"truncated blob file",
         [&](auto& t) {
             static_cast<ParadoxBadInput&>(t).makeStandard({category, bigSnippet});
             fs::resize_file(t.mb(), 4096);
         },
         "truncado"},
        {"a field missing",
         [](auto& t) {
             auto fields = standardFields();
             // NOTAS is the last of the standard fields, so this removes exactly the one named in
             // the message.
             fields.pop_back();
             writeParadoxTable(t.db(), t.mb(), fields, {});
         },
         "não tem o campo NOTAS"},
        {"an integer field of another type",
         [](auto& t) {
             auto fields = standardFields();
             fields[0] = {"ID", pxfAlpha, 10};
             writeParadoxTable(t.db(), t.mb(), fields, {});
         },
         "tipo que não se converte"},
        {"a number that is not an integer",
         [](auto& t) {
             auto fields = standardFields();
             // A floating-point field is accepted for whole numbers, as the test of the integer
             // kinds shows. It is the value 1.5 that is refused, and the message names the field,
             // the record counted from one and the value.
             fields[1] = {"PARENTID", pxfNumber, 8};
             writeParadoxTable(t.db(), t.mb(), fields, {{1LL, 1.5, std::string("A"), std::string("-"), {}, {}}});
         },
         "PARENTID do registro 1 (1.5)"},
        {"a number beyond 32 bits",
         [](auto& t) {
             auto fields = standardFields();
             // 3,000,000,000 is exact in a floating-point field but above 2,147,483,647, the
             // largest signed 32-bit number. It would fit an unsigned one, so the sign matters
             // here.
             fields[0] = {"ID", pxfNumber, 8};
             writeParadoxTable(t.db(), t.mb(), fields, {{3e9, 0LL, std::string("A"), std::string("-"), {}, {}}});
         },
         "32 bits"},
        {"a header counting fewer records than the blocks hold",
         [&](auto& t) {
             std::vector<PxRow> rows;
             for (long long i = 1; i <= 10; ++i)
                 rows.push_back({i, 0LL, std::string("C") + std::to_string(i), std::string("-"), {}, {}});
             static_cast<ParadoxBadInput&>(t).makeStandard(rows);
             // The record count of the header, a little-endian 32-bit number at byte 6.
             std::string bytes = bytesOf(t.db());
             // The count was 10, which fits in the lowest byte, so changing this byte alone makes
             // it 5. The blocks still hold ten records, and both numbers appear in the message.
             bytes[6] = 5;
             fs::remove(t.db());
             writeBytes(t.db(), bytes);
         },
         "o cabeçalho diz 5 registros, mas os blocos de dados têm 10"},
        {"a table cut short",
         [&](auto& t) {
             std::vector<PxRow> rows;
             for (long long i = 1; i <= 5; ++i)
                 rows.push_back({1LL, 0LL, {}, std::string(100, 's'), std::string(20, 'c'), std::string("n")});
             static_cast<ParadoxBadInput&>(t).makeStandard(rows);
             // Cut inside the data block, though the records' bytes alone would still fit.
             ASSERT_GT(fs::file_size(t.db()), 4000u);
             fs::resize_file(t.db(), 3000);
         },
         "truncado"},
        {"the kept name exists",
         [&](auto& t) {
             static_cast<ParadoxBadInput&>(t).makeStandard({category});
             // This is a file of the user's with other content, so the conversion must neither
             // overwrite it nor take it for a kept original.
             writeBytes(t.at("banco.paradox.db"), "mine");
         },
         "banco.paradox.db"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and therefore one folder, so what the last case left has to
        // go first. The case of the missing table depends on it, as it creates nothing itself.
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        c.make(*this);
        // Taken after make, so the damaged input is part of what must stay unchanged.
        const auto before = folderContents(dir.path());
        try {
            convertParadox(db());
            ADD_FAILURE() << "converted";
        } catch (const InterchangeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
        EXPECT_EQ(folderContents(dir.path()), before);
    }
}

}  // namespace
}  // namespace korvana::testing
