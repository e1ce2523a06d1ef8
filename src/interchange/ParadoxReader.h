// Reading an old Paradox snippet table (banco.db with its blob file
// banco.mb) through pxlib. The reading runs in a child process: a hostile
// file that makes pxlib crash or hang ends as an InterchangeError here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace korvana::interchange {

// One field's value as the table holds it, before any conversion.
struct ParadoxValue {
    enum class Kind : std::uint8_t { Null, Integer, Number, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;  // short, long and autoincrement fields
    double number = 0;         // number and currency fields
    std::string bytes;         // alpha, memo and blob fields (Windows-1252), BCD as decimal text
};

// ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS.
using ParadoxRecord = std::array<ParadoxValue, 6>;

struct ParadoxSource {
    std::string table;  // the .db file
    std::string blob;   // the .mb file; empty when there is none
};

// Calls onRecord(recordNumber, record) for every record that is not
// deleted, in the table's record order, and returns their number. Throws
// InterchangeError (in Portuguese) for anything the table does not allow;
// onRecord may throw to stop the reading. `stallSeconds`: how long the
// reading may go without a record before it is taken for hung.
int readParadoxTable(const ParadoxSource& source, const std::function<void(int, const ParadoxRecord&)>& onRecord,
                     int stallSeconds = 60);

// Whether a file starts the way an SQLite database does.
bool looksLikeSqlite(const std::string& path);

namespace detail {
// The child's side: reads the table with pxlib and writes the records to fd
// as frames. Never returns.
[[noreturn]] void readInChild(int fd, const ParadoxSource& source);
}  // namespace detail

}  // namespace korvana::interchange
