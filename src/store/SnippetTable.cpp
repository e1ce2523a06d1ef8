#include "store/SnippetTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>

#include "store/ShortText.h"
#include "store/Sqlite.h"

namespace korvana {

using store::Connection;
using store::Statement;

namespace {

constexpr int kFieldCount = 6;
enum Field { kId = 0, kParentId, kCategoria, kDescricao, kCodigo, kNotas };

bool isIntegerField(int f) { return f == kId || f == kParentId; }
bool isShortTextField(int f) { return f == kCategoria || f == kDescricao; }
bool isLongTextField(int f) { return f == kCodigo || f == kNotas; }

[[noreturn]] void fail(const std::string& message) { throw StoreError(message); }

const char* const kClosedMessage = "Cannot perform this operation on a closed dataset";
const char* const kEmptyMessage = "Cannot perform this operation on an empty dataset";
const char* const kNotEditingMessage = "Dataset not in edit or insert mode";
const char* const kRecordGoneMessage = "Record not found";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int fieldIndex(std::string_view name) {
    for (int i = 0; i < kFieldCount; ++i)
        if (equalsIgnoringCase(name, SnippetTable::kFieldNames[i])) return i;
    fail("Field '" + std::string(name) + "' not found");
}

// A value as it will be stored in field f: integers for the integer fields,
// text for the text fields, short text cut to the width.
Value valueForField(int f, const Value& v) {
    if (isNull(v)) return v;
    if (isIntegerField(f)) {
        return std::int64_t(valueToInt(v));  // the fields are 32-bit
    }
    std::string text = std::holds_alternative<std::int64_t>(v) ? std::to_string(std::get<std::int64_t>(v))
                                                               : std::get<std::string>(v);
    if (isShortTextField(f)) return cutToCharacters(text, SnippetTable::kShortTextWidth);
    return text;
}

// Column c of the statement's row as a value of field f. Files written by
// other programs may hold any SQLite type in any column; nothing is refused here.
Value readColumn(const Statement& st, int c, int f) {
    switch (st.columnType(c)) {
        case SQLITE_NULL:
            return std::monostate{};
        case SQLITE_INTEGER:
            if (isIntegerField(f)) return st.columnInt(c);
            break;
        case SQLITE_FLOAT:
            if (isIntegerField(f)) {
                double d = st.columnDouble(c);
                if (std::trunc(d) == d && std::fabs(d) < 9.0e18) return std::int64_t(d);
            }
            break;
        default:
            break;
    }
    return st.columnText(c);
}

}  // namespace

struct SnippetTable::Impl {
    Connection db;  // declared first: closed after every statement is finalized

    // rowid of each record, in record-number order (record n at index n - 1).
    // Rowids only grow on append, so the list is sorted.
    std::vector<std::int64_t> rids;
    std::size_t pos = 0;  // index of the current record
    bool eof = true;

    bool editing = false;
    std::array<std::optional<Value>, kFieldCount> pending;

    // State at beginTransaction, put back by rollback.
    bool inTransaction = false;
    std::vector<std::int64_t> savedRids;
    std::size_t savedPos = 0;
    bool savedEof = true;

    std::array<Statement, kFieldCount> selectField;
    Statement insert;
    Statement remove;
    Statement shortFields;
    Statement identifiers;
    Statement codeScan;
    Statement dataVersion;
    std::map<unsigned, Statement> updates;  // by the set of fields written

    // Every record's short fields, read with the record list at open for the
    // rebuild that follows each open. Good while neither this connection nor
    // another program has changed the file since.
    std::vector<ShortRecord> prefetched;
    bool prefetchedValid = false;
    std::int64_t prefetchedVersion = 0;

    // Changes whenever another connection commits to the file.
    std::int64_t fileVersion() {
        Statement::Reset guard(dataVersion);
        if (!dataVersion.step()) fail("PRAGMA data_version gave no row");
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
    void restoreSaved() {
        rids = std::move(savedRids);
        savedRids.clear();
        pos = savedPos;
        eof = savedEof;
        inTransaction = false;
        cancelEdit();
    }

    Statement& updateFor(unsigned mask) {
        auto it = updates.find(mask);
        if (it != updates.end()) return it->second;
        std::string sql = "UPDATE snippets SET ";
        int param = 1;
        for (int f = 0; f < kFieldCount; ++f) {
            if (!(mask & (1u << f))) continue;
            if (param > 1) sql += ", ";
            sql += std::string(kFieldNames[f]) + " = ?" + std::to_string(param++);
        }
        sql += " WHERE rowid = ?" + std::to_string(param);
        return updates.emplace(mask, Statement(db.get(), sql)).first->second;
    }

    void post() {
        if (!editing) fail(kNotEditingMessage);
        unsigned mask = 0;
        for (int f = 0; f < kFieldCount; ++f)
            if (pending[f]) mask |= 1u << f;
        if (mask != 0) {
            dropPrefetched();
            Statement& st = updateFor(mask);
            try {
                Statement::Reset guard(st);
                int param = 1;
                for (int f = 0; f < kFieldCount; ++f)
                    if (pending[f]) st.bind(param++, *pending[f]);
                st.bindInt(param, currentRid());
                st.step();
                if (sqlite3_changes(db.get()) == 0) fail(kRecordGoneMessage);
            } catch (const StoreError&) {
                // The record stays in edit state with its changes, ready for another try.
                noteFailedWrite();
                throw;
            }
        }
        cancelEdit();
    }

    // Leaving a record posts its pending changes, as a dataset does on scrolling.
    void checkBrowseMode() {
        if (!editing) return;
        if (std::any_of(pending.begin(), pending.end(), [](const auto& p) { return p.has_value(); }))
            post();
        else
            cancelEdit();
    }

    // Field f of the record with the given rowid, as stored.
    Value readField(std::int64_t rid, int f) {
        Statement& st = selectField[f];
        Statement::Reset guard(st);
        st.bindInt(1, rid);
        if (!st.step()) fail(kRecordGoneMessage);
        return readColumn(st, 0, f);
    }
};

SnippetTable::SnippetTable(std::string path) : path_(std::move(path)) {}
SnippetTable::~SnippetTable() = default;

void SnippetTable::setPath(std::string path) {
    if (d_) fail("Cannot change the file of an open table");
    path_ = std::move(path);
}

bool SnippetTable::active() const { return d_ != nullptr; }

void SnippetTable::open() {
    if (d_) return;
    auto d = std::make_unique<Impl>();
    d->db.open(path_);
    sqlite3* db = d->db.get();
    sqlite3_busy_timeout(db, 2000);
    // A rollback journal and a full sync on every commit: a committed change
    // survives a crash or power loss, and the file stays a single file.
    d->db.exec("PRAGMA journal_mode = DELETE");
    d->db.exec("PRAGMA synchronous = FULL");

    {
        Statement columns(db, "SELECT name FROM pragma_table_info(?1)");
        columns.bindText(1, kTableName);
        std::vector<std::string> names;
        while (columns.step()) names.push_back(columns.columnText(0));
        if (names.empty()) fail(std::string("Table '") + kTableName + "' not found");
        for (const char* field : kFieldNames) {
            bool found = std::any_of(names.begin(), names.end(),
                                     [&](const std::string& n) { return equalsIgnoringCase(n, field); });
            if (!found) fail(std::string("Field '") + field + "' not found");
        }
    }

    for (int f = 0; f < kFieldCount; ++f)
        d->selectField[f] =
            Statement(db, std::string("SELECT ") + kFieldNames[f] + " FROM snippets WHERE rowid = ?1");
    d->insert = Statement(db,
                          "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    d->remove = Statement(db, "DELETE FROM snippets WHERE rowid = ?1");
    d->shortFields =
        Statement(db, "SELECT rowid, ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets ORDER BY rowid");
    d->identifiers = Statement(db, "SELECT rowid, ID, PARENTID FROM snippets ORDER BY rowid");
    d->codeScan = Statement(db, "SELECT rowid, CODIGO FROM snippets ORDER BY rowid");
    d->dataVersion = Statement(db, "PRAGMA data_version");

    {
        // One scan gives the record list and the short fields the rebuild
        // needs next, so a start reads the file once instead of three times
        // (a count, the row ids, the short fields). The version is taken
        // first: a change landing before the scan only costs a second scan.
        const std::int64_t version = d->fileVersion();
        Statement& st = d->shortFields;
        Statement::Reset guard(st);
        while (st.step()) {
            d->rids.push_back(st.columnInt(0));
            d->prefetched.push_back(ShortRecord{readColumn(st, 1, kId), readColumn(st, 2, kParentId),
                                                readColumn(st, 3, kCategoria), readColumn(st, 4, kDescricao)});
        }
        d->prefetchedVersion = version;
        d->prefetchedValid = true;
    }
    d->pos = 0;
    d->eof = d->rids.empty();
    d_ = std::move(d);
}

void SnippetTable::close() {
    if (!d_) return;
    if (d_->inTransaction && d_->db.inTransaction()) {
        try {
            d_->db.exec("ROLLBACK");
        } catch (const StoreError&) {
            // Closing the connection rolls back as well.
        }
    }
    d_.reset();
}

void SnippetTable::createEmpty(const std::string& path) {
    // "x": fail if the file exists, decided atomically by the system.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            fail("File '" + path + "' already exists");
        fail("Cannot create file '" + path + "'");
    }
    std::fclose(f);
    try {
        Connection db;
        db.open(path);
        db.exec("PRAGMA journal_mode = DELETE");
        db.exec("BEGIN IMMEDIATE");
        db.exec("CREATE TABLE snippets (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, "
                "CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT)");
        db.exec("COMMIT");
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(path, ec);  // we created it a moment ago
        throw;
    }
}

// ---- Cursor --------------------------------------------------------------

namespace {
template <class Ptr>
auto& activeOrThrow(const Ptr& d) {
    if (!d) fail(kClosedMessage);
    return *d;
}
}  // namespace

#define KORVANA_D activeOrThrow(d_)

int SnippetTable::recordCount() const { return int(KORVANA_D.rids.size()); }

std::int64_t SnippetTable::rowKeyOf(int recordNumber) const {
    const Impl& d = KORVANA_D;
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size()) return 0;
    return d.rids[std::size_t(recordNumber) - 1];
}

int SnippetTable::recordNumberOfKey(std::int64_t key) const {
    const Impl& d = KORVANA_D;
    // Row ids ascend in table order, so the position is a binary search away.
    auto it = std::lower_bound(d.rids.begin(), d.rids.end(), key);
    return it != d.rids.end() && *it == key ? int(it - d.rids.begin()) + 1 : 0;
}

void SnippetTable::first() {
    Impl& d = KORVANA_D;
    d.checkBrowseMode();
    d.pos = 0;
    d.eof = d.empty();
}

void SnippetTable::next() { moveBy(1); }

bool SnippetTable::eof() const { return KORVANA_D.eof; }

void SnippetTable::moveBy(int k) {
    Impl& d = KORVANA_D;
    if (k == 0) return;
    d.checkBrowseMode();
    if (d.empty()) {
        d.eof = true;
        return;
    }
    if (k < 0) {
        // Backwards stops on record 1; the end flag is cleared.
        std::size_t back = std::size_t(-std::int64_t(k));
        d.pos = back > d.pos ? 0 : d.pos - back;
        d.eof = false;
        return;
    }
    std::size_t last = d.rids.size() - 1;
    if (std::size_t(k) > last - d.pos) {
        d.pos = last;
        d.eof = true;
    } else {
        d.pos += std::size_t(k);
        d.eof = false;
    }
}

int SnippetTable::recNo() const {
    const Impl& d = KORVANA_D;
    return d.empty() ? 0 : int(d.pos) + 1;
}

void SnippetTable::goToRecord(int recordNumber) {
    first();
    moveBy(recordNumber - 1);
}

// ---- Field values ----------------------------------------------------------

Value SnippetTable::fieldValue(std::string_view name) const {
    Impl& d = KORVANA_D;
    int f = fieldIndex(name);
    Value v;
    if (d.editing && d.pending[f])
        v = *d.pending[f];
    else if (!d.empty())
        v = d.readField(d.currentRid(), f);
    if (isLongTextField(f) && isNull(v)) return std::string();
    return v;
}

std::int32_t SnippetTable::intField(std::string_view name) const { return valueToInt(fieldValue(name)); }

std::string SnippetTable::textField(std::string_view name) const { return valueToText(fieldValue(name)); }

// ---- Edit and post ---------------------------------------------------------

void SnippetTable::edit() {
    Impl& d = KORVANA_D;
    if (d.editing) return;
    if (d.empty()) fail(kEmptyMessage);
    d.editing = true;
}

void SnippetTable::setFieldValue(std::string_view name, const Value& value) {
    Impl& d = KORVANA_D;
    int f = fieldIndex(name);
    if (!d.editing) fail(kNotEditingMessage);
    d.pending[f] = valueForField(f, value);
}

void SnippetTable::post() { KORVANA_D.post(); }

void SnippetTable::cancel() {
    if (d_) d_->cancelEdit();
}

// ---- Append and delete -----------------------------------------------------

void SnippetTable::appendRecord(const std::vector<Value>& values) {
    Impl& d = KORVANA_D;
    if (values.size() > std::size_t(kFieldCount)) fail("Too many values: the table has 6 fields");
    d.checkBrowseMode();
    std::array<Value, kFieldCount> row;
    for (std::size_t f = 0; f < values.size(); ++f) row[f] = valueForField(int(f), values[f]);

    d.dropPrefetched();
    Statement& st = d.insert;
    try {
        Statement::Reset guard(st);
        for (int f = 0; f < kFieldCount; ++f) st.bind(f + 1, row[f]);
        st.step();
    } catch (const StoreError&) {
        d.noteFailedWrite();
        throw;
    }
    d.rids.push_back(sqlite3_last_insert_rowid(d.db.get()));
    d.pos = d.rids.size() - 1;
    d.eof = false;
}

void SnippetTable::deleteRecord() {
    Impl& d = KORVANA_D;
    if (d.empty()) fail(kEmptyMessage);
    d.cancelEdit();
    d.dropPrefetched();
    try {
        Statement::Reset guard(d.remove);
        d.remove.bindInt(1, d.currentRid());
        d.remove.step();
    } catch (const StoreError&) {
        d.noteFailedWrite();
        throw;
    }
    // A row already gone (another program) is dropped from our list as well.
    d.rids.erase(d.rids.begin() + std::ptrdiff_t(d.pos));
    if (d.empty()) {
        d.pos = 0;
        d.eof = true;
    } else {
        if (d.pos >= d.rids.size()) d.pos = d.rids.size() - 1;
        d.eof = false;
    }
}

void SnippetTable::deleteRecords(std::vector<int> recordNumbers) {
    Impl& d = KORVANA_D;
    std::sort(recordNumbers.begin(), recordNumbers.end());
    recordNumbers.erase(std::unique(recordNumbers.begin(), recordNumbers.end()), recordNumbers.end());
    for (int n : recordNumbers)
        if (n < 1 || std::size_t(n) > d.rids.size())
            fail("Record number " + std::to_string(n) + " out of range");
    d.cancelEdit();

    if (!recordNumbers.empty()) {
        d.dropPrefetched();
        // All or nothing on its own: a transaction of its own, or a savepoint
        // inside the caller's transaction.
        const bool own = !d.inTransaction;
        d.db.exec(own ? "BEGIN IMMEDIATE" : "SAVEPOINT delete_records");
        try {
            for (int n : recordNumbers) {
                Statement::Reset guard(d.remove);
                d.remove.bindInt(1, d.rids[std::size_t(n) - 1]);
                d.remove.step();
            }
            d.db.exec(own ? "COMMIT" : "RELEASE delete_records");
        } catch (const StoreError&) {
            if (d.db.inTransaction()) {
                try {
                    d.db.exec(own ? "ROLLBACK" : "ROLLBACK TO delete_records; RELEASE delete_records");
                } catch (const StoreError&) {
                }
            }
            d.noteFailedWrite();
            throw;
        }
        // Close the gaps in one pass.
        std::size_t out = 0, next = 0;
        for (std::size_t i = 0; i < d.rids.size(); ++i) {
            if (next < recordNumbers.size() && std::size_t(recordNumbers[next]) == i + 1) {
                ++next;
                continue;
            }
            d.rids[out++] = d.rids[i];
        }
        d.rids.resize(out);
    }
    d.pos = d.empty() ? 0 : d.rids.size() - 1;
    d.eof = true;
}

// ---- Bulk reads ------------------------------------------------------------

std::vector<ShortRecord> SnippetTable::readShortFields() const {
    Impl& d = KORVANA_D;
    if (d.prefetchedValid) {
        // Handed out once: the rebuild after an open reads the file no more.
        const bool current = d.fileVersion() == d.prefetchedVersion;
        std::vector<ShortRecord> kept = std::move(d.prefetched);
        d.dropPrefetched();
        if (current) return kept;
    }
    std::vector<ShortRecord> out;
    out.reserve(d.rids.size());
    Statement& st = d.shortFields;
    Statement::Reset guard(st);
    // Merge by rowid with our list, so index i is always record i + 1 even if
    // another program changed the file since it was opened.
    auto rid = d.rids.begin();
    while (rid != d.rids.end() && st.step()) {
        std::int64_t row = st.columnInt(0);
        while (rid != d.rids.end() && *rid < row) {
            out.emplace_back();
            ++rid;
        }
        if (rid == d.rids.end() || *rid != row) continue;
        out.push_back(ShortRecord{readColumn(st, 1, kId), readColumn(st, 2, kParentId),
                                  readColumn(st, 3, kCategoria), readColumn(st, 4, kDescricao)});
        ++rid;
    }
    out.resize(d.rids.size());
    return out;
}

std::vector<RecordIds> SnippetTable::readIdentifiers() const {
    Impl& d = KORVANA_D;
    std::vector<RecordIds> out(d.rids.size());
    Statement& st = d.identifiers;
    Statement::Reset guard(st);
    // Merged by rowid with our list, as in readShortFields.
    std::size_t i = 0;
    while (i < d.rids.size() && st.step()) {
        std::int64_t row = st.columnInt(0);
        while (i < d.rids.size() && d.rids[i] < row) ++i;
        if (i == d.rids.size() || d.rids[i] != row) continue;
        out[i] = RecordIds{valueToInt(readColumn(st, 1, kId)), valueToInt(readColumn(st, 2, kParentId))};
        ++i;
    }
    return out;
}

std::string SnippetTable::codigoOf(int recordNumber) const {
    Impl& d = KORVANA_D;
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size())
        fail("Record number " + std::to_string(recordNumber) + " out of range");
    return valueToText(d.readField(d.rids[std::size_t(recordNumber) - 1], kCodigo));
}

void SnippetTable::forEachCodigo(const std::function<void(int, std::string_view)>& visit) const {
    Impl& d = KORVANA_D;
    Statement& st = d.codeScan;
    Statement::Reset guard(st);
    // Merged by rowid with our list, as in readShortFields.
    std::size_t i = 0;
    while (i < d.rids.size() && st.step()) {
        std::int64_t row = st.columnInt(0);
        for (; i < d.rids.size() && d.rids[i] < row; ++i) visit(int(i) + 1, std::string_view());
        if (i == d.rids.size() || d.rids[i] != row) continue;
        sqlite3_stmt* raw = st.get();
        std::string_view code;
        if (sqlite3_column_type(raw, 1) != SQLITE_NULL) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
            code = std::string_view(p, std::size_t(sqlite3_column_bytes(raw, 1)));
        }
        visit(int(i) + 1, code);
        ++i;
    }
    for (; i < d.rids.size(); ++i) visit(int(i) + 1, std::string_view());
}

// ---- Transactions ----------------------------------------------------------

void SnippetTable::beginTransaction() {
    Impl& d = KORVANA_D;
    if (d.inTransaction) fail("A transaction is already active");
    d.db.exec("BEGIN IMMEDIATE");
    d.savedRids = d.rids;
    d.savedPos = d.pos;
    d.savedEof = d.eof;
    d.inTransaction = true;
}

void SnippetTable::commit() {
    Impl& d = KORVANA_D;
    if (!d.inTransaction) fail("No transaction is active");
    try {
        d.db.exec("COMMIT");
    } catch (const StoreError&) {
        // A busy commit leaves the transaction open for another try or a rollback.
        d.noteFailedWrite();
        throw;
    }
    d.inTransaction = false;
    d.savedRids.clear();
    d.savedRids.shrink_to_fit();
}

void SnippetTable::rollback() {
    Impl& d = KORVANA_D;
    if (!d.inTransaction) return;
    if (d.db.inTransaction()) d.db.exec("ROLLBACK");
    d.restoreSaved();
}

#undef KORVANA_D

}  // namespace korvana
