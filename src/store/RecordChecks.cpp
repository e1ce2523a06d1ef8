// Proving, before a write, that the row under a record's key is still the
// record this table read or wrote there. On files without AUTOINCREMENT
// SQLite hands the last key out again once its row is deleted, and another
// program (or a second window) may have changed the record since it was
// shown: either way the write is refused rather than landing in the wrong
// place or over someone else's text. No lock is taken.
#include "store/ContentHash.h"
#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

namespace {

// Column c as readColumn would give it, fingerprinted without copying the
// text: a 20 MB code is hashed where SQLite holds it.
void addColumn(ContentHash& h, const Statement& st, int c, int f) {
    sqlite3_stmt* raw = st.get();
    switch (sqlite3_column_type(raw, c)) {
        case SQLITE_NULL: h.addNull(); return;
        case SQLITE_INTEGER:
            if (isIntegerField(f)) {
                h.addInt(sqlite3_column_int64(raw, c));
                return;
            }
            break;
        case SQLITE_FLOAT:
            if (isIntegerField(f)) {
                const Value v = readColumn(st, c, f);
                h.add(v);
                return;
            }
            break;
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(raw, c);
            const int n = sqlite3_column_bytes(raw, c);
            h.addText(p ? std::string_view(static_cast<const char*>(p), std::size_t(n)) : std::string_view());
            return;
        }
        default: break;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
    const int n = sqlite3_column_bytes(raw, c);
    h.addText(p ? std::string_view(p, std::size_t(n)) : std::string_view());
}

std::uint64_t longFingerprint(const Statement& st, int c, int f) {
    ContentHash h;
    addColumn(h, st, c, f);
    return h.value();
}

// The short fields' fingerprint of checkShort's row (ID, PARENTID, CATEGORIA, DESCRICAO).
std::uint64_t shortFingerprintOfRow(const Statement& st) {
    ContentHash h;
    for (int f = kId; f <= kDescricao; ++f) addColumn(h, st, f, f);
    return h.value();
}

// The name fields of checkShort's row one by one, and its kind as the rebuild tells it.
SnippetTable::NameStamp namesOfRow(const Statement& st, std::uint64_t of) {
    SnippetTable::NameStamp n;
    n.of = of;
    n.id = longFingerprint(st, 0, kId);
    n.categoria = longFingerprint(st, 2, kCategoria);
    n.descricao = longFingerprint(st, 3, kDescricao);
    n.category = isCategoryRecord(readColumn(st, 3, kDescricao));
    return n;
}

constexpr unsigned bit(int f) { return 1u << f; }

}  // namespace

namespace table_detail {

std::uint64_t shortFieldsFingerprint(const ShortRecord& r) {
    ContentHash h;
    h.add(r.id);
    h.add(r.parentId);
    h.add(r.categoria);
    h.add(r.descricao);
    return h.value();
}

}  // namespace table_detail

std::uint64_t SnippetTable::Impl::storedShortFields(std::int64_t rid, SnippetTable::NameStamp* names) {
    Statement::Reset guard(checkShort);
    checkShort.bindInt(1, rid);
    if (!checkShort.step()) throw RecordGoneError(kRecordGoneMessage);
    const std::uint64_t fingerprint = shortFingerprintOfRow(checkShort);
    if (names) *names = namesOfRow(checkShort, fingerprint);
    return fingerprint;
}

SnippetTable::RecordState SnippetTable::Impl::compare(std::size_t i, bool withLong) {
    const std::int64_t rid = rids[i];
    {
        Statement::Reset guard(checkShort);
        checkShort.bindInt(1, rid);
        if (!checkShort.step()) return RecordState::Gone;
        if (shortFingerprintOfRow(checkShort) != seenShort[i]) return RecordState::Changed;
    }
    if (!withLong && stableKeys) return RecordState::Same;
    return compareLong(rid);
}

bool SnippetTable::Impl::keysNeverReused() {
    // AUTOINCREMENT on the row key; asked of SQLite, not read from the SQL text.
    int autoincrement = 0;
    if (sqlite3_table_column_metadata(db.get(), "main", SnippetTable::kTableName, "rowid", nullptr, nullptr, nullptr,
                                      nullptr, &autoincrement) != SQLITE_OK)
        return false;
    return autoincrement != 0;
}

SnippetTable::Impl::WriteCheck SnippetTable::Impl::compareForWrite(std::size_t i, unsigned mask) {
    const std::int64_t rid = rids[i];
    const bool writesLong = (mask & (bit(kCodigo) | bit(kNotas))) != 0;
    bool shortAsSeen = true;
    {
        Statement::Reset guard(checkShort);
        checkShort.bindInt(1, rid);
        if (!checkShort.step()) return {RecordState::Gone, false};
        const std::uint64_t now = shortFingerprintOfRow(checkShort);
        if (now == seenShort[i]) {
            // Proven to be what was seen: its names may stand for it from now on.
            seenLong[rid].names = namesOfRow(checkShort, now);
        } else {
            // Another program changed a short field. Only a write of code,
            // notes or a name, in a file that never gives the key to another
            // record, can tell which field changed and go on.
            auto seen = seenLong.find(rid);
            const bool relaxed = (mask & (bit(kId) | bit(kParentId))) == 0 && seen != seenLong.end() &&
                                 seen->second.names && seen->second.names->of == seenShort[i] && keysNeverReused();
            if (!relaxed) return {RecordState::Changed, false};
            const SnippetTable::NameStamp& was = *seen->second.names;
            const SnippetTable::NameStamp is = namesOfRow(checkShort, now);
            // Both the category and the name another: another record under the
            // old key (a delete and an insert that gave the key out again).
            const bool renamed = is.category ? is.categoria != was.categoria : is.descricao != was.descricao;
            if (is.id != was.id && renamed) return {RecordState::Changed, false};
            if (is.category != was.category || ((mask & bit(kCategoria)) && is.categoria != was.categoria) ||
                ((mask & bit(kDescricao)) && is.descricao != was.descricao))
                return {RecordState::Changed, false};
            shortAsSeen = false;
        }
    }
    if (!writesLong && stableKeys) return {RecordState::Same, shortAsSeen};
    return {compareLong(rid), shortAsSeen};
}

SnippetTable::RecordState SnippetTable::Impl::compareLong(std::int64_t rid) {
    auto seen = seenLong.find(rid);
    if (seen == seenLong.end() || (!seen->second.codigo && !seen->second.notas)) return RecordState::Same;
    Statement::Reset guard(checkLong);
    checkLong.bindInt(1, rid);
    if (!checkLong.step()) return RecordState::Gone;
    if (seen->second.codigo && longFingerprint(checkLong, 0, kCodigo) != *seen->second.codigo)
        return RecordState::Changed;
    if (seen->second.notas && longFingerprint(checkLong, 1, kNotas) != *seen->second.notas) return RecordState::Changed;
    return RecordState::Same;
}

bool SnippetTable::Impl::checkBeforeWrite(std::size_t i, unsigned mask) {
    if (!mustCheck(rids[i], othersWrote())) return true;
    const WriteCheck check = compareForWrite(i, mask);
    switch (check.state) {
        case RecordState::Same: return check.shortAsSeen;
        case RecordState::Gone: throw RecordGoneError(kRecordGoneMessage);
        case RecordState::Changed: throw RecordChangedError(kRecordChangedMessage);
    }
    return false;
}

void SnippetTable::Impl::noteLongRead(std::int64_t rid, int f, const Value& v) {
    SeenLong& seen = seenLong[rid];
    (f == kCodigo ? seen.codigo : seen.notas) = ContentHash::of(v);
}

void SnippetTable::Impl::noteLongWrite(std::int64_t rid) {
    SeenLong& seen = seenLong[rid];
    if (pending[kCodigo]) seen.codigo = ContentHash::of(*pending[kCodigo]);
    if (pending[kNotas]) seen.notas = ContentHash::of(*pending[kNotas]);
}

bool SnippetTable::Impl::stillThere(std::size_t i, bool othersHaveWritten) {
    if (!mustCheck(rids[i], othersHaveWritten)) return true;
    switch (compare(i, false)) {
        case RecordState::Same: return true;
        case RecordState::Gone: return false;
        case RecordState::Changed: break;
    }
    throw RecordChangedError(kRecordChangedMessage);
}

void SnippetTable::Impl::forget(std::size_t i) {
    seenLong.erase(rids[i]);
    unverified.erase(rids[i]);
    rids.erase(rids.begin() + std::ptrdiff_t(i));
    seenShort.erase(seenShort.begin() + std::ptrdiff_t(i));
}

SnippetTable::RecordStamp SnippetTable::stampOf(int recordNumber) const {
    Impl& d = activeOrThrow(d_);
    RecordStamp stamp;
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size()) return stamp;
    const std::size_t i = std::size_t(recordNumber) - 1;
    stamp.key = d.rids[i];
    stamp.shortFields = d.seenShort[i];
    if (auto it = d.seenLong.find(stamp.key); it != d.seenLong.end()) {
        stamp.codigo = it->second.codigo;
        stamp.notas = it->second.notas;
        stamp.names = it->second.names;
    }
    return stamp;
}

SnippetTable::RecordState SnippetTable::checkRecord(int recordNumber) const {
    Impl& d = activeOrThrow(d_);
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size()) return RecordState::Gone;
    const std::size_t i = std::size_t(recordNumber) - 1;
    if (!d.mustCheck(d.rids[i], d.othersWrote())) return RecordState::Same;
    return d.compareForWrite(i, bit(kCodigo) | bit(kNotas)).state;
}

void SnippetTable::noteNames(int recordNumber) {
    Impl& d = activeOrThrow(d_);
    if (recordNumber < 1 || std::size_t(recordNumber) > d.rids.size()) return;
    const std::size_t i = std::size_t(recordNumber) - 1;
    try {
        Statement::Reset guard(d.checkShort);
        d.checkShort.bindInt(1, d.rids[i]);
        if (!d.checkShort.step()) return;
        const std::uint64_t now = shortFingerprintOfRow(d.checkShort);
        if (now == d.seenShort[i]) d.seenLong[d.rids[i]].names = namesOfRow(d.checkShort, now);
    } catch (const StoreError&) {
    }
}

void SnippetTable::expectRecord(const RecordStamp& stamp) {
    Impl& d = activeOrThrow(d_);
    const int n = recordNumberOfKey(stamp.key);
    if (n == 0) return;
    d.seenShort[std::size_t(n) - 1] = stamp.shortFields;
    if (stamp.codigo || stamp.notas || stamp.names)
        d.seenLong[stamp.key] = Impl::SeenLong{stamp.codigo, stamp.notas, stamp.names};
    else
        d.seenLong.erase(stamp.key);
    d.unverified.insert(stamp.key);
}

}  // namespace korvana
