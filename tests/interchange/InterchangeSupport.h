// What the interchange tests share: a folder's whole contents, and a
// library's rows exactly as stored.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "store/RecordStream.h"
#include "support/Files.h"

namespace korvana {

// Readable values in the tests' failure messages.
inline void PrintTo(const StoredValue& v, std::ostream* os) {
    switch (v.kind) {
        case StoredValue::Kind::Null: *os << "null"; break;
        case StoredValue::Kind::Integer: *os << v.integer; break;
        case StoredValue::Kind::Real: *os << "real " << v.real; break;
        case StoredValue::Kind::Text:
            *os << "text(" << v.bytes.size() << ") \"" << v.bytes.substr(0, 40) << "\"";
            break;
        case StoredValue::Kind::Blob: *os << "blob(" << v.bytes.size() << ")"; break;
    }
}

}  // namespace korvana

namespace korvana::testing {

// Every entry of a folder (recursively) with its bytes; folders map to "/",
// anything else (a FIFO) to "(special)".
inline std::map<std::string, std::string> folderContents(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string rel = std::filesystem::relative(e.path(), dir).string();
        out[rel] = e.is_directory()      ? std::string("/")
                   : e.is_regular_file() ? bytesOf(e.path().string())
                                         : std::string("(special)");
    }
    return out;
}

inline std::vector<StoredRecord> storedRows(const std::string& path) {
    std::vector<StoredRecord> rows;
    RecordReader(path).forEach([&](int, const StoredRecord& r) { rows.push_back(r); });
    return rows;
}

inline StoredValue txt(std::string s) { return StoredValue::ofText(std::move(s)); }
inline StoredValue num(std::int64_t v) { return StoredValue::ofInteger(v); }
inline StoredValue nul() { return StoredValue::null(); }

}  // namespace korvana::testing
