// The trash: the rows a removal deletes, kept in the same transaction, and
// putting an entry back as new records.
#include <set>
#include <unordered_map>

#include "store/HistoryState.h"
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

namespace {

// A stored value's size as the bounds count it.
constexpr const char* kRowBytes =
    "64 + coalesce(length(CAST(ID AS BLOB)), 0) + coalesce(length(CAST(PARENTID AS BLOB)), 0) + "
    "coalesce(length(CAST(CATEGORIA AS BLOB)), 0) + coalesce(length(CAST(DESCRICAO AS BLOB)), 0) + "
    "coalesce(length(CAST(CODIGO AS BLOB)), 0) + coalesce(length(CAST(NOTAS AS BLOB)), 0)";

// A category row is one whose DESCRICAO is exactly the single byte 2D, a hyphen. Casting to BLOB
// compares bytes, so the column's collation plays no part.
constexpr const char* kIsCategory = "CAST(DESCRICAO AS BLOB) = X'2D'";

}  // namespace

// Opens an entry with zero counts and size and leaves its key in the shared history state. From
// then on keepRemovedRow files each row under it before the delete, tallyTrashEntry fills in the
// figures, and commit closes it. It needs an active transaction so that the entry and the deletes
// are kept or undone together.
std::int64_t SnippetTable::keepRemovalsInTrash(const TrashNote& note) {
    Impl& d = activeOrThrow(d_);
    if (!d.inTransaction) fail("The trash is written only inside a transaction");
    d.requireWritable();
    d.requireHistory();
    store::HistoryState& h = d.historyState();
    if (h.openEntry) fail("This transaction already keeps its removals in the trash");
    Statement& add =
        h.statement(d.db.get(), "INSERT INTO korvana_trash (removed_at, bytes, is_category, root_id, parent_id, "
                                "snippets, categories, what, parent_path) VALUES (?1, 0, ?2, ?3, ?4, 0, 0, ?5, ?6)");
    {
        Statement::Reset guard(add);
        add.bindInt(1, h.now());
        add.bindInt(2, note.category ? 1 : 0);
        add.bindInt(3, note.rootId);
        add.bindInt(4, note.parentId);
        add.bindText(5, note.what);
        add.bindText(6, note.parentPath);
        add.step();
    }
    // Read straight after the insert: the next insert on this connection, such as a kept row,
    // would replace this value.
    h.openEntry = sqlite3_last_insert_rowid(d.db.get());
    // The entry's rows will be numbered from here up, which lets the tally skip older entries'
    // rows. With 40 as the highest rowid it starts at 41; with an empty table, at 1.
    Statement& next = h.statement(d.db.get(), "SELECT coalesce(max(rowid), 0) + 1 FROM korvana_trash_rows");
    Statement::Reset guard(next);
    h.openEntryFirstRow = next.step() ? next.columnInt(0) : 1;
    return *h.openEntry;
}

// Does nothing unless an entry is open, so deletes can call it either way. It must run before the
// delete, because it copies the row out of snippets by key. The old rowid is kept as row_key,
// which putBack later needs to find the row's earlier versions.
void SnippetTable::Impl::keepRemovedRow(std::int64_t rid) {
    if (!history || !history->openEntry) return;
    Statement& copy = history->statement(
        db.get(), "INSERT INTO korvana_trash_rows (entry, row_key, ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                  "SELECT ?1, rowid, ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM snippets WHERE rowid = ?2");
    Statement::Reset guard(copy);
    copy.bindInt(1, *history->openEntry);
    copy.bindInt(2, rid);
    copy.step();
}

// Recounts the whole entry from its kept rows rather than adding to the old figures, so it can run
// after every batch. Only the change in size goes to the overall total: an entry that grows from
// 1000 to 1500 adds 500.
void SnippetTable::Impl::tallyTrashEntry() {
    if (!history || !history->openEntry) return;
    store::HistoryState& h = *history;
    Statement& before = h.statement(db.get(), "SELECT bytes FROM korvana_trash WHERE entry = ?1");
    std::int64_t old = 0, now = 0;
    auto bytesOf = [&] {
        Statement::Reset guard(before);
        before.bindInt(1, *h.openEntry);
        return before.step() ? before.columnInt(0) : 0;
    };
    old = bytesOf();
    // An entry counts 256 plus its two texts, and each row 64 plus its values. A category row with
    // ID 7, PARENTID 0, CATEGORIA "SQL" and empty code and notes gives 64 + 1 + 1 + 3 + 1 = 70;
    // with "SQL" as what and no parent path the entry comes to 70 + 256 + 3 = 329.
    Statement& tally = h.statement(
        db.get(),
        std::string("UPDATE korvana_trash SET (snippets, categories, bytes) = (SELECT count(*) FILTER (WHERE NOT ") +
            kIsCategory + "), count(*) FILTER (WHERE " + kIsCategory + "), coalesce(sum(" + kRowBytes +
            "), 0) + 256 + length(CAST(korvana_trash.what AS BLOB)) + "
            "length(CAST(korvana_trash.parent_path AS BLOB)) FROM korvana_trash_rows "
            "WHERE rowid >= ?2 AND entry = ?1) WHERE entry = ?1");
    {
        Statement::Reset guard(tally);
        tally.bindInt(1, *h.openEntry);
        tally.bindInt(2, h.openEntryFirstRow);
        tally.step();
    }
    now = bytesOf();
    addHistoryBytes(now - old);
}

void SnippetTable::Impl::addHistoryBytes(std::int64_t delta) {
    if (delta == 0) return;
    // The total is held at zero or above, even when more is subtracted than it holds.
    Statement& add = historyState().statement(db.get(), "UPDATE korvana_history_totals SET bytes = max(0, bytes + ?1)");
    Statement::Reset guard(add);
    add.bindInt(1, delta);
    add.step();
}

// Called by commit before its COMMIT, so what the purge removes belongs to the same transaction.
// If SQLite has already ended the transaction the purge is skipped, since its statements would
// then commit one by one.
void SnippetTable::Impl::closeTrashEntry() {
    if (!history || !history->openEntry) return;
    try {
        if (db.inTransaction()) purgeHistory();
    } catch (...) {
        // The entry is closed on failure too, so no later delete is filed under it.
        history->openEntry.reset();
        throw;
    }
    history->openEntry.reset();
}

// Only forgets the key and touches no table: restoreSaved calls this once the transaction is over,
// and the entry's rows went with it.
void SnippetTable::Impl::dropTrashEntry() {
    if (history) history->openEntry.reset();
}

std::vector<TrashEntry> store::readTrashEntries(sqlite3* db) {
    std::vector<TrashEntry> out;
    Statement st(db,
                 "SELECT entry, removed_at, what, is_category, root_id, parent_id, parent_path, snippets, categories, "
                 "bytes FROM korvana_trash ORDER BY entry DESC LIMIT ?1");
    st.bindInt(1, kMostTrashEntries);
    while (st.step()) {
        TrashEntry e;
        e.entry = st.columnInt(0);
        e.removedAt = st.columnInt(1);
        e.what = st.columnText(2);
        e.category = st.columnInt(3) != 0;
        e.rootId = static_cast<std::int32_t>(st.columnInt(4));
        e.parentId = static_cast<std::int32_t>(st.columnInt(5));
        e.parentPath = st.columnText(6);
        e.snippets = static_cast<int>(st.columnInt(7));
        e.categories = static_cast<int>(st.columnInt(8));
        e.bytes = st.columnInt(9);
        out.push_back(std::move(e));
    }
    return out;
}

// Rows come in the order of their old keys, which is the order the records had in the table, so
// putBack appends them in that same order. An unknown entry gives an empty list.
std::vector<TrashRow> store::readTrashRows(sqlite3* db, std::int64_t entry) {
    std::vector<TrashRow> out;
    Statement st(db, "SELECT row_key, ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM korvana_trash_rows "
                     "WHERE entry = ?1 ORDER BY row_key");
    st.bindInt(1, entry);
    while (st.step()) {
        TrashRow r;
        r.rowKey = st.columnInt(0);
        // Column 0 is row_key, so field f sits in column f + 1; the SELECT must list the fields in
        // the order of the Field enum.
        for (int f = 0; f < kFieldCount; ++f) r.fields[std::size_t(f)] = readColumn(st, f + 1, f);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<TrashEntry> SnippetTable::trashEntries() const {
    Impl& d = activeOrThrow(d_);
    // A file without the history tables gives an empty list; reading does not create them.
    if (!d.historyPresent()) return {};
    return store::readTrashEntries(d.db.get());
}

std::vector<TrashRow> SnippetTable::trashRows(std::int64_t entry) const {
    Impl& d = activeOrThrow(d_);
    if (!d.historyPresent()) return {};
    return store::readTrashRows(d.db.get(), entry);
}

PutBackResult SnippetTable::putBack(std::int64_t entry) {
    Impl& d = activeOrThrow(d_);
    d.requireWritable();
    PutBackResult result;
    Transaction tx(*this);
    d.requireHistory();
    // Everything is read again inside the transaction: another window may
    // have put the entry back, or changed the categories, meanwhile.
    std::optional<TrashEntry> found;
    {
        Statement st(d.db.get(), "SELECT is_category, root_id, parent_id FROM korvana_trash WHERE entry = ?1");
        st.bindInt(1, entry);
        if (st.step()) {
            found.emplace();
            found->category = st.columnInt(0) != 0;
            found->rootId = static_cast<std::int32_t>(st.columnInt(1));
            found->parentId = static_cast<std::int32_t>(st.columnInt(2));
        }
    }
    if (!found) throw TrashEntryGoneError("Trash entry " + std::to_string(entry) + " not found");
    std::vector<TrashRow> rows = store::readTrashRows(d.db.get(), entry);

    // Filled before anything is appended, so it holds only categories that were there before this
    // entry returns.
    std::set<std::int32_t> categoriesNow;
    {
        Statement st(d.db.get(), std::string("SELECT ID FROM snippets WHERE ") + kIsCategory);
        while (st.step()) {
            try {
                categoriesNow.insert(valueToInt(readColumn(st, 0, kId)));
            } catch (const StoreError&) {
            }
        }
    }
    auto idOf = [](const Value& v) -> std::optional<std::int32_t> {
        try {
            return valueToInt(v);
        } catch (const StoreError&) {
            return std::nullopt;
        }
    };
    // Fresh numbers start above both the table's IDs and the entry's own. With 50 the largest in
    // the table and 80 in the entry, the first fresh one is 81, which no returning row already
    // uses.
    std::int64_t largest = largestId();
    for (const TrashRow& r : rows)
        if (auto id = idOf(r.fields[kId])) largest = std::max<std::int64_t>(largest, *id);

    // A category ID another category holds now gets a fresh one; the rows
    // filed under it follow.
    std::unordered_map<std::int32_t, std::int32_t> renumbered;
    for (const TrashRow& r : rows) {
        if (!isCategoryRecord(r.fields[kDescricao])) continue;
        const auto id = idOf(r.fields[kId]);
        // Zero stands for the top level and is never renumbered. Two category rows with the same
        // ID share one new number.
        if (!id || *id == 0 || !categoriesNow.count(*id) || renumbered.count(*id)) continue;
        // IDs are 32-bit, so counting past this would not fit the cast below.
        if (largest >= 2147483647) fail("No category identifier is left");
        renumbered[*id] = static_cast<std::int32_t>(++largest);
    }
    result.newIds = static_cast<int>(renumbered.size());
    const bool parentThere = found->parentId == 0 || categoriesNow.count(found->parentId) != 0;
    // Snippets need their category to exist, so they are refused without it; a category can go to
    // the top level instead.
    if (!found->category && !parentThere)
        throw TrashParentGoneError("Category " + std::to_string(found->parentId) + " not found");
    result.atTopLevel = found->category && !parentThere;

    Statement rekey(d.db.get(), "UPDATE korvana_versions SET row_key = ?2 WHERE row_key = ?1");
    for (const TrashRow& r : rows) {
        std::vector<Value> values(r.fields.begin(), r.fields.end());
        const bool category = isCategoryRecord(values[kDescricao]);
        const auto id = idOf(values[kId]);
        // Compared with the ID as it was kept, before the next line may replace it.
        const bool root = found->category && category && id && *id == found->rootId;
        // A snippet carries its category's number in ID, so this one replacement covers both kinds
        // of row. If category 7 becomes 81, its snippets' ID 7 becomes 81 here, and a
        // subcategory's PARENTID 7 becomes 81 below.
        if (id && renumbered.count(*id)) values[kId] = std::int64_t(renumbered[*id]);
        if (root && result.atTopLevel) {
            values[kParentId] = std::int64_t(0);
        } else if (category) {
            const auto parent = idOf(values[kParentId]);
            if (parent && renumbered.count(*parent)) values[kParentId] = std::int64_t(renumbered[*parent]);
        }
        appendRecord(values);
        if (result.records++ == 0) result.firstRecord = recNo();
        // The appended record has a new rowid, so its earlier versions are moved from the old key
        // to that one; otherwise they would stay under a key that is no longer this record's. This
        // relies on the append leaving the new record current.
        Statement::Reset guard(rekey);
        rekey.bindInt(1, r.rowKey);
        rekey.bindInt(2, d.currentRid());
        rekey.step();
    }
    // The size has to be read before the entry is deleted, as it is then taken off the overall
    // total.
    std::int64_t bytes = 0;
    {
        Statement st(d.db.get(), "SELECT bytes FROM korvana_trash WHERE entry = ?1");
        st.bindInt(1, entry);
        if (st.step()) bytes = st.columnInt(0);
    }
    {
        Statement st(d.db.get(), "DELETE FROM korvana_trash_rows WHERE entry = ?1");
        st.bindInt(1, entry);
        st.step();
    }
    {
        Statement st(d.db.get(), "DELETE FROM korvana_trash WHERE entry = ?1");
        st.bindInt(1, entry);
        st.step();
    }
    d.addHistoryBytes(-bytes);
    tx.commit();
    return result;
}

}  // namespace korvana
