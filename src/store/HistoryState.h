// The trash's and the versions' state on one connection. Private to the store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "store/History.h"
#include "store/Sqlite.h"

namespace korvana::store {

// Whether the file's tables of these names are Korvana's own.
enum class HistoryTables { Absent, Ours, Foreign };
struct HistoryCheck {
    HistoryTables tables = HistoryTables::Absent;
    std::string detail;  // the first table that is not ours
};
// Asked of SQLite's pragmas (table_list, table_xinfo, index_list,
// foreign_key_list) and of the schema's trigger list, never of schema text.
HistoryCheck checkHistoryTables(sqlite3* db);

struct HistoryState {
    std::int64_t checkedSchema = -1;  // schema_version when `check` was taken
    HistoryCheck check;
    // The trash entry the running transaction's deletes are kept in.
    std::optional<std::int64_t> openEntry;
    std::int64_t openEntryFirstRow = 0;
    HistoryBounds bounds;
    std::function<std::int64_t()> clock;
    std::map<std::string, Statement, std::less<>> statements;
    Statement& statement(sqlite3* db, std::string_view sql) {
        auto it = statements.find(sql);
        if (it == statements.end()) it = statements.emplace(std::string(sql), Statement(db, sql)).first;
        return it->second;
    }
    std::int64_t now() const;
};

}  // namespace korvana::store
