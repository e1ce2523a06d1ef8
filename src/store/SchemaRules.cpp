// Reading a library file's definition of "snippets" and deciding whether
// Korvana may write to it: only a plain table with a real row key, whose six
// columns keep what is written, and whose constraints cannot turn a write
// into a change of another row.
#include "store/SchemaRules.h"
#include "store/LibraryRead.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "store/SnippetTableImpl.h"
#include "text/Text.h"

namespace korvana::store {

using table_detail::equalsIgnoringCase;
using table_detail::fail;

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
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

// Whether a text field of this declared type keeps text as it is written.
// In a STRICT table ANY stores every value as given.
bool keepsText(const std::string& declared, bool strict) {
    if (strict && upper(declared) == "ANY") return true;
    const Affinity a = affinityOf(declared);
    return a == Affinity::Text || a == Affinity::Blob;
}

// A column's name as an SQL identifier.
std::string quotedName(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

struct Column {
    std::string name, type;
    int pk = 0;
    int hidden = 0;  // 2 or 3: a generated column
};

bool isRowKeyName(const std::string& name) {
    return equalsIgnoringCase(name, "rowid") || equalsIgnoringCase(name, "_rowid_") || equalsIgnoringCase(name, "oid");
}

// What SQLite itself made of the file's "snippets": the kind pragma
// table_list gives ("table", "view", "virtual", "shadow"; empty when there
// is none), whether it lacks row keys, whether it is STRICT.
struct Kind {
    std::string type;
    bool withoutRowid = false;
    bool strict = false;
};
Kind kindOf(sqlite3* db) {
    Kind k;
    Statement st(db, "SELECT type, wr, strict FROM pragma_table_list(?1) WHERE schema = 'main'");
    st.bindText(1, SnippetTable::kTableName);
    if (st.step()) {
        k.type = st.columnText(0);
        k.withoutRowid = st.columnInt(1) != 0;
        k.strict = st.columnInt(2) != 0;
    }
    return k;
}

// Whether any statement Korvana writes with would run SQL of the file's own:
// SQLite codes a table's triggers into every UPDATE, INSERT and DELETE when
// it prepares them, and names the trigger to the authorizer for each thing
// the trigger's code touches. Asked of SQLite, so no spelling of the schema
// row can hide one. A statement SQLite cannot even prepare leaves the
// question open: Unclassified, with SQLite's words.
std::pair<UnsafeTable, std::string> fileSqlOnWrite(sqlite3* db, const std::vector<std::string>& settable) {
    struct Seen {
        std::optional<std::string> trigger;
    } seen;
    sqlite3_set_authorizer(
        db,
        [](void* p, int, const char*, const char*, const char*, const char* inner) -> int {
            auto* s = static_cast<Seen*>(p);
            if (inner && !s->trigger) s->trigger = inner;
            return SQLITE_OK;
        },
        &seen);
    std::optional<std::string> failure;
    std::string set, names, values;
    for (const std::string& c : settable) {
        const char* sep = set.empty() ? "" : ", ";
        const std::string name = quotedName(c);
        set += concat({sep, name, " = ?"});
        names += concat({sep, name});
        values += std::string(sep) + "?";
    }
    std::vector<std::string> probes{"DELETE FROM main.snippets WHERE rowid = ?"};
    if (!settable.empty()) {
        probes.push_back("UPDATE main.snippets SET " + set + " WHERE rowid = ?");
        probes.push_back("INSERT INTO main.snippets (" + names + ") VALUES (" + values + ")");
    }
    for (const std::string& sql : probes) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK && !failure)
            failure = sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (seen.trigger) return {UnsafeTable::Triggers, *seen.trigger};
    if (failure) return {UnsafeTable::Unclassified, *failure};
    return {UnsafeTable::None, {}};
}

}  // namespace

LayoutGap layoutGap(sqlite3* db) {
    Statement columns(db, "SELECT name FROM pragma_table_xinfo(?1, 'main') WHERE hidden <> 1");
    columns.bindText(1, SnippetTable::kTableName);
    std::vector<std::string> names;
    while (columns.step()) names.push_back(columns.columnText(0));
    if (names.empty()) return {LayoutGap::Kind::Table, nullptr};
    for (const char* field : SnippetTable::kFieldNames)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return equalsIgnoringCase(n, field); }))
            return {LayoutGap::Kind::Field, field};
    return {};
}

TableDefinition inspectTable(sqlite3* db, const std::string& shownPath) {
    TableDefinition def;
    const Kind kind = kindOf(db);
    def.view = kind.type == "view";
    def.snapshot = def.view;
    if (def.view) {
        // Its INSTEAD OF triggers are what a write would run.
        const std::vector<std::string> fields(std::begin(SnippetTable::kFieldNames),
                                              std::end(SnippetTable::kFieldNames));
        def.unsafe =
            fileSqlOnWrite(db, fields).first == UnsafeTable::Triggers ? UnsafeTable::Triggers : UnsafeTable::View;
    }
    if (kind.type == "virtual" || kind.type == "shadow") def.unsafe = UnsafeTable::Virtual;
    if (kind.type != "table") return def;

    if (kind.withoutRowid) {
        // Records are addressed by row key, which such a table lacks.
        // SQLite's own words on it follow ours.
        std::string message = "no such column: rowid";
        sqlite3_stmt* probe = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rowid FROM main.snippets", -1, &probe, nullptr) != SQLITE_OK)
            message = sqlite3_errmsg(db);
        sqlite3_finalize(probe);
        fail(describeFailure(FileProblem::WithoutRowid, shownPath, message));
    }

    auto refuse = [&](UnsafeTable why, std::string detail) {
        if (def.unsafe != UnsafeTable::None) return;
        def.unsafe = why;
        def.detail = std::move(detail);
    };
    std::vector<Column> columns;
    {
        Statement st(db, "SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1, 'main')");
        st.bindText(1, SnippetTable::kTableName);
        while (st.step())
            columns.push_back(Column{st.columnText(0), st.columnText(1), int(st.columnInt(2)), int(st.columnInt(3))});
    }
    // Triggers first: they are what would run. The probe writes the six
    // fields where they can be written; a computed one is refused below.
    std::vector<std::string> settable;
    for (const Column& c : columns)
        if (c.hidden != 2 && c.hidden != 3 &&
            std::any_of(std::begin(SnippetTable::kFieldNames), std::end(SnippetTable::kFieldNames),
                        [&](const char* f) { return equalsIgnoringCase(c.name, f); }))
            settable.push_back(c.name);
    auto [why, whyDetail] = fileSqlOnWrite(db, settable);
    if (why == UnsafeTable::Triggers) refuse(why, whyDetail);

    int keyColumns = 0;
    for (const Column& c : columns) keyColumns += c.pk > 0 ? 1 : 0;
    // A single INTEGER PRIMARY KEY column is the row key under another name,
    // unless SQLite made an index for it ("INTEGER PRIMARY KEY DESC", by an
    // old quirk): then it is an ordinary column.
    bool keyIndex = false;
    {
        Statement st(db, "SELECT 1 FROM pragma_index_list(?1, 'main') WHERE origin = 'pk'");
        st.bindText(1, SnippetTable::kTableName);
        keyIndex = st.step();
    }
    auto declaredInteger = [&](const Column& c) { return keyColumns == 1 && c.pk == 1 && upper(c.type) == "INTEGER"; };
    auto isRowKey = [&](const Column& c) { return declaredInteger(c) && !keyIndex; };
    def.stableKeys = std::any_of(columns.begin(), columns.end(), isRowKey);

    // A column called rowid, _rowid_ or oid hides the row key behind that
    // name: "WHERE rowid = ?" would match by the column's value.
    std::string freeKeyName;
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const Column& c : columns) taken = taken || equalsIgnoringCase(c.name, name);
        if (!taken && freeKeyName.empty()) freeKeyName = name;
    }
    for (const Column& c : columns) {
        if (isRowKeyName(c.name) && !isRowKey(c)) {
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
            if (isRowKey(c)) refuse(UnsafeTable::KeyIsField, c.name);
            if (table_detail::isIntegerField(f)) continue;
            if (!keepsText(c.type, kind.strict))
                refuse(UnsafeTable::NumericText, "\"" + c.name + "\" (" + c.type + ")");
        }
    }
    // What SQLite could not even prepare, and no rule above explains.
    if (why == UnsafeTable::Unclassified) refuse(why, whyDetail);
    // A conflict clause of the file's (IGNORE, REPLACE) is no refusal: every
    // write says OR ABORT, which SQLite puts above any clause of the table.
    return def;
}

void takeSnapshot(sqlite3* raw, const TableDefinition& def, const std::string& path, const std::string& shownPath) {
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
