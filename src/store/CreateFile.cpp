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
        db.exec("CREATE TABLE snippets (rid INTEGER PRIMARY KEY, ID INTEGER, PARENTID INTEGER, "
                "CATEGORIA TEXT, DESCRICAO TEXT, CODIGO TEXT, NOTAS TEXT)");
        db.exec("COMMIT");
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(path, ec);  // we created it a moment ago
        throw;
    }
}

}  // namespace korvana
