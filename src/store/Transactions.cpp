// All-or-nothing grouping of writes, and the cursor's view restored on rollback.
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

void SnippetTable::beginTransaction() {
    Impl& d = activeOrThrow(d_);
    if (d.inTransaction) fail("A transaction is already active");
    d.db.exec("BEGIN IMMEDIATE");
    d.savedRids = d.rids;
    d.savedPos = d.pos;
    d.savedEof = d.eof;
    d.savedSeenShort = d.seenShort;
    d.savedSeenLong = d.seenLong;
    d.savedUnverified = d.unverified;
    d.inTransaction = true;
}

void SnippetTable::commit() {
    Impl& d = activeOrThrow(d_);
    if (!d.inTransaction) fail("No transaction is active");
    try {
        d.closeTrashEntry();
        d.db.exec("COMMIT");
    } catch (const StoreError&) {
        // A busy commit leaves the transaction open for another try or a rollback.
        d.noteFailedWrite();
        throw;
    }
    d.inTransaction = false;
    d.savedRids.clear();
    d.savedRids.shrink_to_fit();
    d.savedSeenShort.clear();
    d.savedSeenShort.shrink_to_fit();
    d.savedSeenLong.clear();
    d.savedUnverified.clear();
}

void SnippetTable::rollback() {
    Impl& d = activeOrThrow(d_);
    if (!d.inTransaction) return;
    if (d.db.inTransaction()) d.db.exec("ROLLBACK");
    d.restoreSaved();
}

}  // namespace korvana
