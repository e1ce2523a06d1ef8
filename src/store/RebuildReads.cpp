// The window's fast reads of the short fields, on a reader's connection.
#include <sqlite3.h>

#include "store/LibraryReader.h"
#include "store/SnippetTableImpl.h"

namespace korvana::store {

namespace {

// Steps a statement prepared by the table's code, failing as the reader's
// own queries fail.
bool stepOrFail(const LibraryConnection& db, const Statement& st) {
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) return true;
    // Any code but a row or the end must fail, or a read broken off halfway would pass for a
    // shorter library.
    if (rc != SQLITE_DONE) db.fail("Erro ao ler " + db.what() + ".");
    return false;
}

Statement prepared(const LibraryConnection& db, const char* sql) {
    try {
        return Statement(db.get(), sql);
    } catch (const StoreError&) {
        // Nothing is returned after this, so fail must leave by throwing.
        db.fail("Erro ao ler " + db.what() + ".");
    }
}

}  // namespace

// fingerprints[i] belongs to records[i]; what the vector held before is dropped once the statement
// is prepared.
std::vector<RebuildRecord> LibraryReader::readRebuildRecords(std::vector<std::uint64_t>& fingerprints) {
    // The rowid order sets the record numbers that longFieldIfUnchanged counts by.
    const Statement st = prepared(db_, "SELECT ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets ORDER BY rowid");
    std::vector<RebuildRecord> records;
    fingerprints.clear();
    while (stepOrFail(db_, st)) {
        std::uint64_t fingerprint = 0;
        records.push_back(table_detail::readRebuildRecord(st, 0, fingerprint));
        fingerprints.push_back(fingerprint);
    }
    return records;
}

std::optional<std::string> LibraryReader::longFieldIfUnchanged(std::int64_t recordNumber, bool notes,
                                                               std::uint64_t fingerprint) {
    if (recordNumber < 1) return std::nullopt;
    Statement st = prepared(db_, notes ? "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, NOTAS FROM snippets "
                                         "ORDER BY rowid LIMIT 1 OFFSET ?1"
                                       : "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO FROM snippets "
                                         "ORDER BY rowid LIMIT 1 OFFSET ?1");
    // Record numbers start at 1 and offsets at 0: record 3 skips two rows.
    st.bindInt(1, recordNumber - 1);
    if (!stepOrFail(db_, st)) return std::nullopt;
    std::uint64_t now = 0;
    // The same four columns in the same order as in readRebuildRecords, so the fingerprints can be
    // compared. A row deleted earlier in the order shifts another record into this place, and this
    // exposes it.
    table_detail::readRebuildRecord(st, 0, now);
    if (now != fingerprint) return std::nullopt;
    // NULL gives an empty text; nullopt is kept for a record that is gone or changed.
    if (sqlite3_column_type(st.get(), 4) == SQLITE_NULL) return std::string();
    // An empty blob comes back as a null pointer. The explicit length keeps zero bytes inside the
    // text.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st.get(), 4));
    return std::string(p ? p : "", std::size_t(sqlite3_column_bytes(st.get(), 4)));
}

}  // namespace korvana::store
