// The interchange commands of korvana-db: what they print and return.
#pragma once

namespace korvana::interchange {

// Runs argv[1] when it is one of convert-paradox, export-json, import-json or
// export-markdown and returns the exit code (0 done, 1 refused or failed,
// 2 wrong arguments); returns -1 for any other command.
int runCommand(int argc, char** argv);

}  // namespace korvana::interchange
