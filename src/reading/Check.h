// What korvana-db check finds in a library: SQLite's integrity check, then
// every record the window's tree will not show, and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reading/Snapshot.h"

namespace korvana::reading {

enum class HiddenWhy {
    NotANumber,       // its ID or PARENTID cannot be read as a number
    RebuildStopped,   // the rebuild stopped at another record's value
    CategoryMissing,  // a snippet whose category is not in the file
    CategoryHidden,   // a snippet whose category is itself not shown
    ParentMissing,    // a category whose parent is not in the file
    ParentHidden,     // a category whose parent is itself not shown
    ParentLater,      // a subcategory whose parent stands after it in the file
    Cycle,            // categories that are each other's parents
};

struct Finding {
    int recordNumber = 0;
    HiddenWhy why = HiddenWhy::RebuildStopped;
    std::string line;  // in Portuguese, names escaped
};

struct CheckReport {
    int records = 0, categories = 0, snippets = 0;
    std::vector<std::string> integrity;  // SQLite's findings; empty when whole
    std::vector<Finding> hidden;         // in record order
    // Identifiers shared by several categories: what is filed under one of
    // them shows under the first alone.
    std::vector<std::string> repeatedIds;
    // Steps taken up the categories' parents: at most a few for each record,
    // however the chains are laid out in the file.
    std::uint64_t parentSteps = 0;
    bool healthy() const { return integrity.empty() && hidden.empty() && repeatedIds.empty(); }
};

CheckReport checkLibrary(Snapshot& snapshot);

}  // namespace korvana::reading
