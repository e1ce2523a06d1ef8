// korvana-db's commands that check a library and read it from a shell, their
// entries of the tool's one table (tools/ assembles it). Exit codes: 0 done
// (check: the library is whole and every record shows; find: something
// found), 1 refused, failed or (check) problems found, (find) nothing found,
// 2 wrong arguments.
#pragma once

#include <vector>

#include "cli/CommandLine.h"

namespace korvana::reading {

// check, find, show, list, in the order the help lists them.
std::vector<cli::Command> commands();

}  // namespace korvana::reading
