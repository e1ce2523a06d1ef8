// The cursor and the record-number index: records are addressed only by
// their 1-based position in append order, mapped to the file's row ids.
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

int SnippetTable::recordCount() const { return int(activeOrThrow(d_).rids.size()); }

std::int64_t SnippetTable::rowKeyOf(int recordNumber) const {
    const Impl& d = activeOrThrow(d_);
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size()) return 0;
    return d.rids[std::size_t(recordNumber) - 1];
}

int SnippetTable::recordNumberOfKey(std::int64_t key) const {
    const Impl& d = activeOrThrow(d_);
    // Row ids ascend in table order, so the position is a binary search away.
    auto it = std::lower_bound(d.rids.begin(), d.rids.end(), key);
    return it != d.rids.end() && *it == key ? int(it - d.rids.begin()) + 1 : 0;
}

void SnippetTable::first() {
    Impl& d = activeOrThrow(d_);
    d.checkBrowseMode();
    d.pos = 0;
    d.eof = d.empty();
}

void SnippetTable::next() { moveBy(1); }

bool SnippetTable::eof() const { return activeOrThrow(d_).eof; }

void SnippetTable::moveBy(int k) {
    Impl& d = activeOrThrow(d_);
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
    const Impl& d = activeOrThrow(d_);
    return d.empty() ? 0 : int(d.pos) + 1;
}

void SnippetTable::goToRecord(int recordNumber) {
    first();
    moveBy(recordNumber - 1);
}

}  // namespace korvana
