// Single-record writes: edit / set / post on the current record, append,
// and deletes.
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

Statement& SnippetTable::Impl::updateFor(unsigned mask) {
    auto it = updates.find(mask);
    if (it != updates.end()) return it->second;
    // OR ABORT stands above any conflict clause of the file's: a REPLACE
    // would delete the row a write collides with, an IGNORE drop the write.
    std::string sql = "UPDATE OR ABORT snippets SET ";
    int param = 1;
    for (int f = 0; f < kFieldCount; ++f) {
        if (!(mask & (1u << f))) continue;
        if (param > 1) sql += ", ";
        sql += std::string(kFieldNames[f]) + " = ?" + std::to_string(param++);
    }
    sql += " WHERE rowid = ?" + std::to_string(param);
    return updates.emplace(mask, Statement(db.get(), sql)).first->second;
}

void SnippetTable::Impl::post() {
    if (!editing) fail(kNotEditingMessage);
    requireWritable();
    unsigned mask = 0;
    for (int f = 0; f < kFieldCount; ++f)
        if (pending[f]) mask |= 1u << f;
    if (mask != 0) {
        dropPrefetched();
        const std::int64_t rid = currentRid();
        const bool writesShort = (mask & ((1u << kCodigo) - 1)) != 0;
        const bool writesLong = (mask & ((1u << kCodigo) | (1u << kNotas))) != 0;
        // The check and the write share one transaction: nothing can change
        // the row between them. On a failure the record stays in edit state
        // with its changes, ready for another try.
        std::uint64_t shortNow = 0;
        SnippetTable::NameStamp names;
        writeAtomically([&] {
            const bool shortAsSeen = checkBeforeWrite(pos, mask);
            wroteHistory = false;
            keepVersion(rid, mask);
            Statement& st = updateFor(mask);
            {
                Statement::Reset guard(st);
                int param = 1;
                for (int f = 0; f < kFieldCount; ++f)
                    if (pending[f]) st.bind(param++, *pending[f]);
                st.bindInt(param, rid);
                st.step();
            }
            if (sqlite3_changes(db.get()) == 0) throw RecordGoneError(kRecordGoneMessage);
            // Short text is stored as the file's column types make it; read it back.
            // Another program's change to a field not written here stays
            // unseen: a later write that checks the whole record is refused.
            const std::uint64_t stored = writesShort ? storedShortFields(rid, &names) : seenShort[pos];
            shortNow = shortAsSeen ? stored : seenShort[pos];
            if (wroteHistory) purgeHistory();
        });
        seenShort[pos] = shortNow;
        if (writesShort) {
            names.of = shortNow;
            seenLong[rid].names = names;
        }
        if (writesLong) noteLongWrite(rid);
        unverified.erase(rid);
    }
    cancelEdit();
}

// Leaving a record posts its pending changes, as a dataset does on scrolling.
void SnippetTable::Impl::checkBrowseMode() {
    // If post() throws, the exception goes on to the caller, so the record is not left while its
    // changes are unsaved.
    if (!editing) return;
    if (std::any_of(pending.begin(), pending.end(), [](const auto& p) { return p.has_value(); }))
        post();
    else
        cancelEdit();
}

void SnippetTable::edit() {
    Impl& d = activeOrThrow(d_);
    // A second edit() keeps the changes already pending.
    if (d.editing) return;
    if (d.empty()) fail(kEmptyMessage);
    d.editing = true;
}

void SnippetTable::setFieldValue(std::string_view name, const Value& value) {
    Impl& d = activeOrThrow(d_);
    int f = fieldIndex(name);
    if (!d.editing) fail(kNotEditingMessage);
    // Nothing reaches the database here: the value waits in its field's slot until post(), and
    // setting the same field again replaces it.
    d.pending[f] = valueForField(f, value);
}

void SnippetTable::post() { activeOrThrow(d_).post(); }

void SnippetTable::cancel() {
    if (d_) d_->cancelEdit();
}

// ---- Append and delete -----------------------------------------------------

void SnippetTable::appendRecord(const std::vector<Value>& values) {
    Impl& d = activeOrThrow(d_);
    if (values.size() > std::size_t(kFieldCount)) fail("Too many values: the table has 6 fields");
    d.requireWritable();
    d.checkBrowseMode();
    std::array<Value, kFieldCount> row;
    for (std::size_t f = 0; f < values.size(); ++f) row[f] = valueForField(int(f), values[f]);

    d.dropPrefetched();
    Statement& st = d.insert;
    std::int64_t rid = 0;
    std::uint64_t seen = 0;
    d.writeAtomically([&] {
        {
            Statement::Reset guard(st);
            for (int f = 0; f < kFieldCount; ++f) st.bind(f + 1, row[f]);
            st.bindInt(kFieldCount + 1, d.maxKeySeen);
            st.step();
        }
        rid = sqlite3_last_insert_rowid(d.db.get());
        seen = d.storedShortFields(rid);
    });
    d.rids.push_back(rid);
    d.seenShort.push_back(seen);
    d.maxKeySeen = std::max(d.maxKeySeen, rid);
    d.pos = d.rids.size() - 1;
    d.eof = false;
}

void SnippetTable::deleteRecord() {
    Impl& d = activeOrThrow(d_);
    if (d.empty()) fail(kEmptyMessage);
    d.requireWritable();
    d.cancelEdit();
    d.dropPrefetched();
    const std::int64_t rid = d.currentRid();
    d.writeAtomically([&] {
        // A row already gone (another program) needs no delete; a row that
        // holds another record is left alone.
        if (d.stillThere(d.pos, d.othersWrote())) {
            d.keepRemovedRow(rid);
            Statement::Reset guard(d.remove);
            d.remove.bindInt(1, rid);
            d.remove.step();
        }
        d.tallyTrashEntry();
    });
    d.forget(d.pos);
    if (d.empty()) {
        d.pos = 0;
        d.eof = true;
    } else {
        if (d.pos >= d.rids.size()) d.pos = d.rids.size() - 1;
        d.eof = false;
    }
}

void SnippetTable::deleteRecords(std::vector<int> recordNumbers) {
    Impl& d = activeOrThrow(d_);
    std::sort(recordNumbers.begin(), recordNumbers.end());
    recordNumbers.erase(std::unique(recordNumbers.begin(), recordNumbers.end()), recordNumbers.end());
    for (int n : recordNumbers)
        if (n < 1 || std::size_t(n) > d.rids.size()) fail("Record number " + std::to_string(n) + " out of range");
    d.requireWritable();
    d.cancelEdit();

    if (!recordNumbers.empty()) {
        d.dropPrefetched();
        // All or nothing on its own: a transaction of its own, or a savepoint
        // inside the caller's transaction.
        d.writeAtomically(
            [&] {
                // Checked once for all: whether another program has written at all.
                const bool othersWrote = d.othersWrote();
                for (int n : recordNumbers) {
                    const std::size_t i = std::size_t(n) - 1;
                    if (!d.stillThere(i, othersWrote)) continue;
                    d.keepRemovedRow(d.rids[i]);
                    Statement::Reset guard(d.remove);
                    d.remove.bindInt(1, d.rids[i]);
                    d.remove.step();
                }
                d.tallyTrashEntry();
            },
            "delete_records");
        // Close the gaps in one pass.
        std::size_t out = 0, next = 0;
        for (std::size_t i = 0; i < d.rids.size(); ++i) {
            if (next < recordNumbers.size() && std::size_t(recordNumbers[next]) == i + 1) {
                ++next;
                d.seenLong.erase(d.rids[i]);
                d.unverified.erase(d.rids[i]);
                continue;
            }
            d.seenShort[out] = d.seenShort[i];
            d.rids[out++] = d.rids[i];
        }
        d.rids.resize(out);
        d.seenShort.resize(out);
    }
    d.pos = d.empty() ? 0 : d.rids.size() - 1;
    d.eof = true;
}

}  // namespace korvana
