// Converting an old Paradox snippet table into Korvana's library, in place:
// the new library takes the table's name, and the original files stay
// beside it under names of their own.
#pragma once

#include <string>

#include "interchange/LibraryTree.h"

namespace korvana::interchange {

struct ConversionNames {
    std::string table;      // banco.db: the Paradox table, then the new library
    std::string blob;       // banco.mb, as found beside it (any case); empty when none
    std::string keptTable;  // banco.paradox.db
    std::string keptBlob;   // banco.paradox.mb
};

// The names a conversion of `table` uses. The blob file is looked for beside
// the table with the table's stem and the extension ".mb" in any case.
ConversionNames conversionNames(const std::string& table);

struct ConversionResult {
    ConversionNames names;
    TreeReport tree;  // the rebuild's checks, run on the new library
};

// Reads the whole table into a new file, checks it, then keeps the originals
// under their new names and gives the new file the table's name. Throws
// InterchangeError (nothing written, nothing renamed) on any failure.
ConversionResult convertParadox(const std::string& table, int stallSeconds = 60);

}  // namespace korvana::interchange
