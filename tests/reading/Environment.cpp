/*
 * Hands GoogleTest a UserFolders environment during static initialisation; GoogleTest owns it.
 */
#include "support/UserFolders.h"

namespace {
const auto* const userFolders = ::testing::AddGlobalTestEnvironment(new korvana::testing::UserFolders);
}
