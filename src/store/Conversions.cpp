/*
 * Turns stored values into 32-bit integers or text, throwing StoreError when a value cannot become
 * an integer. A RebuildRecord carries a mark beside each of its two ids, and a bad one raises its
 * error only when that id is read. A null is no error: it gives 0 or empty text.
 */
#include <charconv>
#include <limits>

#include "store/SnippetTable.h"

namespace korvana {

namespace {

[[noreturn]] void throwBad(RebuildRecord::Bad bad) {
    if (bad == RebuildRecord::Bad::OutOfRange)
        throw StoreError("Could not convert variant of type (Int64) into type (Integer)");
    throw StoreError("Could not convert variant of type (String) into type (Integer)");
}

}  // namespace

std::int32_t idOf(const RebuildRecord& r) {
    if (r.idBad != RebuildRecord::Bad::None) throwBad(r.idBad);
    return r.id;
}

std::int32_t parentIdOf(const RebuildRecord& r) {
    if (r.parentIdBad != RebuildRecord::Bad::None) throwBad(r.parentIdBad);
    return r.parentId;
}

std::int32_t valueToInt(const Value& v) {
    if (isNull(v)) return 0;
    if (auto i = std::get_if<std::int64_t>(&v)) {
        if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
            throw StoreError("Could not convert variant of type (Int64) into type (Integer)");
        return static_cast<std::int32_t>(*i);
    }
    const std::string& s = std::get<std::string>(v);
    std::int32_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole string must be a number that fits: "12a" stops before its end, " 12" and "+12"
    // fail at the first character, and "3000000000" overflows, which is reported with this same
    // message.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        throw StoreError("Could not convert variant of type (String) into type (Integer)");
    return out;
}

std::string valueToText(const Value& v) {
    if (isNull(v)) return {};
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    return std::get<std::string>(v);
}

std::string valueToText(Value&& v) {
    // A code of many megabytes is handed on, not copied.
    if (auto s = std::get_if<std::string>(&v)) return std::move(*s);
    return valueToText(static_cast<const Value&>(v));
}

}  // namespace korvana
