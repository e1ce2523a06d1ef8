// korvana-db import: its entry of the tool's one table (tools/ assembles it).
#pragma once

#include "cli/CommandLine.h"

namespace korvana::importers {

const cli::Group& commandGroup();

}  // namespace korvana::importers
