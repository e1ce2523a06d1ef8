// A second connection on a library file that tells whether anything was
// committed to it: how a test sees that a write happened even when it wrote
// the value the record already held.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace korvana::testing {

class CommitWatcher {
public:
    explicit CommitWatcher(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        last_ = version();
    }
    ~CommitWatcher() { sqlite3_close(db_); }
    bool committedSinceLastAsked() {
        const std::int64_t now = version();
        const bool changed = now != last_;
        last_ = now;
        return changed;
    }

private:
    std::int64_t version() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &st, nullptr);
        std::int64_t v = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
    sqlite3* db_ = nullptr;
    std::int64_t last_ = 0;
};

}  // namespace korvana::testing
