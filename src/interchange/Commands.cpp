#include "interchange/Commands.h"

#include <cstdio>
#include <exception>
#include <string>

#include "interchange/InterchangeError.h"
#include "interchange/ParadoxConversion.h"

namespace korvana::interchange {

namespace {

void print(const std::string& line) { std::printf("%s\n", line.c_str()); }

int convertCommand(const std::string& table) {
    const ConversionResult r = convertParadox(table);
    print("Tabela Paradox convertida: " + quoted(r.names.table) + " agora é uma biblioteca do Korvana.");
    print("Originais guardados como " + quoted(r.names.keptTable) +
          (r.names.blob.empty() ? std::string(".") : " e " + quoted(r.names.keptBlob) + "."));
    for (const std::string& line : describe(r.tree)) print(line);
    return 0;
}

}  // namespace

int runCommand(int argc, char** argv) {
    const std::string command = argv[1];
    auto wrongArguments = [&](const char* usage) {
        std::fprintf(stderr, "korvana-db: uso: korvana-db %s\n", usage);
        return 2;
    };
    try {
        if (command == "convert-paradox") {
            if (argc > 3) return wrongArguments("convert-paradox [banco.db]");
            return convertCommand(argc == 3 ? argv[2] : "banco.db");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvana-db: %s\n", e.what());
        return 1;
    }
    return -1;
}

}  // namespace korvana::interchange
