/*
 * Registers the environment shared by the importer tests during static initialisation, and builds
 * the dated category name they expect.
 */
#include "backup/Backup.h"
#include "importers/Import.h"
#include "importers/ImportersSupport.h"

namespace {
const auto* const folders = ::testing::AddGlobalTestEnvironment(new korvana::testing::UserFolders);
}

namespace korvana::testing {
std::string todaysCategory(const std::string& program) {
    return program + " (importado em " + backup::dateText(backup::today()) + ")";
}
}  // namespace korvana::testing
