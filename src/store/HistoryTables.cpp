// The trash's and the versions' tables: their layout, whether the file's
// tables of those names are ours, and creating them.
#include <ctime>
#include <string>
#include <vector>

#include "store/HistoryState.h"
#include "store/SnippetTableImpl.h"

namespace korvana::store {

namespace {

struct ColumnSpec {
    const char* name;
    const char* type;
    bool notNull;
    int pk;
};
struct TableSpec {
    const char* name;
    std::vector<ColumnSpec> columns;
};

// The table as its columns say: the same layout the check of "ours" expects.
std::string createStatement(const TableSpec& spec) {
    std::string sql = std::string("CREATE TABLE ") + spec.name + " (";
    for (std::size_t i = 0; i < spec.columns.size(); ++i) {
        const ColumnSpec& c = spec.columns[i];
        if (i) sql += ", ";
        sql += std::string(c.name) + " " + c.type;
        if (c.pk) sql += " PRIMARY KEY";
        if (c.notNull) sql += " NOT NULL";
    }
    return sql + ") STRICT";
}

// The six fields' copies are ANY in STRICT tables: every value is kept as
// it was stored, with its type, whatever the library's columns declare.
const std::vector<TableSpec>& specs() {
    static const std::vector<TableSpec> s{
        {kTrashTable,
         {{"entry", "INTEGER", false, 1},
          {"removed_at", "INTEGER", true, 0},
          {"bytes", "INTEGER", true, 0},
          {"is_category", "INTEGER", true, 0},
          {"root_id", "INTEGER", true, 0},
          {"parent_id", "INTEGER", true, 0},
          {"snippets", "INTEGER", true, 0},
          {"categories", "INTEGER", true, 0},
          {"what", "TEXT", true, 0},
          {"parent_path", "TEXT", true, 0}}},
        {kTrashRowsTable,
         {{"entry", "INTEGER", true, 0},
          {"row_key", "INTEGER", true, 0},
          {"ID", "ANY", false, 0},
          {"PARENTID", "ANY", false, 0},
          {"CATEGORIA", "ANY", false, 0},
          {"DESCRICAO", "ANY", false, 0},
          {"CODIGO", "ANY", false, 0},
          {"NOTAS", "ANY", false, 0}}},
        {kVersionsTable,
         {{"version", "INTEGER", false, 1},
          {"row_key", "INTEGER", true, 0},
          {"saved_at", "INTEGER", true, 0},
          {"kind", "TEXT", true, 0},
          {"bytes", "INTEGER", true, 0},
          {"first", "ANY", false, 0},
          {"second", "ANY", false, 0}}},
        {kHistoryTotalsTable, {{"bytes", "INTEGER", true, 0}}},
    };
    return s;
}

// Whether the file's table of this name is exactly ours; false also when
// there is something of that name that is no plain table.
bool isOurs(sqlite3* db, const TableSpec& spec) {
    {
        Statement kind(db, "SELECT type, wr, strict FROM pragma_table_list(?1) WHERE schema = 'main'");
        kind.bindText(1, spec.name);
        if (!kind.step() || kind.columnText(0) != "table" || kind.columnInt(1) != 0 || kind.columnInt(2) != 1)
            return false;
    }
    {
        Statement cols(db, "SELECT name, type, \"notnull\", dflt_value IS NULL, pk, hidden "
                           "FROM pragma_table_xinfo(?1, 'main')");
        cols.bindText(1, spec.name);
        std::size_t i = 0;
        while (cols.step()) {
            if (i == spec.columns.size()) return false;
            const ColumnSpec& c = spec.columns[i++];
            if (cols.columnText(0) != c.name || cols.columnText(1) != c.type || (cols.columnInt(2) != 0) != c.notNull ||
                cols.columnInt(3) == 0 || cols.columnInt(4) != c.pk || cols.columnInt(5) != 0)
                return false;
        }
        if (i != spec.columns.size()) return false;
    }
    // No index (a UNIQUE one could refuse or, with REPLACE, drop our rows),
    // no foreign key, no trigger of the file's that our writes would run.
    for (const char* sql : {"SELECT count(*) FROM pragma_index_list(?1, 'main')",
                            "SELECT count(*) FROM pragma_foreign_key_list(?1, 'main')",
                            "SELECT count(*) FROM main.sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 "
                            "COLLATE NOCASE"}) {
        Statement st(db, sql);
        st.bindText(1, spec.name);
        if (!st.step() || st.columnInt(0) != 0) return false;
    }
    return true;
}

bool exists(sqlite3* db, const char* name) {
    Statement st(db, "SELECT 1 FROM pragma_table_list(?1) WHERE schema = 'main'");
    st.bindText(1, name);
    return st.step();
}

}  // namespace

HistoryCheck checkHistoryTables(sqlite3* db) {
    int present = 0;
    for (const TableSpec& spec : specs()) {
        if (!exists(db, spec.name)) continue;
        ++present;
        if (!isOurs(db, spec)) return {HistoryTables::Foreign, spec.name};
    }
    if (present == 0) return {};
    // Ours are made together, in one transaction: a part of them is someone else's.
    if (present != int(specs().size())) {
        for (const TableSpec& spec : specs())
            if (!exists(db, spec.name)) return {HistoryTables::Foreign, spec.name};
    }
    {
        // Bounded: another program may have filled it.
        Statement rows(db, "SELECT count(*) FROM (SELECT 1 FROM korvana_history_totals LIMIT 2)");
        if (!rows.step() || rows.columnInt(0) != 1) return {HistoryTables::Foreign, kHistoryTotalsTable};
    }
    return {HistoryTables::Ours, {}};
}

std::string localDateTime(std::int64_t secondsUtc) {
    const std::time_t t = static_cast<std::time_t>(secondsUtc);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::to_string(secondsUtc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M", &tm);
    return buf;
}

std::int64_t HistoryState::now() const { return clock ? clock() : static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace korvana::store

namespace korvana {

using namespace table_detail;

store::HistoryState& SnippetTable::Impl::historyState() {
    if (!history) history = std::make_unique<store::HistoryState>();
    return *history;
}

void SnippetTable::Impl::requireHistory() {
    store::HistoryState& h = historyState();
    Statement& version = h.statement(db.get(), "PRAGMA schema_version");
    std::int64_t schema = 0;
    {
        Statement::Reset guard(version);
        if (version.step()) schema = version.columnInt(0);
    }
    if (schema != h.checkedSchema) {
        h.check = store::checkHistoryTables(db.get());
        h.checkedSchema = schema;
    }
    refuseForeignHistory();
    if (h.check.tables == store::HistoryTables::Ours) return;
    // Made inside the caller's write: gone again if it rolls back.
    if (!db.inTransaction()) fail("The history tables are made only inside a write");
    for (const store::TableSpec& spec : store::specs()) db.exec(store::createStatement(spec).c_str());
    db.exec("INSERT INTO korvana_history_totals (bytes) VALUES (0)");
    h.check = {store::HistoryTables::Ours, {}};
    Statement::Reset guard(version);
    h.checkedSchema = version.step() ? version.columnInt(0) : -1;
}

bool SnippetTable::Impl::historyPresent() {
    store::HistoryState& h = historyState();
    Statement& version = h.statement(db.get(), "PRAGMA schema_version");
    std::int64_t schema = 0;
    {
        Statement::Reset guard(version);
        if (version.step()) schema = version.columnInt(0);
    }
    if (schema != h.checkedSchema) {
        h.check = store::checkHistoryTables(db.get());
        h.checkedSchema = schema;
    }
    refuseForeignHistory();
    return h.check.tables == store::HistoryTables::Ours;
}

void SnippetTable::Impl::refuseForeignHistory() {
    const store::HistoryCheck& c = historyState().check;
    if (c.tables != store::HistoryTables::Foreign) return;
    const char* file = sqlite3_db_filename(db.get(), "main");
    fail(store::describeWriteRefusal(store::UnsafeTable::ForeignHistory, store::absolutePath(file ? file : ""),
                                     c.detail));
}

void SnippetTable::setHistoryBounds(const HistoryBounds& bounds) {
    historyDays_ = bounds.days;
    historyPercent_ = bounds.percent;
    historyMinBytes_ = bounds.minBytes;
    if (d_) d_->historyState().bounds = bounds;
}

void SnippetTable::setHistoryClock(std::function<std::int64_t()> clock) {
    historyClock_ = std::move(clock);
    if (d_) d_->historyState().clock = historyClock_;
}

}  // namespace korvana
