// What an add reads inside its own transaction, because another window or
// program may have changed it since the tree was built: the identifiers in
// use and whether the parent category's record is still there.
#include <algorithm>

#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

std::int32_t SnippetTable::largestId() const {
    Impl& d = activeOrThrow(d_);
    std::int32_t largest = 0;
    {
        Statement ints(d.db.get(),
                       "SELECT max(ID) FROM snippets WHERE typeof(ID) = 'integer' AND ID BETWEEN 0 AND 2147483647");
        if (ints.step() && ints.columnType(0) == SQLITE_INTEGER) largest = static_cast<std::int32_t>(ints.columnInt(0));
    }
    // Any other kind of value counts as the rebuild reads it; one the
    // rebuild cannot read as a 32-bit integer can never equal a new ID.
    Statement others(d.db.get(), "SELECT ID FROM snippets WHERE typeof(ID) IN ('real', 'text', 'blob')");
    while (others.step()) {
        try {
            largest = std::max(largest, valueToInt(readColumn(others, 0, kId)));
        } catch (const StoreError&) {
        }
    }
    return largest;
}

bool SnippetTable::holdsCategory(int recordNumber, std::int32_t id) const {
    Impl& d = activeOrThrow(d_);
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size()) return false;
    Statement& st = d.checkShort;  // ID, PARENTID, CATEGORIA, DESCRICAO
    Statement::Reset guard(st);
    st.bindInt(1, d.rids[std::size_t(recordNumber) - 1]);
    if (!st.step()) return false;
    if (!isCategoryRecord(readColumn(st, 3, kDescricao))) return false;
    try {
        return valueToInt(readColumn(st, 0, kId)) == id;
    } catch (const StoreError&) {
        return false;
    }
}

void SnippetTable::requireRecord(int recordNumber) const {
    Impl& d = activeOrThrow(d_);
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size()) throw RecordGoneError(kRecordGoneMessage);
    const std::size_t i = std::size_t(recordNumber) - 1;
    if (!d.mustCheck(d.rids[i], d.othersWrote())) return;
    switch (d.compare(i, false)) {
        case RecordState::Same: return;
        case RecordState::Gone: throw RecordGoneError(kRecordGoneMessage);
        case RecordState::Changed: throw RecordChangedError(kRecordChangedMessage);
    }
}

}  // namespace korvana
