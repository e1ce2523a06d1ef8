// SQL run on a library file as another program would, and the hostile
// views several readers must survive.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace korvana::testing {

inline void exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// A `snippets` view whose query never ends: quietly (no row, ever), or
// giving rows of a megabyte without end.
inline std::vector<std::string> endlessViews() {
    const std::string endless =
        "CREATE VIEW snippets AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ";
    return {
        endless + "SELECT 1 AS ID, 0 AS PARENTID, 'A' AS CATEGORIA, '-' AS DESCRICAO, NULL AS CODIGO, NULL AS NOTAS "
                  "FROM r WHERE n < 0",
        endless + "SELECT n AS ID, 0 AS PARENTID, 'A' AS CATEGORIA, '-' AS DESCRICAO, zeroblob(1000000) AS CODIGO, "
                  "NULL AS NOTAS FROM r",
    };
}

}  // namespace korvana::testing
