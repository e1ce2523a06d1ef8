// Earlier versions: the text a save replaces and the name a rename
// replaces, kept in the same transaction; and the bounds of what is kept.
#include "store/HistoryState.h"
#include "store/SnippetTableImpl.h"
#include "text/Terminal.h"

namespace korvana {

using namespace table_detail;

// Must run while the snippets row still holds its old values, since the INSERT copies them from
// there and compares them with pending. kCodigo and kNotas form one pair, kCategoria and
// kDescricao the other, so a save that changes both pairs can leave two versions.
void SnippetTable::Impl::keepVersion(std::int64_t rid, unsigned mask) {
    const bool text = (mask & ((1u << kCodigo) | (1u << kNotas))) != 0;
    const bool name = (mask & ((1u << kCategoria) | (1u << kDescricao))) != 0;
    if (!text && !name) return;
    requireHistory();
    store::HistoryState& h = historyState();
    // Only what changes is kept, and only when there was something to lose.
    auto keep = [&](int a, int b, const char* kind) {
        const std::string fa = kFieldNames[a], fb = kFieldNames[b];
        std::string changed;
        // IS NOT also compares NULL: a stored NULL against new text counts as a change, which <>
        // would miss. The numbers ?3 and ?4 stay the same whichever of the two conditions is
        // present, so the binds below need no counting.
        if (pending[a]) changed += fa + " IS NOT ?3";
        if (pending[b]) changed += std::string(changed.empty() ? "" : " OR ") + fb + " IS NOT ?4";
        if (changed.empty()) return;
        // The cast to BLOB makes length() count bytes, not characters: values of 6 and 0 bytes
        // give 96 + 6 + 0 = 102. The last condition skips a row whose two old values are both NULL
        // or empty.
        const std::string sql = "INSERT INTO korvana_versions (row_key, saved_at, kind, bytes, first, second) "
                                "SELECT rowid, ?2, '" +
                                std::string(kind) + "', 96 + coalesce(length(CAST(" + fa +
                                " AS BLOB)), 0) + coalesce(length(CAST(" + fb + " AS BLOB)), 0), " + fa + ", " + fb +
                                " FROM snippets WHERE rowid = ?1 AND (" + changed + ") AND (coalesce(length(" + fa +
                                "), 0) + coalesce(length(" + fb + "), 0)) > 0";
        Statement& st = h.statement(db.get(), sql);
        Statement::Reset guard(st);
        st.bindInt(1, rid);
        st.bindInt(2, h.now());
        if (pending[a]) st.bind(3, *pending[a]);
        if (pending[b]) st.bind(4, *pending[b]);
        st.step();
        // Without a new row, sqlite3_last_insert_rowid would still give the key of an earlier
        // insert, and its bytes would be counted twice.
        if (sqlite3_changes(db.get()) == 0) return;
        Statement& size = h.statement(db.get(), "SELECT bytes FROM korvana_versions WHERE version = ?1");
        Statement::Reset g2(size);
        size.bindInt(1, sqlite3_last_insert_rowid(db.get()));
        // The size is read back from the row, so the total grows by the same figure that
        // purgeHistory takes off when it drops the version.
        if (size.step()) addHistoryBytes(size.columnInt(0));
        wroteHistory = true;
    };
    if (text) keep(kCodigo, kNotas, "texto");
    if (name) keep(kCategoria, kDescricao, "nome");
}

// Drops what is past its age first, then the oldest of both tables until the total fits the size
// bound.
void SnippetTable::Impl::purgeHistory() {
    store::HistoryState& h = historyState();
    sqlite3* c = db.get();
    const std::int64_t now = h.now();
    // Widened before the multiplication, so a large number of days cannot overflow an int. With 30
    // days the cutoff lies 2,592,000 seconds back.
    const std::int64_t cutoff = now - std::int64_t(h.bounds.days) * 86400;
    // The newest of each kind always stays.
    auto scalar = [&](const char* sql) -> std::optional<std::int64_t> {
        Statement& st = h.statement(c, sql);
        Statement::Reset guard(st);
        // max() over an empty table still gives one row, holding NULL, so a successful step alone
        // does not prove a value.
        if (!st.step() || st.columnType(0) == SQLITE_NULL) return std::nullopt;
        return st.columnInt(0);
    };
    // Reading these keys once is enough, because nothing below drops the newest row of either
    // table.
    const auto newestEntry = scalar("SELECT max(entry) FROM korvana_trash");
    const auto newestVersion = scalar("SELECT max(version) FROM korvana_versions");
    struct Oldest {
        std::int64_t key = 0, at = 0, bytes = 0;
        bool any = false;
    };
    auto oldest = [&](const char* sql, const std::optional<std::int64_t>& newest) {
        Oldest o;
        Statement& st = h.statement(c, sql);
        Statement::Reset guard(st);
        // A table down to its newest row gives any = false, which ends the loops. Of the keys 4, 7
        // and 9, only 4 and then 7 are offered.
        if (st.step() && newest && st.columnInt(0) != *newest) {
            o = {st.columnInt(0), st.columnInt(1), st.columnInt(2), true};
        }
        return o;
    };
    auto dropEntry = [&](const Oldest& o) {
        // The oldest entry's rows come first in the rows' order: the scan stops
        // at the first row of another entry.
        Statement& bound =
            h.statement(c, "SELECT rowid FROM korvana_trash_rows WHERE entry <> ?1 ORDER BY rowid LIMIT 1");
        std::optional<std::int64_t> end;
        {
            Statement::Reset guard(bound);
            bound.bindInt(1, o.key);
            if (bound.step()) end = bound.columnInt(0);
        }
        Statement& rows = h.statement(c, "DELETE FROM korvana_trash_rows WHERE rowid < ?2 AND entry = ?1");
        {
            Statement::Reset guard(rows);
            rows.bindInt(1, o.key);
            // If entry 4 has rows 10 to 12 and the next entry starts at 13, the delete looks no
            // further than 12. When no other entry has rows, the range is open to the end.
            rows.bindInt(2, end.value_or(INT64_MAX));
            rows.step();
        }
        Statement& entry = h.statement(c, "DELETE FROM korvana_trash WHERE entry = ?1");
        Statement::Reset guard(entry);
        entry.bindInt(1, o.key);
        entry.step();
        addHistoryBytes(-o.bytes);
    };
    auto dropVersion = [&](const Oldest& o) {
        Statement& st = h.statement(c, "DELETE FROM korvana_versions WHERE version = ?1");
        Statement::Reset guard(st);
        st.bindInt(1, o.key);
        st.step();
        addHistoryBytes(-o.bytes);
    };
    const char* oldestEntrySql = "SELECT entry, removed_at, bytes FROM korvana_trash ORDER BY entry LIMIT 1";
    const char* oldestVersionSql = "SELECT version, saved_at, bytes FROM korvana_versions ORDER BY version LIMIT 1";
    // Goes by key and stops at the first entry not older than the cutoff, so it counts on later
    // keys having later times.
    for (Oldest o = oldest(oldestEntrySql, newestEntry); o.any && o.at < cutoff;
         o = oldest(oldestEntrySql, newestEntry))
        dropEntry(o);
    for (Oldest o = oldest(oldestVersionSql, newestVersion); o.any && o.at < cutoff;
         o = oldest(oldestVersionSql, newestVersion))
        dropVersion(o);

    const std::int64_t fileBytes =
        scalar("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size").value_or(0);
    // Dividing first keeps the product small and drops the remainder: 1,050 bytes at 20 percent
    // give 10 * 20 = 200. For a small file minBytes is the bound.
    const std::int64_t bound = std::max(h.bounds.minBytes, fileBytes / 100 * h.bounds.percent);
    for (;;) {
        // Read again on each pass, so the loop depends on addHistoryBytes having lowered the
        // stored total by then.
        const std::int64_t total = scalar("SELECT bytes FROM korvana_history_totals").value_or(0);
        if (total <= bound) break;
        const Oldest e = oldest(oldestEntrySql, newestEntry), v = oldest(oldestVersionSql, newestVersion);
        // Only the newest rows are left; they stay even when they alone exceed the bound.
        if (!e.any && !v.any) break;
        // Keys of the two tables cannot be compared, so the times decide; on a tie the trash entry
        // goes first.
        if (e.any && (!v.any || e.at <= v.at))
            dropEntry(e);
        else
            dropVersion(v);
    }
}

std::vector<VersionEntry> store::readVersions(sqlite3* db, std::int64_t rowKey) {
    std::vector<VersionEntry> out;
    // The sizes come from the rows' headers, before their text is read: a
    // file from someone else may hold versions of any size and number.
    Statement st(db, "SELECT version, saved_at, kind, first, second, coalesce(length(CAST(first AS BLOB)), 0) + "
                     "coalesce(length(CAST(second AS BLOB)), 0) FROM korvana_versions WHERE row_key = ?1 "
                     "ORDER BY version DESC LIMIT ?2");
    st.bindInt(1, rowKey);
    st.bindInt(2, kMostVersions);
    std::int64_t total = 0;
    while (st.step()) {
        // Counts the current version before reading its text. The newest is returned whatever its
        // size; a later one that takes the sum over the limit ends the list.
        total += st.columnInt(5);
        if (!out.empty() && total > kMostVersionBytes) break;
        VersionEntry v;
        v.version = st.columnInt(0);
        v.savedAt = st.columnInt(1);
        // The kind decides which fields first and second are read as, in the order keepVersion
        // stored them. Any kind but "nome" is read as text.
        v.kind = st.columnText(2) == "nome" ? VersionKind::Name : VersionKind::Text;
        v.first = readColumn(st, 3, v.kind == VersionKind::Name ? kCategoria : kCodigo);
        v.second = readColumn(st, 4, v.kind == VersionKind::Name ? kDescricao : kNotas);
        out.push_back(std::move(v));
    }
    return out;
}

bool store::historyIsOurs(sqlite3* db, const std::string& shownPath) {
    const HistoryCheck check = checkHistoryTables(db);
    // A read: what stands in the way is that the table is someone else's,
    // not that the file cannot be written.
    if (check.tables == HistoryTables::Foreign)
        throw StoreError("A lixeira de " + inQuotes(shownPath) + " não pode ser lida: a tabela " +
                         inQuotes(check.detail) +
                         " tem o nome de uma tabela da lixeira do Korvana, mas não foi criada por ele (outras colunas, "
                         "tipos, índices ou gatilhos). O Korvana não lê nem grava nessas tabelas; a biblioteca em "
                         "si pode ser lida.");
    return check.tables == HistoryTables::Ours;
}

std::vector<VersionEntry> SnippetTable::versionsOf(int recordNumber) const {
    Impl& d = activeOrThrow(d_);
    // The test below 1 comes first, so a negative number is never converted to a huge unsigned
    // one.
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size())
        fail("Record number " + std::to_string(recordNumber) + " out of range");
    if (!d.historyPresent()) return {};
    return store::readVersions(d.db.get(), d.rids[std::size_t(recordNumber) - 1]);
}

}  // namespace korvana
