// Reading a library file in the window's order, for readers that hold a
// connection of their own (korvana-db's exports, backups and shell
// commands). Keeps sqlite3.h out of their headers.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace korvana::store {

// Sets a new connection up to distrust the file it opens: defensive mode,
// no unsafe functions from the file's views or triggers, no extensions.
// False when SQLite refused one of them.
bool distrustFileSchema(sqlite3* db);

// Applies the window's rules to a connection on `path`: a "snippets" that
// is a view, or that hides its row key behind a column of the same name, is
// read through a temporary copy that shadows it, taken under the same work
// budget and size cap as the window's. Afterwards
// "SELECT ... FROM snippets ORDER BY rowid" gives the records in the
// window's order, record n as the n-th row. Nothing is written to the file;
// call it inside the reader's read transaction. Throws StoreError, in
// Portuguese for a view that never ends. Messages name `shownPath`, or the
// absolute `path` when it is empty.
void readAsTheWindowDoes(sqlite3* db, const std::string& path, const std::string& shownPath = {});

// The number of records the window would show, read the same way, so a
// view that never ends is an error here too, never a hang.
std::int64_t countRecords(sqlite3* db, const std::string& path, const std::string& shownPath = {});

// When the connection's last failure is a hot journal it could not play back
// (a read-only connection, or a file it may not write): the Portuguese
// sentence that says so and what to do; "" for any other failure.
std::string unfinishedWriteNote(sqlite3* db, const std::string& path);

}  // namespace korvana::store
