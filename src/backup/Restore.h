// Putting a copy back in a library's place: the copy is checked first, the
// library must be free (no program has it locked, then none has it open),
// the copy goes into a new file beside it that is renamed over it, and the
// replaced file stays beside it under a dated name, with any leftover
// journal that SQLite would ignore. The library's lock is taken without
// SQLite reading it, so a damaged library is replaced as well.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvana::backup {

struct RestoreResult {
    int records = 0;
    std::filesystem::path kept;  // empty when there was no library to replace
    // What was wrong with the replaced file, as its header told ("" if nothing).
    std::string damage;
    // Leftover journals moved beside the kept file: from, to.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
};

// For tests: called once the library is locked (before the search for
// programs that have it open), and just before the copy takes its name.
enum class RestoreStage { Locked, Replacing };
using RestoreObserver = std::function<void(RestoreStage)>;

// Throws BackupError, with nothing changed, when anything stands in the way.
RestoreResult restoreLibrary(const std::string& copy, const std::string& library, const RestoreObserver& observe = {});

// Other processes that have the file open (those this user may look at).
std::vector<int> processesHolding(const std::filesystem::path& file);

}  // namespace korvana::backup
