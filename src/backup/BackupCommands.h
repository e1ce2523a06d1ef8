// korvana-db's backup commands, their entries of the tool's one table
// (tools/ assembles it). Exit codes: 0 done, 1 refused or failed, 2 wrong
// arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace korvana::backup {

// backup, backups, restore, in the order the help lists them.
std::vector<cli::Command> commands();

// Tells, a line at a time, the newest automatic copy of `library` (with the
// command that puts it back when `offerRestore`) and the last failed copy.
// False when the copies' folder cannot be read.
bool tellNewestCopy(const std::string& library, bool offerRestore, const std::function<void(const std::string&)>& tell);

}  // namespace korvana::backup
