// Which definitions of "snippets" Korvana writes to: a plain table with a
// real row key whose six columns keep what is written. Every shape a user
// may have made with another tool stays writable; the ones that would
// change other rows or values are read-only with a reason.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "store/SnippetTable.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Runs one write and read cycle over many definitions of the snippets table and checks that each
// is either written faithfully or refused with its reason. The table create builds the file
// through plain SQLite, and kShapes pairs each definition with the refusal expected, if any. The
// test then opens the file with SnippetTable, appends and edits a record, and opens it again to
// see what the file really holds. Reading must work for all shapes, including the refused ones.
void create(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // EXPECT rather than ASSERT, so that a bad statement is reported and the connection is still
    // closed.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

struct Shape {
    const char* name;
    // Has no closing semicolon, because the test appends one followed by an INSERT. A definition
    // that ends in a "--" comment needs the line break after it, or that INSERT would become part
    // of the comment.
    const char* create;
    const char* refusal;  // nullptr: writable; else part of the message
};

// Two refusals rest on SQLite's own rules. NUMBER gives a column numeric affinity, so the text
// "1.10" would be stored as 1.1. INTEGER PRIMARY KEY DESC does not make a column an alias of the
// row key, so a column declared that way and called rowid is an ordinary one that hides the real
// key. The row with ON CONFLICT inside a literal, a column name and a comment guards against
// judging a definition by a plain search for those words.
const Shape kShapes[] = {
    {"the usual",
     "CREATE TABLE snippets (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, "
     "DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT)",
     nullptr},
    {"no declared row key",
     "CREATE TABLE snippets (ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, "
     "CODIGO TEXT, NOTAS TEXT)",
     nullptr},
    {"the row key named rowid",
     "CREATE TABLE snippets (rowid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, "
     "CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT)",
     nullptr},
    {"no types at all", "CREATE TABLE snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS)", nullptr},
    {"other text types and numbers as text",
     "CREATE TABLE snippets (ID TEXT, PARENTID REAL, CATEGORIA VARCHAR(255), DESCRICAO NCHAR(255), CODIGO CLOB, "
     "NOTAS BLOB)",
     nullptr},
    {"constraints that only refuse, and the words in names and literals",
     "CREATE TABLE snippets (ID INTEGER NOT NULL, PARENTID INTEGER CHECK (PARENTID >= 0), CATEGORIA TEXT "
     "DEFAULT 'on conflict replace', DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT, \"on conflict ignore\" TEXT, "
     "[oid x] TEXT, UNIQUE (ID, DESCRICAO) ON CONFLICT ABORT) -- ON CONFLICT REPLACE\n",
     nullptr},
    {"ID is the row key",
     "CREATE TABLE snippets (ID INTEGER PRIMARY KEY, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, CODIGO "
     "TEXT, NOTAS TEXT)",
     "a coluna \"ID\" da tabela \"snippets\" é a chave interna das linhas (INTEGER PRIMARY KEY)"},
    {"CODIGO is computed",
     "CREATE TABLE snippets (ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, NOTAS TEXT, "
     "CODIGO TEXT GENERATED ALWAYS AS (NOTAS) VIRTUAL)",
     "a coluna \"CODIGO\" da tabela \"snippets\" é calculada (coluna gerada)"},
    {"DESCRICAO of numeric type",
     "CREATE TABLE snippets (ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO NUMBER, CODIGO TEXT, "
     "NOTAS TEXT)",
     "a coluna \"DESCRICAO\" (NUMBER) da tabela \"snippets\" é de tipo numérico"},
    {"a row key that says DESC is not taken for the row key",
     "CREATE TABLE snippets (rowid INTEGER PRIMARY KEY DESC, ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, "
     "DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT)",
     "a coluna \"rowid\" da tabela \"snippets\" tem o nome da chave interna das linhas"},
};

TEST(SchemaRules, WritesOnlyWhereWhatIsWrittenIsKept) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const std::string path = dir.file("banco.db");
        // Plain SQLite adds the first record, so refused shapes have one to read as well. Leaving
        // CODIGO out lets the same INSERT work where that column is computed.
        create(path, std::string(shape.create) + ";INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) "
                                                 "VALUES (1, 0, '007', '-');");
        SnippetTable table(path);
        table.open();
        ASSERT_EQ(table.recordCount(), 1);
        // The leading zeros show that the value is read as text; taken as a number it would come
        // back as "7".
        EXPECT_EQ(table.textField("CATEGORIA"), "007");
        try {
            // The ID repeats that of the first record on purpose, since IDs need not be unique.
            // The pair with DESCRICAO still differs, (1, "-") against (1, "1.10"), so the shape
            // with the UNIQUE constraint accepts it.
            table.appendRecord({std::int64_t(1), std::int64_t(0), std::string(), std::string("1.10")});
            // The edit applies to the record just appended, which is why both values are expected
            // in record 2 below. This covers updating as well as inserting.
            table.edit();
            table.setFieldValue("CODIGO", std::string("1.10"));
            table.setFieldValue("NOTAS", std::string("0x10"));
            table.post();
            // Reached only when no write threw, so a shape with a refusal fails here.
            EXPECT_EQ(shape.refusal, nullptr) << "written";
        } catch (const StoreError& e) {
            // Must stop the test when no refusal was expected, because the next line hands the
            // pointer to find, which may not be given null.
            ASSERT_NE(shape.refusal, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(shape.refusal), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Nada foi gravado; ela só pode ser lida."), std::string::npos);
            // Counting after opening again looks at the file itself: the first record alone must
            // be there, with nothing left of the refused append.
            table.close();
            table.open();
            EXPECT_EQ(table.recordCount(), 1);
            continue;
        }
        // Opening again makes the checks below read what was stored, not values the table may
        // still hold from the edit.
        table.close();
        table.open();
        ASSERT_EQ(table.recordCount(), 2);
        // Records are counted from 1, so this is the appended one.
        table.goToRecord(2);
        EXPECT_EQ(table.textField("DESCRICAO"), "1.10");
        EXPECT_EQ(table.textField("CODIGO"), "1.10");
        EXPECT_EQ(table.textField("NOTAS"), "0x10");
        // Must read as the number 1 even in the shape that declares ID as TEXT.
        EXPECT_EQ(table.intField("ID"), 1);
    }
}

}  // namespace
