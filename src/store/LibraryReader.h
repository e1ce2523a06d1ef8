// A library file read outside the window (korvana-db, the backups): a
// connection that distrusts the file, one read transaction for a whole
// command, the layout a library must have and the window's rules for views.
// Failures are Portuguese sentences naming the file, SQLite's words after
// them, thrown through the caller's `raise` so each command keeps its error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/SnippetTable.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvana::store {

// Throws the caller's error with `message`; never returns.
using Raise = void (*)(const std::string& message);
[[noreturn]] void raiseStoreError(const std::string& message);

// One connection to a library or a copy of one. Every file is opened as an
// untrusted file: no extension loading, defensive mode, no unsafe functions
// run from the file's own schema.
class LibraryConnection {
public:
    explicit LibraryConnection(Raise raise = raiseStoreError) : raise_(raise) {}
    ~LibraryConnection();
    LibraryConnection(const LibraryConnection&) = delete;
    LibraryConnection& operator=(const LibraryConnection&) = delete;

    // flags: SQLITE_OPEN_READONLY, or READWRITE (| CREATE for a new copy).
    // `what` names the file in a failure's message.
    void open(const std::string& path, int flags, const std::string& what);
    sqlite3* get() const { return db_; }
    const std::string& what() const { return what_; }
    // Closes now: false, the connection kept, when SQLite cannot.
    bool close();

    // For constant SQL only.
    void exec(const char* sql);
    // SQLite's words for the last failure, after our sentence.
    [[noreturn]] void fail(const std::string& sentence) const;
    [[noreturn]] void raise(const std::string& message) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string what_;
    Raise raise_;
};

// A prepared statement on a LibraryConnection; a failure goes through its fail().
class Query {
public:
    Query(const LibraryConnection& db, std::string_view sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    sqlite3_stmt* get() const { return st_; }
    bool step();  // true on a row; a failure throws
    void reset();
    void bindInt(int i, std::int64_t v);
    void bindText(int i, std::string_view v);
    int type(int c) const;
    std::int64_t integer(int c) const;
    double real(int c) const;
    // The column's bytes exactly as stored (text or blob).
    std::string_view bytes(int c) const;
    std::string text(int c) const { return std::string(bytes(c)); }
    // Column c as the window's table reads field f (0 for ID ... 5 for
    // NOTAS): integers and whole reals for ID and PARENTID, text otherwise.
    Value field(int c, int f) const;

private:
    const LibraryConnection& db_;
    sqlite3_stmt* st_ = nullptr;
};

// One read of a library: opened read-only, inside one read transaction from
// the first read to release(), so everything read is one committed state of
// the file. It never writes to the file.
class LibraryReader {
public:
    // `what` names the file in messages ("a biblioteca \"...\"").
    LibraryReader(const std::string& path, const std::string& what, Raise raise = raiseStoreError);
    ~LibraryReader();
    LibraryReader(const LibraryReader&) = delete;
    LibraryReader& operator=(const LibraryReader&) = delete;

    const LibraryConnection& connection() const { return db_; }
    sqlite3* get() const { return db_.get(); }

    // Refuses a file that is not a Korvana library: no "snippets" table or
    // view, or one of its six fields missing.
    void requireLibraryLayout();
    // The window's rules (LibraryRead.h): afterwards "snippets" gives the
    // records in the window's order, record n as the n-th row by rowid.
    void readAsTheWindowDoes();
    // The number of records the window would show.
    std::int64_t countRecords();
    // After readAsTheWindowDoes: every record as the window's rebuild reads
    // it, in its order, and the fingerprint of each one's short fields (the
    // window's own), for placeRecords (tree/Placement.h).
    std::vector<RebuildRecord> readRebuildRecords(std::vector<std::uint64_t>& fingerprints);
    // After readAsTheWindowDoes: CODIGO (or NOTAS) of record n exactly as
    // stored ("" for no value), when its short fields still have the
    // fingerprint given; nothing when the record is gone or holds others.
    std::optional<std::string> longFieldIfUnchanged(std::int64_t recordNumber, bool notes, std::uint64_t fingerprint);
    // Ends the read transaction; the connection stays open.
    void release();

private:
    std::string path_;
    LibraryConnection db_;
    bool reading_ = false;
};

}  // namespace korvana::store
