// Another program's SQLite file, read-only and in one snapshot, its tables
// read by column name (older files lack columns their program added later).
#pragma once

#include <functional>
#include <map>
#include <string>

#include "importers/Source.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvana::importers {

// Whether the file starts as an SQLite database does.
bool isSqliteFile(const std::string& file);

class SqliteSource {
public:
    // ImportError when the file cannot be opened and read.
    SqliteSource(const std::string& file, const Limits& limits);
    ~SqliteSource();
    SqliteSource(const SqliteSource&) = delete;
    SqliteSource& operator=(const SqliteSource&) = delete;

    bool hasTable(const std::string& name) const;
    bool hasColumn(const std::string& table, const std::string& column) const;

    class Row {
    public:
        // Text as UTF-8 (a value that is not UTF-8 read as Windows-1252);
        // empty for a missing column or no value.
        std::string text(const char* column) const;
        long long integer(const char* column) const;  // 0 for a missing column or no value
    private:
        friend class SqliteSource;
        int index(const char* column) const;
        sqlite3_stmt* st_ = nullptr;
        const std::map<std::string, int>* columns_ = nullptr;
        const SqliteSource* source_ = nullptr;
    };
    // Every row of the table, in the order `orderBy` gives (a column list, or empty).
    void forEachRow(const std::string& table, const std::function<void(const Row&)>& visit,
                    const std::string& orderBy = {}) const;

    // How many rows of `table` hold each value of `column` (an integer).
    std::map<long long, long long> countBy(const std::string& table, const std::string& column) const;

private:
    [[noreturn]] void fail(const std::string& what) const;
    std::string file_;
    Limits limits_;
    sqlite3* db_ = nullptr;
    mutable std::size_t rows_ = 0;
};

}  // namespace korvana::importers
