// What the library keeps of what a write replaced or removed: a trash of
// removals (each removed record's six fields, where it hung, when) and the
// earlier texts and names of each record. Kept in tables of Korvana's own
// beside "snippets", written in the same transaction as the change itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/SnippetTable.h"

namespace korvana {

// The tables' names: none can be taken for the library's own table.
inline constexpr const char* kTrashTable = "korvana_trash";
inline constexpr const char* kTrashRowsTable = "korvana_trash_rows";
inline constexpr const char* kVersionsTable = "korvana_versions";
inline constexpr const char* kHistoryTotalsTable = "korvana_history_totals";

// What a removal tells the trash about itself (the store adds the rows).
struct TrashNote {
    std::string what;           // the removed item's name
    bool category = false;      // a category with its subtree, or one snippet
    std::int32_t rootId = 0;    // the category's ID, or the snippet's category
    std::int32_t parentId = 0;  // the category it hung under (0: the top level)
    std::string parentPath;     // that category's path ("" at the top level)
};

struct TrashEntry {
    std::int64_t entry = 0;
    std::int64_t removedAt = 0;  // seconds since 1970, UTC
    std::string what;
    bool category = false;
    std::int32_t rootId = 0;  // the removed category's ID, or the snippet's category
    std::int32_t parentId = 0;
    std::string parentPath;
    int snippets = 0;    // snippet records kept
    int categories = 0;  // category records kept (the removed category counts)
    std::int64_t bytes = 0;
};

struct TrashRow {
    std::int64_t rowKey = 0;  // the row's key in "snippets" before the removal
    std::array<Value, 6> fields;
};

enum class VersionKind { Text, Name };

struct VersionEntry {
    std::int64_t version = 0;
    std::int64_t savedAt = 0;  // when it was replaced
    VersionKind kind = VersionKind::Text;
    // Text: CODIGO and NOTAS as they were; Name: CATEGORIA and DESCRICAO.
    Value first, second;
};

// How a putting back went.
struct PutBackResult {
    int firstRecord = 0;  // the record number of the first row appended
    int records = 0;
    bool atTopLevel = false;  // the parent category was gone
    int newIds = 0;           // categories whose ID was taken and was replaced
};

// How much is kept: entries older than `days` go; trash and versions
// together stay under max(minBytes, percent of the library file).
struct HistoryBounds {
    int days = 30;
    int percent = 20;
    std::int64_t minBytes = 50LL * 1024 * 1024;
};

// The trash entry to put back is no longer there (another window took it).
class TrashEntryGoneError : public StoreError {
public:
    using StoreError::StoreError;
};
// A removed snippet's category is gone: there is nowhere to put it.
class TrashParentGoneError : public StoreError {
public:
    using StoreError::StoreError;
};

namespace store {
// What the readers give at most: the newest entries and versions, and the
// versions' texts together (always at least the newest one).
inline constexpr std::int64_t kMostTrashEntries = 10000;
inline constexpr std::int64_t kMostVersions = 1000;
inline constexpr std::int64_t kMostVersionBytes = 64LL * 1024 * 1024;
// Readers on any connection to a library whose history tables are ours
// (the window's table, korvana-db's snapshot). Newest first.
std::vector<TrashEntry> readTrashEntries(sqlite3* db);
// The entry's rows in their table order.
std::vector<TrashRow> readTrashRows(sqlite3* db, std::int64_t entry);
// The earlier texts and names of the row with this key, newest first.
std::vector<VersionEntry> readVersions(sqlite3* db, std::int64_t rowKey);
// A date of the trash or of a version, in local time: "dd/mm/aaaa hh:mm".
std::string localDateTime(std::int64_t secondsUtc);
// Whether the file's tables of the history's names are ours (true), absent
// (false); a foreign one raises StoreError with the reason.
bool historyIsOurs(sqlite3* db, const std::string& shownPath);
}  // namespace store

}  // namespace korvana
