// korvana-db's commands for backups, checking a library and reading it from
// a shell: backup, backups, restore, check, find, show, list.
#pragma once

#include <cstdio>
#include <string>

namespace korvana::safety {

// Runs argv[1] when it is one of these commands and returns its exit code;
// -1 for any other command. Exit codes: 0 done (check: the library is whole
// and every record shows; find: something found), 1 refused, failed or
// (check) problems found, (find) nothing found, 2 wrong arguments.
int runCommand(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);

// The commands' lines of korvana-db's help.
extern const char* const kUsage;

// The library a command reads when none is named: "banco.db" in the current
// folder, else the one in the launcher's folder ($KORVANA_LIBRARY or
// ~/Korvana). Throws SafetyError when neither exists, unless `orLauncher`,
// which then gives the launcher's.
std::string defaultLibrary(bool orLauncher = false);

}  // namespace korvana::safety
