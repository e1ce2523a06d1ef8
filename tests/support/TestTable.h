// Builds small snippet tables in a fresh temporary directory for tests.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvana::testing {

// One row as a test writes it; nullopt stores no value.
struct Row {
    // The order of the fields matters: `category` and `snippet` fill them by position, and the
    // writer and reader below use the same column order.
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> parentId;
    std::optional<std::string> categoria;
    std::optional<std::string> descricao;
    std::optional<std::string> codigo;
    std::optional<std::string> notas;
};

// A category keeps its name in CATEGORIA and "-" in DESCRICAO: `category(1, 0, "A")` gives 1, 0,
// "A", "-".
inline Row category(std::int64_t id, std::int64_t parent, std::string name) {
    return Row{id, parent, std::move(name), std::string("-"), std::nullopt, std::nullopt};
}
// A snippet carries its category's number in ID, with its own name in DESCRICAO: `snippet(1,
// "r1")` gives 1, 0, "", "r1". ID is therefore shared between rows.
inline Row snippet(std::int64_t categoryId, std::string name, std::optional<std::string> code = std::nullopt,
                   std::optional<std::string> notes = std::nullopt) {
    return Row{categoryId, 0, std::string(), std::move(name), std::move(code), std::move(notes)};
}

// Owns the directory from construction to destruction. It cannot be copied, since the first copy
// destroyed would delete the directory under the other.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("korvana-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken rights away from the directory; without them its contents could
        // not be removed. Errors go to `ec` because an exception leaving a destructor would end
        // the program.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Only builds the path; no file is created.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// `rid` is SQLite's row number, given out in insertion order in a new table, and it is what keeps
// the order of the rows, as ID may repeat.
inline const char* kSchema = "CREATE TABLE snippets (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, "
                             "CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT)";

// Writes a table file holding the rows in order.
inline void writeTable(const std::string& path, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    };
    // Fails if the file already has a `snippets` table, so each path can be written only once.
    exec(kSchema);
    // One transaction for all the rows spares a separate commit for each insert.
    exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                       "VALUES (?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (const Row& r : rows) {
        auto bindInt = [&](int i, const std::optional<std::int64_t>& v) {
            // Parameters count from 1. An absent value is bound as NULL, which stays distinct from
            // 0 or an empty string when read back.
            v ? sqlite3_bind_int64(st, i, *v) : sqlite3_bind_null(st, i);
        };
        auto bindText = [&](int i, const std::optional<std::string>& v) {
            v ? sqlite3_bind_text(st, i, v->data(), int(v->size()), SQLITE_TRANSIENT) : sqlite3_bind_null(st, i);
        };
        bindInt(1, r.id);
        bindInt(2, r.parentId);
        bindText(3, r.categoria);
        bindText(4, r.descricao);
        bindText(5, r.codigo);
        bindText(6, r.notas);
        if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        // Readies the statement for the next row; all six parameters are bound again, so nothing
        // carries over.
        sqlite3_reset(st);
    }
    // A connection with an unfinalized statement would refuse `sqlite3_close`.
    sqlite3_finalize(st);
    exec("COMMIT");
    sqlite3_close(db);
}

// Reads every row back in append order.
inline std::vector<Row> readTable(const std::string& path) {
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file, so a wrong path throws instead of reading as
    // an empty table.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("open");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM snippets ORDER BY rid", -1,
                       &st, nullptr);
    std::vector<Row> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r;
        auto i64 = [&](int c) -> std::optional<std::int64_t> {
            // Checked first because SQLite converts NULL to 0 when asked for an integer. Columns
            // count from 0 here, unlike the parameters above.
            if (sqlite3_column_type(st, c) == SQLITE_NULL) return std::nullopt;
            return sqlite3_column_int64(st, c);
        };
        auto txt = [&](int c) -> std::optional<std::string> {
            if (sqlite3_column_type(st, c) == SQLITE_NULL) return std::nullopt;
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        };
        r.id = i64(0);
        r.parentId = i64(1);
        r.categoria = txt(2);
        r.descricao = txt(3);
        r.codigo = txt(4);
        r.notas = txt(5);
        out.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace korvana::testing
