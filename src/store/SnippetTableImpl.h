// The table's private state, shared by the files that implement SnippetTable
// (connection, cursor, fields, edits, bulk scans, transactions). Private to
// the store: nothing outside src/store includes this.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/HistoryState.h"
#include "store/SnippetTable.h"
#include "store/Sqlite.h"

namespace korvana::table_detail {

using store::Connection;
using store::Statement;

inline constexpr int kFieldCount = 6;
enum Field { kId = 0, kParentId, kCategoria, kDescricao, kCodigo, kNotas };

inline bool isIntegerField(int f) { return f == kId || f == kParentId; }
inline bool isShortTextField(int f) { return f == kCategoria || f == kDescricao; }
inline bool isLongTextField(int f) { return f == kCodigo || f == kNotas; }

[[noreturn]] inline void fail(const std::string& message) { throw StoreError(message); }

inline const char* const kClosedMessage = "Cannot perform this operation on a closed dataset";
inline const char* const kEmptyMessage = "Cannot perform this operation on an empty dataset";
inline const char* const kNotEditingMessage = "Dataset not in edit or insert mode";
inline const char* const kRecordGoneMessage = "Record not found";
inline const char* const kRecordChangedMessage = "Record changed by another program since it was read";

bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Index of the named field; unknown name: "Field '<name>' not found".
int fieldIndex(std::string_view name);
// A value as it will be stored in field f: integers for the integer fields,
// text for the text fields, short text cut to the width.
Value valueForField(int f, const Value& v);
// Column c of the statement's row as a value of field f. Files written by
// other programs may hold any SQLite type in any column; nothing is refused here.
Value readColumn(sqlite3_stmt* st, int c, int f);
inline Value readColumn(const Statement& st, int c, int f) { return readColumn(st.get(), c, f); }
// What the record checks keep of a record's short fields (RecordChecks.cpp).
std::uint64_t shortFieldsFingerprint(const ShortRecord& r);
// The rebuild's record of a row whose ID, PARENTID, CATEGORIA and DESCRICAO
// are columns first to first + 3, and (into fingerprint) what
// shortFieldsFingerprint gives for the same row read as values.
RebuildRecord readRebuildRecord(const Statement& st, int first, std::uint64_t& fingerprint);

// The open table's state, or the closed-table error.
template <class Ptr>
auto& activeOrThrow(const Ptr& d) {
    if (!d) throw TableClosedError(kClosedMessage);
    return *d;
}

}  // namespace korvana::table_detail

namespace korvana {

class FoldedTermFinder;

struct SnippetTable::Impl {
    using Connection = table_detail::Connection;
    using Statement = table_detail::Statement;
    static constexpr int kFieldCount = table_detail::kFieldCount;

    Connection db;  // declared first: closed after every statement is finalized

    // rowid of each record, in record-number order (record n at index n - 1).
    // Rowids only grow on append, so the list is sorted.
    std::vector<std::int64_t> rids;
    std::size_t pos = 0;  // index of the current record
    bool eof = true;

    // Set when the file's table must not be written (it would run the file's
    // own SQL); every write calls requireWritable() first.
    std::string writeRefusal;
    void requireWritable() const;
    // Whether the row keys survive another program's VACUUM (an INTEGER
    // PRIMARY KEY). Where they may not, a row with the record's short fields
    // can be its twin's: the checks then take code and notes too.
    bool stableKeys = false;

    bool editing = false;
    std::array<std::optional<Value>, kFieldCount> pending;

    // What this connection last read or wrote of each record, to prove
    // before a write that the row under its key is still that record
    // (RecordChecks.cpp): the short fields' fingerprint of every record (in
    // step with rids), CODIGO's and NOTAS's of the records shown or saved.
    struct SeenLong {
        std::optional<std::uint64_t> codigo, notas;
        // The name fields one by one, from when the window showed the record.
        std::optional<SnippetTable::NameStamp> names;
    };
    std::vector<std::uint64_t> seenShort;
    std::unordered_map<std::int64_t, SeenLong> seenLong;
    // Keys whose expectation came from before a re-open: always checked.
    std::unordered_set<std::int64_t> unverified;
    // The file's version when the records were read at open. While it holds,
    // no other program has written, so the checks can be skipped.
    std::int64_t seenVersion = 0;
    // The largest key this connection has seen; an append never goes below it.
    std::int64_t maxKeySeen = 0;

    // State at beginTransaction, put back by rollback.
    bool inTransaction = false;
    std::vector<std::int64_t> savedRids;
    std::size_t savedPos = 0;
    bool savedEof = true;
    std::vector<std::uint64_t> savedSeenShort;
    std::unordered_map<std::int64_t, SeenLong> savedSeenLong;
    std::unordered_set<std::int64_t> savedUnverified;

    std::array<Statement, kFieldCount> selectField;
    Statement insert;
    Statement remove;
    Statement shortFields;
    Statement identifiers;
    Statement codeScan;
    // The rows whose CODIGO holds codeTerm, searched inside SQLite's own
    // scan by a function of this connection (CodeScan.cpp).
    Statement codeSearch;
    const FoldedTermFinder* codeTerm = nullptr;
    void prepareCodeSearch();
    Statement dataVersion;
    Statement checkShort;                   // the short fields of one row, by key
    Statement checkLong;                    // CODIGO and NOTAS of one row, by key
    std::map<unsigned, Statement> updates;  // by the set of fields written

    // Every record's short fields, read with the record list at open for the
    // rebuild that follows each open. Good while neither this connection nor
    // another program has changed the file since.
    std::vector<RebuildRecord> prefetched;
    bool prefetchedValid = false;
    std::int64_t prefetchedVersion = 0;

    // Changes whenever another connection commits to the file.
    std::int64_t fileVersion() {
        Statement::Reset guard(dataVersion);
        if (!dataVersion.step()) table_detail::fail("PRAGMA data_version gave no row");
        return dataVersion.columnInt(0);
    }
    void dropPrefetched() {
        prefetchedValid = false;
        prefetched = {};
    }

    bool empty() const { return rids.empty(); }
    std::int64_t currentRid() const { return rids[pos]; }

    void cancelEdit() {
        editing = false;
        pending.fill(std::nullopt);
    }

    // SQLite ends the whole transaction on some errors (disk full, I/O).
    // Our picture of the records must then go back to where it began.
    void noteFailedWrite() {
        if (inTransaction && !db.inTransaction()) restoreSaved();
    }
    // One write, all or nothing: body() runs in a transaction of its own,
    // or inside the caller's, where a savepoint, when named, undoes it alone.
    // On a failure the records' picture follows what SQLite kept.
    template <class Body>
    void writeAtomically(Body&& body, const char* savepoint = nullptr) {
        const bool own = !inTransaction;
        const std::string name = savepoint ? savepoint : "";
        try {
            if (own)
                db.exec("BEGIN IMMEDIATE");
            else if (savepoint)
                db.exec(("SAVEPOINT " + name).c_str());
            body();
            if (own)
                db.exec("COMMIT");
            else if (savepoint)
                db.exec(("RELEASE " + name).c_str());
        } catch (const StoreError&) {
            forgetHistoryCheck();
            if ((own || savepoint) && db.inTransaction()) {
                try {
                    db.exec(own ? "ROLLBACK" : ("ROLLBACK TO " + name + "; RELEASE " + name).c_str());
                } catch (const StoreError&) {
                }
            }
            noteFailedWrite();
            throw;
        }
    }
    void restoreSaved() {
        dropTrashEntry();
        forgetHistoryCheck();
        rids = std::move(savedRids);
        savedRids.clear();
        seenShort = std::move(savedSeenShort);
        savedSeenShort.clear();
        seenLong = std::move(savedSeenLong);
        savedSeenLong.clear();
        unverified = std::move(savedUnverified);
        savedUnverified.clear();
        pos = savedPos;
        eof = savedEof;
        inTransaction = false;
        cancelEdit();
    }

    // Single-record writes (RecordEdits.cpp).
    Statement& updateFor(unsigned mask);
    void post();
    // Leaving a record posts its pending changes, as a dataset does on scrolling.
    void checkBrowseMode();

    // Field f of the record with the given rowid, as stored (Fields.cpp).
    Value readField(std::int64_t rid, int f);

    // Checks before a write (RecordChecks.cpp).
    // Whether another program has written to the file since it was opened.
    bool othersWrote() { return fileVersion() != seenVersion; }
    bool mustCheck(std::int64_t rid, bool othersHaveWritten) const {
        return othersHaveWritten || unverified.count(rid) != 0;
    }
    // Compares the row of record index i with what was seen of it; CODIGO
    // and NOTAS too when withLong and they were seen.
    SnippetTable::RecordState compare(std::size_t i, bool withLong);
    // Throws RecordGoneError or RecordChangedError unless the row of record
    // index i still holds what a write of the fields in `mask` would
    // overwrite, in the same record. Call inside the write's transaction.
    // Returns whether all its short fields are as seen.
    bool checkBeforeWrite(std::size_t i, unsigned mask);
    struct WriteCheck {
        SnippetTable::RecordState state;
        bool shortAsSeen;
    };
    WriteCheck compareForWrite(std::size_t i, unsigned mask);
    SnippetTable::RecordState compareLong(std::int64_t rid);
    // Whether SQLite never hands a key of this table out twice.
    bool keysNeverReused();
    // The short fields' fingerprint of the row with this key, as stored now,
    // and its name fields one by one when asked.
    std::uint64_t storedShortFields(std::int64_t rid, SnippetTable::NameStamp* names = nullptr);
    void noteLongRead(std::int64_t rid, int f, const Value& v);
    // After a post: CODIGO and NOTAS are expected to hold what was written.
    void noteLongWrite(std::int64_t rid);
    // Before a delete: false when the row is already gone, RecordChangedError
    // when it holds another record, true when it is the record.
    bool stillThere(std::size_t i, bool othersHaveWritten);
    // Drops record index i from the list and from what was seen.
    void forget(std::size_t i);

    // ID and PARENTID of every record as the last exact scan found them
    // (idsKeys holds their keys), so a removal can work out what lies under
    // a category without reading the file while no other program has
    // written since idsVersion. This connection's own row changes are noted
    // by key in idsDirty (an update hook) and read again one by one.
    std::vector<std::int64_t> idsKeys;
    std::shared_ptr<const std::vector<RecordIds>> ids;
    std::vector<std::int64_t> idsDirty;
    bool idsValid = false;
    std::int64_t idsVersion = 0;
    Statement idsOfRow;
    void keepIdentifiers(std::optional<std::vector<RecordIds>> scanned, std::int64_t version);
    // The trash and the earlier versions (HistoryTables.cpp, Trash.cpp,
    // Versions.cpp), written inside the write that replaces or removes.
    std::unique_ptr<store::HistoryState> history;
    store::HistoryState& historyState();
    // Inside a write: fails when the file's tables of those names are not
    // ours; makes them when there are none.
    void requireHistory();
    // Whether the tables are there and ours (for reads).
    bool historyPresent();
    void refuseForeignHistory();
    // Before a delete of this row inside a removal kept in the trash.
    void keepRemovedRow(std::int64_t rid);
    // After a batch of deletes: the open entry's counts and size.
    void tallyTrashEntry();
    // Before commit: the bounds applied; after rollback: forgotten.
    void closeTrashEntry();
    void dropTrashEntry();
    // After a rollback: the schema version may come back to a number another
    // program's change then takes, so the tables are asked about again.
    void forgetHistoryCheck() {
        if (history) history->checkedSchema = -1;
    }
    // Before an update of these fields: the text or name it replaces.
    void keepVersion(std::int64_t rid, unsigned mask);
    bool wroteHistory = false;
    void addHistoryBytes(std::int64_t delta);
    void purgeHistory();

    // Tells this connection from every earlier one (SnippetTable::fileState).
    std::uint64_t openSerial = nextOpenSerial();
    static std::uint64_t nextOpenSerial() {
        static std::atomic<std::uint64_t> serial{0};
        return ++serial;
    }
};

}  // namespace korvana
