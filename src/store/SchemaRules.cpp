// Reading a library file's definition of "snippets" and deciding whether
// Korvana may write to it: only a plain table with a real row key, whose six
// columns keep what is written, and whose constraints cannot turn a write
// into a change of another row.
#include "store/SchemaRules.h"
#include "store/LibraryRead.h"

#include <sys/stat.h>

#include <cctype>
#include <vector>

#include "store/SnippetTableImpl.h"

namespace korvana::store {

using table_detail::equalsIgnoringCase;
using table_detail::fail;

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The bare words of a CREATE statement, upper-cased; quoted names, string
// literals and comments are skipped, so a column called "on conflict" is not
// read as a clause.
std::vector<std::string> bareWords(const std::string& sql) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    auto skipQuoted = [&](char close) {
        for (++i; i < n; ++i) {
            if (sql[i] != close) continue;
            if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                ++i;  // a doubled quote stands for itself
                continue;
            }
            ++i;
            return;
        }
    };
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            skipQuoted(c);
        } else if (c == '[') {
            skipQuoted(']');
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80)) {
            const std::size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || (sql[i] & 0x80)))
                ++i;
            words.push_back(upper(sql.substr(start, i - start)));
        } else {
            ++i;
        }
    }
    return words;
}

// SQLite's rules for the affinity a declared type gives a column.
enum class Affinity { Integer, Text, Blob, Real, Numeric };
Affinity affinityOf(const std::string& declared) {
    const std::string t = upper(declared);
    if (t.find("INT") != std::string::npos) return Affinity::Integer;
    if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
        t.find("TEXT") != std::string::npos)
        return Affinity::Text;
    if (t.empty() || t.find("BLOB") != std::string::npos) return Affinity::Blob;
    if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
        t.find("DOUB") != std::string::npos)
        return Affinity::Real;
    return Affinity::Numeric;
}

struct Column {
    std::string name, type;
    int pk = 0;
    int hidden = 0;  // 2 or 3: a generated column
};

bool isRowKeyName(const std::string& name) {
    return equalsIgnoringCase(name, "rowid") || equalsIgnoringCase(name, "_rowid_") ||
           equalsIgnoringCase(name, "oid");
}

}  // namespace

TableDefinition inspectTable(sqlite3* db, const std::string& shownPath) {
    TableDefinition def;
    bool triggers = false, virtualTable = false, table = false;
    std::string tableSql;
    {
        Statement st(db,
                     "SELECT type, sql LIKE 'CREATE VIRTUAL TABLE%', sql FROM main.sqlite_schema "
                     "WHERE tbl_name = ?1 COLLATE NOCASE AND type IN ('table', 'view', 'trigger')");
        st.bindText(1, SnippetTable::kTableName);
        while (st.step()) {
            const std::string type = st.columnText(0);
            triggers = triggers || type == "trigger";
            def.view = def.view || type == "view";
            if (type == "table") {
                table = true;
                virtualTable = virtualTable || st.columnInt(1) != 0;
                tableSql = st.columnText(2);
            }
        }
    }
    // Triggers first: they are what would run.
    def.unsafe = triggers       ? UnsafeTable::Triggers
                 : def.view     ? UnsafeTable::View
                 : virtualTable ? UnsafeTable::Virtual
                                : UnsafeTable::None;
    def.snapshot = def.view;
    if (!table || virtualTable) return def;

    {
        Statement st(db, "SELECT wr FROM pragma_table_list(?1) WHERE schema = 'main'");
        st.bindText(1, SnippetTable::kTableName);
        if (st.step() && st.columnInt(0) != 0) {
            // Records are addressed by row key, which such a table lacks.
            // SQLite's own words on it follow ours.
            std::string message = "no such column: rowid";
            sqlite3_stmt* probe = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT rowid FROM main.snippets", -1, &probe, nullptr) != SQLITE_OK)
                message = sqlite3_errmsg(db);
            sqlite3_finalize(probe);
            fail(describeFailure(FileProblem::WithoutRowid, shownPath, message));
        }
    }

    std::vector<Column> columns;
    {
        Statement st(db, "SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1, 'main')");
        st.bindText(1, SnippetTable::kTableName);
        while (st.step())
            columns.push_back(Column{st.columnText(0), st.columnText(1), int(st.columnInt(2)), int(st.columnInt(3))});
    }
    const std::vector<std::string> words = bareWords(tableSql);
    int keyColumns = 0;
    for (const Column& c : columns) keyColumns += c.pk > 0 ? 1 : 0;
    bool descending = false;
    for (const std::string& w : words) descending = descending || w == "DESC";
    // A single INTEGER PRIMARY KEY column is the row key under another name.
    // "INTEGER PRIMARY KEY DESC" is not, by an old quirk of SQLite; a table
    // that says DESC anywhere is taken either way, whichever refuses.
    auto surelyRowKey = [&](const Column& c) {
        return keyColumns == 1 && c.pk == 1 && upper(c.type) == "INTEGER" && !descending;
    };
    auto maybeRowKey = [&](const Column& c) { return keyColumns == 1 && c.pk == 1 && upper(c.type) == "INTEGER"; };

    auto refuse = [&](UnsafeTable why, std::string detail) {
        if (def.unsafe != UnsafeTable::None) return;
        def.unsafe = why;
        def.detail = std::move(detail);
    };

    // A column called rowid, _rowid_ or oid hides the row key behind that
    // name: "WHERE rowid = ?" would match by the column's value.
    std::string freeKeyName;
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const Column& c : columns) taken = taken || equalsIgnoringCase(c.name, name);
        if (!taken && freeKeyName.empty()) freeKeyName = name;
    }
    for (const Column& c : columns) {
        if (isRowKeyName(c.name) && !surelyRowKey(c)) {
            refuse(UnsafeTable::ShadowedKey, c.name);
            def.snapshot = true;
            def.orderBy = freeKeyName;
        }
    }

    for (int f = 0; f < table_detail::kFieldCount; ++f) {
        const char* field = SnippetTable::kFieldNames[f];
        for (const Column& c : columns) {
            if (!equalsIgnoringCase(c.name, field)) continue;
            if (c.hidden == 2 || c.hidden == 3) refuse(UnsafeTable::Generated, c.name);
            // Moving a snippet writes ID: as the row key it would move the row.
            if (maybeRowKey(c)) refuse(UnsafeTable::KeyIsField, c.name);
            if (table_detail::isIntegerField(f)) continue;
            const Affinity a = affinityOf(c.type);
            if (a != Affinity::Text && a != Affinity::Blob) refuse(UnsafeTable::NumericText, "\"" + c.name + "\" (" + c.type + ")");
        }
    }

    // An IGNORE drops the write without an error; a REPLACE deletes the row
    // it collides with (or writes a default for a missing value).
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        if (words[i] == "ON" && words[i + 1] == "CONFLICT" && (words[i + 2] == "IGNORE" || words[i + 2] == "REPLACE"))
            refuse(UnsafeTable::ConflictClause, "ON CONFLICT " + words[i + 2]);
    }
    return def;
}

void takeSnapshot(sqlite3* raw, const TableDefinition& def, const std::string& path,
                  const std::string& shownPath) {
    // The budget grows with the file, so a view over a large library still
    // reads; a plain table's copy never comes near it.
    struct stat st {};
    const std::int64_t fileBytes = ::stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : 0;
    struct Budget {
        std::int64_t left;
    } budget{(50'000'000 + 64 * fileBytes) / 1000};
    const std::int64_t maxTempPages = (2 * fileBytes + (32 << 20)) / 4096;

    const std::string limits =
        "PRAGMA temp.page_size = 4096; PRAGMA temp.max_page_count = " + std::to_string(maxTempPages);
    if (sqlite3_exec(raw, limits.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throwSqlite(raw);
    sqlite3_progress_handler(
        raw, 1000, [](void* p) -> int { return --static_cast<Budget*>(p)->left < 0 ? 1 : 0; }, &budget);
    std::string sql = "CREATE TEMP TABLE snippets AS SELECT ";
    for (int f = 0; f < table_detail::kFieldCount; ++f)
        sql += std::string(f ? ", " : "") + SnippetTable::kFieldNames[f];
    sql += " FROM main.snippets";
    if (!def.orderBy.empty()) sql += " ORDER BY " + def.orderBy;
    const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_progress_handler(raw, 0, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    const int code = rc & 0xff;
    if (def.view && (code == SQLITE_INTERRUPT || code == SQLITE_FULL))
        fail(describeFailure(FileProblem::EndlessView, shownPath, sqlite3_errmsg(raw)));
    throwSqlite(raw);
}

bool distrustFileSchema(sqlite3* db) {
    const int settings[][2] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                               {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                               {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}};
    for (const auto& [option, value] : settings) {
        int now = -1;
        if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value) return false;
    }
    return true;
}

void readAsTheWindowDoes(sqlite3* db, const std::string& path, const std::string& shownPath) {
    const std::string shown = shownPath.empty() ? absolutePath(path) : shownPath;
    const TableDefinition def = inspectTable(db, shown);
    if (def.snapshot) takeSnapshot(db, def, path, shown);
}

std::int64_t countRecords(sqlite3* db, const std::string& path, const std::string& shownPath) {
    readAsTheWindowDoes(db, path, shownPath);
    Statement count(db, "SELECT count(*) FROM snippets");
    count.step();
    return count.columnInt(0);
}

}  // namespace korvana::store
