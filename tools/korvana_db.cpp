// korvana-db: creates the table file Korvana reads, empty or with a sample
// library, converts an old Paradox table, exports or imports a library, makes
// and restores backups, checks a library and reads snippets for a shell.
// It never overwrites an existing file. Its commands are one table
// (tools/KorvanaDb.cpp), read by one parser (src/cli/CommandLine.cpp).
#include "tools/KorvanaDb.h"

int main(int argc, char** argv) { return korvana::tools::runKorvanaDb(argc, argv); }
