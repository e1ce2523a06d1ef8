// Exporting a library to the JSON form of JsonFormat.h and importing one
// from it. Export then import gives rows equal to the original's, byte for
// byte, in every field.
#pragma once

#include <cstdint>
#include <string>

#include "interchange/LibraryTree.h"

namespace korvana::interchange {

// Writes every record of `library` to a new file `jsonFile` (refused when it
// exists) and returns the number of records. Throws InterchangeError.
int exportJson(const std::string& library, const std::string& jsonFile);

struct ImportResult {
    int records = 0;
    TreeReport tree;  // the rebuild's checks, run on the new library
};

struct ImportLimits {
    std::uint64_t fileBytes;   // the whole file
    std::uint64_t valueBytes;  // one value as written, escapes included
};
ImportLimits defaultImportLimits();

// Makes a new library `library` (refused when it exists) from `jsonFile`.
// Anything malformed, of the wrong type or beyond the limits is refused with
// an InterchangeError, and nothing is written.
ImportResult importJson(const std::string& jsonFile, const std::string& library,
                        const ImportLimits& limits = defaultImportLimits());

// The message for a library that cannot be read, with the store's own
// words, ending in "Nada foi gravado."
std::string libraryOpenError(const std::string& library, const std::string& storeMessage);

}  // namespace korvana::interchange
