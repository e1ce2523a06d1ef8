// Creating a new file that holds the empty table.
#include <cstdio>
#include <filesystem>

#include "store/SnippetTableImpl.h"

namespace korvana {

using namespace table_detail;

void SnippetTable::createEmpty(const std::string& path) {
    // "x": fail if the file exists, decided atomically by the system.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            fail("File '" + path + "' already exists");
        fail("Cannot create file '" + path + "'");
    }
    std::fclose(f);
    try {
        Connection db;
        db.open(path);
        db.exec("PRAGMA journal_mode = DELETE");
        db.exec("BEGIN IMMEDIATE");
        // AUTOINCREMENT: a key is never handed out twice, even after the
        // last record is deleted, so a key held by a window (or another
        // program) can never come to name a different record.
        db.exec("CREATE TABLE snippets (rid INTEGER PRIMARY KEY AUTOINCREMENT, ID INTEGER, PARENTID INTEGER, "
                "CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT)");
        db.exec("COMMIT");
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(path, ec);  // we created it a moment ago
        throw;
    }
}

}  // namespace korvana
