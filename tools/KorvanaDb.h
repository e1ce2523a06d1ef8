// korvana-db's one table of commands, assembled from the interchange's and
// the safety commands' entries, and the tool that runs it.
#pragma once

#include "cli/CommandLine.h"

namespace korvana::tools {

const cli::Table& korvanaDbTable();

// The whole tool: korvana-db's main.
int runKorvanaDb(int argc, char** argv, const cli::Terminal& terminal = {});

}  // namespace korvana::tools
