// korvana-db's commands for creating, converting, exporting and importing
// libraries: their entries of the tool's one table (tools/ assembles it).
#pragma once

#include "cli/CommandLine.h"

namespace korvana::interchange {

// new, sample, convert-paradox, export-json, import-json, export-markdown,
// in the order the help lists them.
const cli::Group& commandGroup();

}  // namespace korvana::interchange
