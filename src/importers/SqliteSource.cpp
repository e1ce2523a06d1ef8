/*
 * Reads a SQLite file through one read-only connection, whose transaction starts in the
 * constructor and ends in the destructor, so every query sees the same state of the file. hasTable
 * and hasColumn answer from the schema, which lets callers probe for what an older file lacks.
 * forEachRow walks a table and lends the visitor a Row that looks values up by column name, while
 * countBy tallies rows in SQL. All of them share the connection, and failures leave as
 * ImportError. The row budget in rows_ is shared by every forEachRow call on the object.
 */
#include "importers/SqliteSource.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "importers/SourceText.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::importers {

// The literal has 15 characters plus its closing NUL, so memcmp compares exactly the 16 bytes
// read. A shorter file fails the count, and one that cannot be opened is simply not SQLite.
bool isSqliteFile(const std::string& file) {
    std::FILE* f = openRegularFile(file);
    if (!f) return false;
    char head[16] = {0};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

SqliteSource::SqliteSource(const std::string& file, const Limits& limits) : file_(file), limits_(limits) {
    try {
        // READONLY without CREATE makes a missing file an error instead of a new empty database.
        // Opening reads little, so a file of another format usually gets past this call and fails
        // at the SELECT below, which is also what takes the snapshot: BEGIN alone locks nothing.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail("não pôde ser aberto");
        // The cap of 1u << 30 keeps the value within an int however large textBytes is. Values
        // over the limit come back as SQLITE_TOOBIG, which forEachRow turns into its own message.
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, int(std::min<std::uint64_t>(limits.textBytes + 1, 1u << 30)));
        // One snapshot for the whole read.
        if (sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("não pôde ser lido como banco SQLite");
    } catch (...) {
        sqlite3_close(db_);  // the destructor does not run for a constructor that throws
        db_ = nullptr;
        throw;
    }
}

SqliteSource::~SqliteSource() {
    if (db_) {
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
}

// Reads the connection's latest error, so call it before another query replaces that. The words
// are copied into the exception and outlive the close in the constructor's catch.
void SqliteSource::fail(const std::string& what) const {
    const std::string own = db_ ? sqlite3_errmsg(db_) : "sem memória";
    throw ImportError("O arquivo " + inQuotes(file_) + " " + what + " (SQLite: " + own + ").");
}

bool SqliteSource::hasTable(const std::string& name) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &st, nullptr) !=
        SQLITE_OK)
        fail("não pôde ser lido");
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

bool SqliteSource::hasColumn(const std::string& table, const std::string& column) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", -1, &st, nullptr) != SQLITE_OK)
        fail("não pôde ser lido");
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, column.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

int SqliteSource::Row::index(const char* column) const {
    const auto it = columns_->find(column);
    return it == columns_->end() ? -1 : it->second;
}

std::string SqliteSource::Row::text(const char* column) const {
    const int c = index(column);
    if (c < 0 || sqlite3_column_type(st_, c) == SQLITE_NULL) return {};
    // Taken as raw bytes because the stored text may not be valid UTF-8; storedTextToUtf8 settles
    // that below. A zero-length value can give a null pointer, which becomes "".
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, c));
    const int n = sqlite3_column_bytes(st_, c);
    if (sqlite3_column_type(st_, c) == SQLITE_INTEGER || sqlite3_column_type(st_, c) == SQLITE_FLOAT)
        return reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return storedTextToUtf8(std::string_view(p ? p : "", std::size_t(n)));
}

long long SqliteSource::Row::integer(const char* column) const {
    const int c = index(column);
    return c < 0 ? 0 : sqlite3_column_int64(st_, c);
}

std::map<long long, long long> SqliteSource::countBy(const std::string& table, const std::string& column) const {
    std::map<long long, long long> out;
    // Both checks matter: by default SQLite reads an unknown name in double quotes as a string
    // literal, so a missing column would be counted as a constant instead of failing. For values
    // 5, 5, 7 the result is {5: 2, 7: 1}.
    if (!hasTable(table) || !hasColumn(table, column)) return out;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT \"" + column + "\", count(*) FROM \"" + table + "\" GROUP BY 1";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        fail("não pôde ser lido (tabela " + inQuotes(table) + ")");
    while (sqlite3_step(st) == SQLITE_ROW) out[sqlite3_column_int64(st, 0)] = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    return out;
}

void SqliteSource::forEachRow(const std::string& table, const std::function<void(const Row&)>& visit,
                              const std::string& orderBy) const {
    std::string quoted = "\"";
    // A quote inside the name is doubled, so a"b becomes "a""b" and stays one identifier. orderBy
    // goes into the SQL as given.
    for (char ch : table) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += '"';
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT * FROM " + quoted + (orderBy.empty() ? "" : " ORDER BY " + orderBy);
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        fail("não pôde ser lido (tabela " + inQuotes(table) + ")");
    std::map<std::string, int> columns;
    for (int c = 0; c < sqlite3_column_count(st); ++c) columns.emplace(sqlite3_column_name(st, c), c);
    // The Row points at this call's statement and column map, so it is valid only inside visit and
    // must not be kept.
    Row row;
    row.st_ = st;
    row.columns_ = &columns;
    row.source_ = this;
    int rc;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // With items at 1000, the 4001st row throws, even when the rows come from several
            // tables.
            if (++rows_ > limits_.items * 4)
                throw ImportError("O arquivo " + inQuotes(file_) + " tem linhas demais (mais de " +
                                  std::to_string(limits_.items * 4) + ").");
            visit(row);
        }
    } catch (...) {
        // visit may throw too. A statement left open would make sqlite3_close refuse to close the
        // connection.
        sqlite3_finalize(st);
        throw;
    }
    sqlite3_finalize(st);
    // The loop also ends on an error, so anything but SQLITE_DONE means the table was read only in
    // part and must not pass as complete.
    if (rc != SQLITE_DONE) {
        if (rc == SQLITE_TOOBIG)
            throw ImportError("O arquivo " + inQuotes(file_) + " tem um valor com mais de " +
                              sizeText(limits_.textBytes) + " (tabela " + inQuotes(table) + ").");
        fail("não pôde ser lido até o fim (tabela " + inQuotes(table) + ")");
    }
}

}  // namespace korvana::importers
