#include "importers/Import.h"
#include "importers/ImportersSupport.h"
#include "safety/Backup.h"

namespace {
const auto* const folders = ::testing::AddGlobalTestEnvironment(new korvana::testing::ImportFolders);
}

namespace korvana::testing {
std::string todaysCategory(const std::string& program) {
    return program + " (importado em " + safety::dateText(safety::today()) + ")";
}
}  // namespace korvana::testing
