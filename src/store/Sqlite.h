// Small owners of SQLite handles. Private to the store: nothing outside
// src/store includes this, so sqlite3.h does not leak into the rest.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "store/LibraryRead.h"
#include "store/OpenErrors.h"
#include "store/SnippetTable.h"

namespace korvana::store {

// The connection's last error as a StoreError: SQLite's own words, after a
// Portuguese sentence naming the file and the cause when it is a usual one.
// `path` stands in when the connection has no file name (a failed open).
[[noreturn]] inline void throwSqlite(sqlite3* db, const std::string& path = {}) {
    if (!db) throw StoreError("out of memory");
    const char* name = sqlite3_db_filename(db, "main");
    const std::string file = name && *name ? std::string(name) : path;
    const std::string message = sqlite3_errmsg(db);
    if (file.empty()) throw StoreError(message);
    const FileProblem problem = classifySqliteFailure(file, sqlite3_extended_errcode(db), sqlite3_system_errno(db));
    throw StoreError(describeFailure(problem, file, message));
}

class Connection {
public:
    Connection() = default;
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file for reading and writing (or, with
    // SQLITE_OPEN_READONLY, for reading only); never creates one.
    // A connection is only ever used by the thread that opened it, so it
    // takes no mutex: SQLite's default would lock one on every column read.
    // A library may come from anyone, so the file's schema is not trusted:
    // no extension loading, defensive mode, no unsafe functions from views
    // or triggers. Triggers stay enabled: the table refuses every write when
    // the file holds any at open (SnippetTable.cpp).
    void open(const std::string& path, int mode = SQLITE_OPEN_READWRITE) {
        int rc = sqlite3_open_v2(path.c_str(), &db_, mode | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) throwSqlite(db_, absolutePath(path));
        if (!distrustFileSchema(db_)) throw StoreError("Cannot configure the database connection");
    }
    sqlite3* get() const { return db_; }

    // For constant SQL only: values always go through Statement's binds.
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throwSqlite(db_);
    }
    bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
            throwSqlite(db);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(Statement&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept {
        if (this != &o) {
            sqlite3_finalize(st_);
            db_ = o.db_;
            st_ = o.st_;
            o.st_ = nullptr;
        }
        return *this;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return st_; }

    void bindInt(int i, std::int64_t v) { sqlite3_bind_int64(st_, i, v); }
    void bindNull(int i) { sqlite3_bind_null(st_, i); }
    // The text must outlive the step: every caller steps before returning.
    void bindText(int i, std::string_view v) {
        sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    void bind(int i, const Value& v) {
        if (const auto* n = std::get_if<std::int64_t>(&v))
            bindInt(i, *n);
        else if (const auto* s = std::get_if<std::string>(&v))
            bindText(i, *s);
        else
            bindNull(i);
    }

    // True on a row, false when done; any error throws with SQLite's message.
    bool step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throwSqlite(db_);
    }
    // Runs a statement that yields no rows and resets it, also on failure.
    void run() {
        Reset guard(*this);
        step();
    }

    int columnType(int c) const { return sqlite3_column_type(st_, c); }
    std::int64_t columnInt(int c) const { return sqlite3_column_int64(st_, c); }
    double columnDouble(int c) const { return sqlite3_column_double(st_, c); }
    // Text or blob bytes, exactly as stored.
    std::string columnText(int c) const {
        const void* p = sqlite3_column_type(st_, c) == SQLITE_BLOB
                            ? sqlite3_column_blob(st_, c)
                            : static_cast<const void*>(sqlite3_column_text(st_, c));
        int n = sqlite3_column_bytes(st_, c);
        return p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
    }

    // Resets the statement on leaving a scope, so no read lock or bound
    // pointer outlives the call that used it.
    class Reset {
    public:
        explicit Reset(Statement& s) : st_(s.st_) {}
        ~Reset() {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
        Reset(const Reset&) = delete;
        Reset& operator=(const Reset&) = delete;

    private:
        sqlite3_stmt* st_;
    };

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace korvana::store
