// korvana-db: creates the table file Korvana reads, empty or with a sample
// library, converts an old Paradox table, and exports or imports a library.
// It never overwrites an existing file. The commands live in one table
// (src/interchange/Commands.cpp).
#include "interchange/Commands.h"

int main(int argc, char** argv) { return korvana::interchange::runKorvanaDb(argc, argv); }
