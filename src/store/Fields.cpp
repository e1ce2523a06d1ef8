// Field names, the stored form of a value, and reading the current record's fields.
#include <cmath>

#include "store/ShortText.h"
#include "store/SnippetTableImpl.h"

namespace korvana {

namespace table_detail {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int fieldIndex(std::string_view name) {
    for (int i = 0; i < kFieldCount; ++i)
        if (equalsIgnoringCase(name, SnippetTable::kFieldNames[i])) return i;
    fail("Field '" + std::string(name) + "' not found");
}

// A value as it will be stored in field f: integers for the integer fields,
// text for the text fields, short text cut to the width.
Value valueForField(int f, const Value& v) {
    if (isNull(v)) return v;
    if (isIntegerField(f)) {
        return std::int64_t(valueToInt(v));  // the fields are 32-bit
    }
    std::string text =
        std::holds_alternative<std::int64_t>(v) ? std::to_string(std::get<std::int64_t>(v)) : std::get<std::string>(v);
    if (isShortTextField(f)) return cutToCharacters(text, SnippetTable::kShortTextWidth);
    return text;
}

// Column c of the statement's row as a value of field f. Files written by
// other programs may hold any SQLite type in any column; nothing is refused here.
Value readColumn(sqlite3_stmt* st, int c, int f) {
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: return std::monostate{};
        case SQLITE_INTEGER:
            if (isIntegerField(f)) return std::int64_t(sqlite3_column_int64(st, c));
            break;
        case SQLITE_FLOAT:
            if (isIntegerField(f)) {
                double d = sqlite3_column_double(st, c);
                if (std::trunc(d) == d && std::fabs(d) < 9.0e18) return std::int64_t(d);
            }
            break;
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(st, c);
            const int n = sqlite3_column_bytes(st, c);
            return p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
        }
        default: break;
    }
    const unsigned char* p = sqlite3_column_text(st, c);
    const int n = sqlite3_column_bytes(st, c);
    return p ? std::string(reinterpret_cast<const char*>(p), std::size_t(n)) : std::string();
}

}  // namespace table_detail

using namespace table_detail;

Value SnippetTable::Impl::readField(std::int64_t rid, int f) {
    Statement& st = selectField[f];
    Statement::Reset guard(st);
    st.bindInt(1, rid);
    if (!st.step()) throw RecordGoneError(kRecordGoneMessage);
    return readColumn(st, 0, f);
}

Value SnippetTable::fieldValue(std::string_view name) const {
    Impl& d = activeOrThrow(d_);
    int f = fieldIndex(name);
    Value v;
    if (d.editing && d.pending[f])
        v = *d.pending[f];
    else if (!d.empty()) {
        v = d.readField(d.currentRid(), f);
        // What is shown of a record's long text is what a save expects to find.
        if (isLongTextField(f)) d.noteLongRead(d.currentRid(), f, v);
    }
    if (isLongTextField(f) && isNull(v)) return std::string();
    return v;
}

std::int32_t SnippetTable::intField(std::string_view name) const { return valueToInt(fieldValue(name)); }

std::string SnippetTable::textField(std::string_view name) const { return valueToText(fieldValue(name)); }

}  // namespace korvana
