// Another program on the same library file: runs SQL on a connection of its
// own, as a second window or an outside tool would.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace korvana::testing {

inline void execOn(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

}  // namespace korvana::testing
