// Small owners of SQLite handles for this module. Every library is opened as
// an untrusted file: no extension loading, defensive mode, no unsafe
// functions run from the file's own schema.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "safety/SafetyError.h"

namespace korvana::safety {

class Db {
public:
    Db() = default;
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // flags: SQLITE_OPEN_READONLY, or READWRITE (| CREATE for a new copy).
    // `what` names the file in a failure's message.
    void open(const std::string& path, int flags, const std::string& what);
    sqlite3* get() const { return db_; }
    const std::string& what() const { return what_; }
    // Closes now: false, the connection kept, when SQLite cannot.
    bool close() {
        if (sqlite3_close(db_) != SQLITE_OK) return false;
        db_ = nullptr;
        return true;
    }

    // For constant SQL only.
    void exec(const char* sql);
    // SQLite's words for the last failure, after our sentence.
    [[noreturn]] void fail(const std::string& sentence) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string what_;
};

class Stmt {
public:
    Stmt(const Db& db, std::string_view sql);
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return st_; }
    bool step();  // true on a row; a failure throws
    void reset() { sqlite3_reset(st_); }
    void bindInt(int i, sqlite3_int64 v) { sqlite3_bind_int64(st_, i, v); }
    void bindText(int i, std::string_view v) {
        sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    int type(int c) const { return sqlite3_column_type(st_, c); }
    sqlite3_int64 integer(int c) const { return sqlite3_column_int64(st_, c); }
    double real(int c) const { return sqlite3_column_double(st_, c); }
    // The column's bytes exactly as stored (text or blob).
    std::string_view bytes(int c) const;
    std::string text(int c) const { return std::string(bytes(c)); }

private:
    const Db& db_;
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace korvana::safety

namespace korvana::safety {
// Refuses a file that is not a Korvana library: no "snippets" table or view,
// or one of its six fields missing.
void requireLibraryLayout(const Db& db, const std::string& path);
}  // namespace korvana::safety
