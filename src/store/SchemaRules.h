// What a library file's own definition of "snippets" lets Korvana do. A file
// from someone else may define the table so that a write would change other
// rows or other values than the ones written; such a file is read, never
// written. Private to the store.
#pragma once

#include <sqlite3.h>

#include <string>

#include "store/OpenErrors.h"

namespace korvana::store {

struct TableDefinition {
    UnsafeTable unsafe = UnsafeTable::None;  // why writes are refused; None: writable
    std::string detail;                      // the column or clause the refusal names
    // Read through a temporary copy: a view, or a table whose row key is
    // hidden behind a column of the same name.
    bool snapshot = false;
    bool view = false;
    std::string orderBy;  // the row key's name for the copy's order, or empty
    // The row key is a column of its own (INTEGER PRIMARY KEY), which
    // VACUUM keeps; otherwise another program's VACUUM may renumber rows.
    bool stableKeys = false;
};

// What keeps "snippets" from being read as a library: Table when it has no
// columns (there is none), Field with the first of the six fields it lacks
// (names compared ignoring ASCII case; computed columns count, since they
// can be read). Every reader of a library asks this before reading.
struct LayoutGap {
    enum class Kind { None, Table, Field } kind = Kind::None;
    const char* field = nullptr;
};
LayoutGap layoutGap(sqlite3* db);

// One read of the file's schema. A table without row keys cannot be opened
// at all: StoreError with our sentence and SQLite's own words.
TableDefinition inspectTable(sqlite3* db, const std::string& shownPath);

// Copies the six fields into a temporary table that shadows main.snippets
// for every later statement. Bounded: a view whose query never ends, or
// gives far more than the file holds, ends in a StoreError, never a hang
// or a full disk.
void takeSnapshot(sqlite3* db, const TableDefinition& def, const std::string& path, const std::string& shownPath);

}  // namespace korvana::store
