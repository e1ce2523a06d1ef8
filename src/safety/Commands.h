// korvana-db's commands for backups, checking a library and reading it from
// a shell: their entries of the tool's one table (tools/ assembles it).
// Exit codes: 0 done (check: the library is whole and every record shows;
// find: something found), 1 refused, failed or (check) problems found,
// (find) nothing found, 2 wrong arguments.
#pragma once

#include <string>

#include "cli/CommandLine.h"

namespace korvana::safety {

// backup, backups, restore, check, find, show, list, in the order the help
// lists them.
const cli::Group& commandGroup();

// The library a command reads when none is named: kLibraryFileName in the
// current folder, else the one in the launcher's folder ($KORVANA_LIBRARY or
// ~/Korvana). Throws SafetyError when neither exists, unless `orLauncher`,
// which then gives the launcher's.
std::string defaultLibrary(bool orLauncher = false);

}  // namespace korvana::safety
