// korvana-db: creates the table file Korvana reads, empty or with a sample
// library, converts an old Paradox table, exports or imports a library, makes
// and restores backups, checks a library and reads snippets for a shell.
// It never overwrites an existing file. The commands live in two tables
// (src/interchange/Commands.cpp and src/safety/Commands.cpp).
#include <cstdio>
#include <cstring>

#include "interchange/Commands.h"
#include "safety/Commands.h"

int main(int argc, char** argv) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                                    std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "ajuda") == 0);
    if (!help)
        if (const int handled = korvana::safety::runCommand(argc, argv); handled >= 0) return handled;
    bool known = false;
    for (const auto& c : korvana::interchange::commands()) known = known || (argc >= 2 && std::strcmp(argv[1], c.name) == 0);
    const int code = korvana::interchange::runKorvanaDb(argc, argv);
    // The help, and the usage shown for a missing or unknown command, list
    // the safety commands too.
    if (help || (!known && code == 2)) std::fputs(korvana::safety::kUsage, help ? stdout : stderr);
    return code;
}
