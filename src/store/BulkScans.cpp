// Whole-table reads in one scan each: the short fields for the tree rebuild,
// the identifiers, and the code for the search.
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

std::vector<ShortRecord> SnippetTable::readShortFields() const {
    Impl& d = activeOrThrow(d_);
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
        // The tree is built from this read, so the writes expect it, except
        // for a record whose expectation was carried over a re-open.
        const std::size_t i = std::size_t(rid - d.rids.begin());
        if (!d.unverified.count(row)) d.seenShort[i] = shortFieldsFingerprint(out.back());
        ++rid;
    }
    out.resize(d.rids.size());
    return out;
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
