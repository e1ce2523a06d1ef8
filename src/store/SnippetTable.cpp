// The connection: opening the file, checking the table's layout, preparing
// the statements and the first scan; closing.
#include "store/SchemaRules.h"
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

SnippetTable::SnippetTable(std::string path) : path_(std::move(path)) {}
SnippetTable::~SnippetTable() = default;

void SnippetTable::setPath(std::string path) {
    if (d_) fail("Cannot change the file of an open table");
    path_ = std::move(path);
    keyFloor_ = 0;
}

bool SnippetTable::active() const { return d_ != nullptr; }

sqlite3* SnippetTable::connectionForBackup() const { return d_ ? d_->db.get() : nullptr; }

void SnippetTable::Impl::requireWritable() const {
    if (!writeRefusal.empty()) fail(writeRefusal);
}

void SnippetTable::open() {
    if (!d_) d_ = openFile();
}

void SnippetTable::reopen() {
    if (d_) keyFloor_ = std::max(keyFloor_, d_->maxKeySeen);
    std::unique_ptr<Impl> d = openFile();
    close();
    d_ = std::move(d);
}

std::unique_ptr<SnippetTable::Impl> SnippetTable::openFile() const {
    const std::string shownPath = store::absolutePath(path_);
    auto d = std::make_unique<Impl>();
    d->db.open(path_);
    sqlite3* db = d->db.get();
    sqlite3_busy_timeout(db, 2000);
    // A rollback journal and a full sync on every commit: a committed change
    // survives a crash or power loss, and the file stays a single file.
    // EXTRA, not FULL: the commit is the journal's deletion, and only EXTRA
    // syncs the folder after it; a power cut before the folder reached the
    // disk would bring the journal back and roll the commit away.
    // Leaving WAL needs the file to itself: while another connection holds
    // it open in WAL (another program, or this table's own before a reopen)
    // the file keeps its journal, which is as safe. Asked without waiting.
    sqlite3_busy_timeout(db, 0);
    if (sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db) & 0xff;
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED) store::throwSqlite(db);
    }
    sqlite3_busy_timeout(db, 2000);
    d->db.exec("PRAGMA synchronous = EXTRA");

    // Foreign keys are off unless asked for; a cascade declared by the file
    // would turn our delete into other rows' deletes.
    d->db.exec("PRAGMA foreign_keys = OFF");

    {
        // The six fields first, on the file's own definition, so the copy
        // below can name them. Computed columns count: they can be read.
        auto notALibrary = [&](const std::string& message) {
            fail(store::describeFailure(store::FileProblem::OtherDatabase, shownPath, message));
        };
        const store::LayoutGap gap = store::layoutGap(db);
        if (gap.kind == store::LayoutGap::Kind::Table) notALibrary(std::string("Table '") + kTableName + "' not found");
        if (gap.kind == store::LayoutGap::Kind::Field) notALibrary(std::string("Field '") + gap.field + "' not found");
    }

    const store::TableDefinition definition = store::inspectTable(db, shownPath);
    d->writeRefusal = store::describeWriteRefusal(definition.unsafe, shownPath, definition.detail);
    if (d->writeRefusal.empty()) {
        // A table of the trash's name that is not ours is never written into.
        const store::HistoryCheck history = store::checkHistoryTables(db);
        if (history.tables == store::HistoryTables::Foreign)
            d->writeRefusal =
                store::describeWriteRefusal(store::UnsafeTable::ForeignHistory, shownPath, history.detail);
    }
    d->historyState().bounds = HistoryBounds{historyDays_, historyPercent_, historyMinBytes_};
    d->historyState().clock = historyClock_;
    d->stableKeys = definition.stableKeys;
    // A view has no row keys to address records by, and a column named like
    // the key hides it: read a copy, kept in memory and temporary files,
    // never in the library. The copy shadows main.snippets for every
    // statement below; writes are refused.
    if (definition.snapshot) store::takeSnapshot(d->db.get(), definition, path_, shownPath);

    for (int f = 0; f < kFieldCount; ++f)
        d->selectField[f] = Statement(db, std::string("SELECT ") + kFieldNames[f] + " FROM snippets WHERE rowid = ?1");
    if (d->writeRefusal.empty()) {
        {
            // A new record's key is above every key this connection has seen
            // (?7) and, on a file with AUTOINCREMENT, every key ever handed out,
            // so it never names a record that a node may still hold. SQLite
            // picks the key itself only when the largest key is taken.
            Statement sequence(db, "SELECT 1 FROM pragma_table_list('sqlite_sequence') WHERE schema = 'main'");
            const std::string highest =
                std::string("max(coalesce((SELECT max(rowid) FROM snippets), 0), ?7") +
                (sequence.step() ? ", coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'snippets' "
                                   "COLLATE NOCASE), 0))"
                                 : ")");
            d->insert = Statement(
                db, "INSERT OR ABORT INTO snippets (rowid, ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                    "SELECT CASE WHEN typeof(m) = 'integer' AND m < 9223372036854775807 "
                    "THEN m + 1 END, ?1, ?2, ?3, ?4, ?5, ?6 FROM (SELECT " +
                        highest + " AS m)");
        }
        d->remove = Statement(db, "DELETE FROM snippets WHERE rowid = ?1");
    }
    d->shortFields = Statement(db, "SELECT rowid, ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets ORDER BY rowid");
    d->identifiers = Statement(db, "SELECT rowid, ID, PARENTID FROM snippets ORDER BY rowid");
    d->codeScan = Statement(db, "SELECT rowid, CODIGO FROM snippets ORDER BY rowid");
    d->prepareCodeSearch();
    d->dataVersion = Statement(db, "PRAGMA data_version");
    d->checkShort = Statement(db, "SELECT ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets WHERE rowid = ?1");
    d->checkLong = Statement(db, "SELECT CODIGO, NOTAS FROM snippets WHERE rowid = ?1");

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
            std::uint64_t fingerprint = 0;
            d->prefetched.push_back(readRebuildRecord(st, 1, fingerprint));
            d->seenShort.push_back(fingerprint);
        }
        d->prefetchedVersion = version;
        d->prefetchedValid = true;
        d->seenVersion = version;
        d->maxKeySeen = std::max(keyFloor_, d->rids.empty() ? std::int64_t(0) : d->rids.back());
    }
    d->pos = 0;
    d->eof = d->rids.empty();
    return d;
}

void SnippetTable::close() {
    if (!d_) return;
    keyFloor_ = std::max(keyFloor_, d_->maxKeySeen);
    if (d_->inTransaction && d_->db.inTransaction()) {
        try {
            d_->db.exec("ROLLBACK");
        } catch (const StoreError&) {
            // Closing the connection rolls back as well.
        }
    }
    d_.reset();
}

}  // namespace korvana
