// Putting a copy back in a library's place: the copy is checked first, the
// library must be free (no program has it open or locked), the copy goes
// into a new file beside it that is renamed over it, and the replaced file
// stays beside it under a dated name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvana::safety {

struct RestoreResult {
    int records = 0;
    std::filesystem::path kept;  // empty when there was no library to replace
};

// Throws SafetyError, with nothing changed, when anything stands in the way.
RestoreResult restoreLibrary(const std::string& copy, const std::string& library);

// Other processes that have the file open (those this user may look at).
std::vector<int> processesHolding(const std::filesystem::path& file);

}  // namespace korvana::safety
