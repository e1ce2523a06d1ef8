// korvana-db: creates the table file Korvana reads, empty or with a sample
// library, converts an old Paradox table, and exports or imports a library.
// It never overwrites an existing file.
#include <cstdio>
#include <cstring>
#include <string>

#include "interchange/Commands.h"
#include "safety/Commands.h"
#include "store/SampleLibrary.h"
#include "store/SnippetTable.h"

namespace {

const char* const kUsage =
    "Usage: korvana-db COMMAND ARGUMENTS\n"
    "\n"
    "Creates, converts, exports and imports snippet library files for Korvana.\n"
    "Korvana opens \"banco.db\" in the directory it is started from.\n"
    "\n"
    "Commands:\n"
    "  new PATH      create an empty library at PATH\n"
    "  sample PATH   create a library at PATH filled with sample snippets\n"
    "  convert-paradox [banco.db]   convert an old Paradox table (with its\n"
    "                banco.mb) into a library in place; the originals are kept\n"
    "                as banco.paradox.db and banco.paradox.mb\n"
    "  export-json LIBRARY FILE     write every record to a new JSON file\n"
    "  import-json FILE LIBRARY     make a new library from a JSON file\n"
    "  export-markdown LIBRARY DIR  write the tree as Markdown files into a new\n"
    "                or empty folder DIR\n"
    "  --help        show this help\n"
    "\n"
    "An existing file is never overwritten (docs/interchange.md has the details).\n"
    "\n"
    "Example:\n"
    "  korvana-db sample banco.db\n";

int usageError(const char* message) {
    std::fprintf(stderr, "korvana-db: %s\n\n%s", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0)) {
        std::fputs(kUsage, stdout);
        std::fputs(korvana::safety::kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usageError("missing command");
    const std::string command = argv[1];
    if (const int handled = korvana::interchange::runCommand(argc, argv); handled >= 0) return handled;
    if (const int handled = korvana::safety::runCommand(argc, argv); handled >= 0) return handled;
    if (command != "new" && command != "sample")
        return usageError(("unknown command '" + command + "'").c_str());
    if (argc != 3) return usageError("expected exactly one PATH");
    const std::string path = argv[2];

    try {
        if (command == "new") {
            korvana::SnippetTable::createEmpty(path);
            std::printf("Created an empty library: %s\n", path.c_str());
        } else {
            korvana::writeSampleLibrary(path);
            std::printf("Created a sample library: %s\n", path.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvana-db: %s\n", e.what());
        return 1;
    }
    return 0;
}
