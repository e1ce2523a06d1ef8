/*
 * Registers the temporary user folders with GoogleTest during static initialization.
 */
#include "safety/SafetySupport.h"

namespace {
const auto* const userFolders = ::testing::AddGlobalTestEnvironment(new korvana::testing::UserFolders);
}
