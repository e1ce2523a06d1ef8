// Whole-table reads in one scan each: the short fields for the tree rebuild,
// the identifiers, and the code for the search.
#include <limits>

#include "store/ContentHash.h"
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

namespace {

// ID and PARENTID of scanned records; empty when one does not convert (the
// removal then reads the file and reports that record as the scan does).
std::optional<std::vector<RecordIds>> identifiersOfRecords(const std::vector<ShortRecord>& records) {
    std::vector<RecordIds> out;
    out.reserve(records.size());
    try {
        for (const ShortRecord& r : records) out.push_back(RecordIds{valueToInt(r.id), valueToInt(r.parentId)});
    } catch (const StoreError&) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<RecordIds>> identifiersOfRecords(const std::vector<RebuildRecord>& records) {
    std::vector<RecordIds> out;
    out.reserve(records.size());
    for (const RebuildRecord& r : records) {
        if (r.idBad != RebuildRecord::Bad::None || r.parentIdBad != RebuildRecord::Bad::None) return std::nullopt;
        out.push_back(RecordIds{r.id, r.parentId});
    }
    return out;
}

void convertNumber(const Value& v, std::int32_t& out, RebuildRecord::Bad& bad) {
    try {
        out = valueToInt(v);
    } catch (const StoreError&) {
        bad = std::holds_alternative<std::int64_t>(v) ? RebuildRecord::Bad::OutOfRange : RebuildRecord::Bad::NotInteger;
    }
}

// One scan of the short fields merged by rowid with our list, so index i is
// always record i + 1 even if another program changed the file since it was
// opened. `read` gives the record of the statement's row and its fingerprint.
// The tree is built from this read, so the writes expect what it saw, except
// for a record whose expectation was carried over a re-open; an exact scan
// (every row listed, every listed row found) also serves a later removal.
template <class Record, class Impl, class Read>
std::vector<Record> scanShortFields(Impl& d, Read read) {
    std::vector<Record> out;
    out.reserve(d.rids.size());
    const std::int64_t version = d.fileVersion();
    bool exact = true;
    Statement& st = d.shortFields;
    Statement::Reset guard(st);
    auto rid = d.rids.begin();
    while (rid != d.rids.end() && st.step()) {
        std::int64_t row = st.columnInt(0);
        while (rid != d.rids.end() && *rid < row) {
            out.emplace_back();
            ++rid;
            exact = false;
        }
        if (rid == d.rids.end() || *rid != row) {
            exact = false;
            continue;
        }
        std::uint64_t fingerprint = 0;
        out.push_back(read(st, fingerprint));
        const std::size_t i = std::size_t(rid - d.rids.begin());
        if (!d.unverified.count(row)) d.seenShort[i] = fingerprint;
        ++rid;
    }
    exact = exact && rid == d.rids.end() && !st.step();
    out.resize(d.rids.size());
    if (exact) d.keepIdentifiers(identifiersOfRecords(out), version);
    return out;
}

}  // namespace

namespace table_detail {

RebuildRecord readRebuildRecord(const Statement& st, int first, std::uint64_t& fingerprint) {
    sqlite3_stmt* raw = st.get();
    // Each column's value is looked up once; its type and contents are then
    // read from it without the statement's per-call checks. The connection
    // is used from one thread, so the unprotected values are safe to read.
    sqlite3_value* const values[4] = {sqlite3_column_value(raw, first), sqlite3_column_value(raw, first + 1),
                                      sqlite3_column_value(raw, first + 2), sqlite3_column_value(raw, first + 3)};
    const int types[4] = {sqlite3_value_type(values[0]), sqlite3_value_type(values[1]), sqlite3_value_type(values[2]),
                          sqlite3_value_type(values[3])};
    auto isNumber = [](int t) { return t == SQLITE_NULL || t == SQLITE_INTEGER; };
    auto isText = [](int t) { return t == SQLITE_NULL || t == SQLITE_TEXT; };
    RebuildRecord out;
    if (!isNumber(types[0]) || !isNumber(types[1]) || !isText(types[2]) || !isText(types[3])) {
        // Another program's types (text identifiers, reals, blobs): the
        // values and their conversions as every other reader makes them.
        ShortRecord r{readColumn(st, first, kId), readColumn(st, first + 1, kParentId),
                      readColumn(st, first + 2, kCategoria), readColumn(st, first + 3, kDescricao)};
        fingerprint = shortFieldsFingerprint(r);
        convertNumber(r.id, out.id, out.idBad);
        convertNumber(r.parentId, out.parentId, out.parentIdBad);
        out.category = isCategoryRecord(r);
        out.name = valueToText(std::move(out.category ? r.categoria : r.descricao));
        return out;
    }
    // The program's own types: read where SQLite holds them, fingerprinted
    // as the values would be.
    ContentHash h;
    auto number = [&](int c, std::int32_t& v, RebuildRecord::Bad& bad) {
        if (types[c] == SQLITE_NULL) {
            h.addNull();
            return;
        }
        const std::int64_t n = sqlite3_value_int64(values[c]);
        h.addInt(n);
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            bad = RebuildRecord::Bad::OutOfRange;
        else
            v = std::int32_t(n);
    };
    number(0, out.id, out.idBad);
    number(1, out.parentId, out.parentIdBad);
    auto text = [&](int c) {
        if (types[c] == SQLITE_NULL) {
            h.addNull();
            return std::string_view();
        }
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(values[c]));
        const std::string_view t =
            p ? std::string_view(p, std::size_t(sqlite3_value_bytes(values[c]))) : std::string_view();
        h.addText(t);
        return t;
    };
    const std::string_view categoria = text(2);
    const std::string_view descricao = text(3);
    out.category = types[3] != SQLITE_NULL && isCategoryMarker(descricao);
    out.name = std::string(out.category ? categoria : descricao);
    fingerprint = h.value();
    return out;
}

}  // namespace table_detail

std::vector<RebuildRecord> SnippetTable::readRebuildRecords() const {
    Impl& d = activeOrThrow(d_);
    if (d.prefetchedValid) {
        // Handed out once: the rebuild after an open reads the file no more.
        const bool current = d.fileVersion() == d.prefetchedVersion;
        std::vector<RebuildRecord> kept = std::move(d.prefetched);
        d.dropPrefetched();
        if (current) {
            // The open's scan was exact (every row listed, nothing written
            // since): its identifiers serve a later removal.
            d.keepIdentifiers(identifiersOfRecords(kept), d.prefetchedVersion);
            return kept;
        }
    }
    return scanShortFields<RebuildRecord>(
        d, [](const Statement& st, std::uint64_t& fingerprint) { return readRebuildRecord(st, 1, fingerprint); });
}

std::vector<ShortRecord> SnippetTable::readShortFields() const {
    Impl& d = activeOrThrow(d_);
    // The open's scan keeps only what the rebuild uses: the values are read again.
    d.dropPrefetched();
    return scanShortFields<ShortRecord>(d, [](const Statement& st, std::uint64_t& fingerprint) {
        ShortRecord r{readColumn(st, 1, kId), readColumn(st, 2, kParentId), readColumn(st, 3, kCategoria),
                      readColumn(st, 4, kDescricao)};
        fingerprint = shortFieldsFingerprint(r);
        return r;
    });
}

std::vector<RecordIds> SnippetTable::readIdentifiers() const {
    Impl& d = activeOrThrow(d_);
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

void SnippetTable::Impl::keepIdentifiers(std::optional<std::vector<RecordIds>> scanned, std::int64_t version) {
    idsValid = false;
    idsDirty.clear();
    if (!scanned) return;
    ids = std::make_shared<const std::vector<RecordIds>>(std::move(*scanned));
    idsKeys = rids;
    idsVersion = version;
    idsValid = true;
    // Notes every row of the table this connection inserts, updates or
    // deletes; past a point reading the whole file again is cheaper than row
    // by row.
    sqlite3_update_hook(
        db.get(),
        [](void* impl, int, const char* database, const char* table, sqlite3_int64 key) {
            auto& d = *static_cast<Impl*>(impl);
            if (!d.idsValid) return;
            // The trash and the versions have keys of their own.
            if (sqlite3_stricmp(database, "main") != 0 || sqlite3_stricmp(table, kTableName) != 0) return;
            d.idsDirty.push_back(key);
            if (d.idsDirty.size() > d.rids.size() / 4 + 1024) {
                d.idsValid = false;
                d.idsDirty.clear();
            }
        },
        this);
}

SnippetTable::Identifiers SnippetTable::identifiersNow() const {
    Impl& d = activeOrThrow(d_);
    Identifiers out;
    if (d.idsValid && d.fileVersion() == d.idsVersion) {
        // Nobody else has written: the kept identifiers, with the rows this
        // connection changed since read again.
        std::vector<std::int64_t>& dirty = d.idsDirty;
        // Every append and delete of this connection is noted, so nothing
        // noted means the record list is still the one the identifiers follow.
        if (dirty.empty()) {
            out.records = d.ids;  // shared, not copied: a million of them cost milliseconds
            return out;
        }
        std::sort(dirty.begin(), dirty.end());
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
        if (!d.idsOfRow.get()) d.idsOfRow = Statement(d.db.get(), "SELECT ID, PARENTID FROM snippets WHERE rowid = ?1");
        auto records = std::make_shared<std::vector<RecordIds>>(d.rids.size());
        const std::vector<RecordIds>& kept = *d.ids;
        std::size_t j = 0, k = 0;
        for (std::size_t i = 0; i < d.rids.size(); ++i) {
            const std::int64_t key = d.rids[i];
            while (j < d.idsKeys.size() && d.idsKeys[j] < key) ++j;
            while (k < dirty.size() && dirty[k] < key) ++k;
            const bool changed = k < dirty.size() && dirty[k] == key;
            if (!changed && j < d.idsKeys.size() && d.idsKeys[j] == key) {
                (*records)[i] = kept[j];
                continue;
            }
            Statement::Reset guard(d.idsOfRow);
            d.idsOfRow.bindInt(1, key);
            if (d.idsOfRow.step())
                (*records)[i] = RecordIds{valueToInt(readColumn(d.idsOfRow, 0, kId)),
                                          valueToInt(readColumn(d.idsOfRow, 1, kParentId))};
        }
        // Rows of this connection's that no record names (none while the
        // record list follows every write) are not looked for here.
        d.ids = records;
        out.records = std::move(records);
        d.idsKeys = d.rids;
        dirty.clear();
        return out;
    }
    // Another program wrote: the file is read, its new rows included.
    d.idsValid = false;
    d.idsDirty.clear();
    auto records = std::make_shared<std::vector<RecordIds>>(d.rids.size());
    Statement& st = d.identifiers;
    Statement::Reset guard(st);
    std::size_t i = 0;
    while (st.step()) {
        const std::int64_t row = st.columnInt(0);
        while (i < d.rids.size() && d.rids[i] < row) ++i;
        const RecordIds ids{valueToInt(readColumn(st, 1, kId)), valueToInt(readColumn(st, 2, kParentId))};
        if (i < d.rids.size() && d.rids[i] == row)
            (*records)[i++] = ids;
        else
            out.unlisted.emplace_back(row, ids);
    }
    out.records = std::move(records);
    return out;
}

void SnippetTable::deleteUnlistedRows(const std::vector<std::int64_t>& keys) {
    Impl& d = activeOrThrow(d_);
    d.requireWritable();
    if (keys.empty()) return;
    if (!d.inTransaction) fail("No transaction is active");
    d.dropPrefetched();
    for (std::int64_t key : keys) {
        if (std::binary_search(d.rids.begin(), d.rids.end(), key)) continue;
        try {
            d.keepRemovedRow(key);
            Statement::Reset guard(d.remove);
            d.remove.bindInt(1, key);
            d.remove.step();
        } catch (const StoreError&) {
            d.noteFailedWrite();
            throw;
        }
    }
    try {
        d.tallyTrashEntry();
    } catch (const StoreError&) {
        d.noteFailedWrite();
        throw;
    }
}

SnippetTable::FileState SnippetTable::fileState() const {
    Impl& d = activeOrThrow(d_);
    return FileState{d.openSerial, d.fileVersion(), sqlite3_total_changes64(d.db.get())};
}

std::string SnippetTable::codigoOf(int recordNumber) const {
    Impl& d = activeOrThrow(d_);
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size())
        fail("Record number " + std::to_string(recordNumber) + " out of range");
    return valueToText(d.readField(d.rids[std::size_t(recordNumber) - 1], kCodigo));
}

void SnippetTable::forEachCodigo(const std::function<void(int, std::string_view)>& visit) const {
    Impl& d = activeOrThrow(d_);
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

}  // namespace korvana
