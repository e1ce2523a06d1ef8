#include "interchange/Commands.h"

#include <cstdio>
#include <exception>
#include <string>

#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/MarkdownExport.h"
#include "interchange/ParadoxConversion.h"

namespace korvana::interchange {

namespace {

void print(const std::string& line) { std::printf("%s\n", line.c_str()); }

int convertCommand(const std::string& table) {
    const ConversionResult r = convertParadox(table);
    print("Tabela Paradox convertida: " + inQuotes(r.names.table) + " agora é uma biblioteca do Korvana.");
    print("Originais guardados como " + inQuotes(r.names.keptTable) +
          (r.names.blob.empty() ? std::string(".") : " e " + inQuotes(r.names.keptBlob) + "."));
    for (const std::string& line : describe(r.tree)) print(line);
    return 0;
}

int exportJsonCommand(const std::string& library, const std::string& file) {
    const int n = exportJson(library, file);
    print(std::to_string(n) + " registros de " + inQuotes(library) + " exportados para " + inQuotes(file) + ".");
    return 0;
}

int importJsonCommand(const std::string& file, const std::string& library) {
    const ImportResult r = importJson(file, library);
    print("Biblioteca " + inQuotes(library) + " criada a partir de " + inQuotes(file) + ".");
    for (const std::string& line : describe(r.tree)) print(line);
    return 0;
}

int exportMarkdownCommand(const std::string& library, const std::string& dir) {
    const MarkdownResult r = exportMarkdown(library, dir);
    print(std::to_string(r.files) + " snippets em " + std::to_string(r.folders) + " pastas de categorias exportados para " +
          inQuotes(dir) + ".");
    if (!r.tree.hidden.empty() || !r.tree.rebuildError.empty()) {
        for (const std::string& line : describe(r.tree)) print(line);
        print("Os registros que não aparecem na árvore não foram exportados; export-json guarda todos.");
    }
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
        if (command == "export-json") {
            if (argc != 4) return wrongArguments("export-json banco.db ARQUIVO.json");
            return exportJsonCommand(argv[2], argv[3]);
        }
        if (command == "import-json") {
            if (argc != 4) return wrongArguments("import-json ARQUIVO.json banco.db");
            return importJsonCommand(argv[2], argv[3]);
        }
        if (command == "export-markdown") {
            if (argc != 4) return wrongArguments("export-markdown banco.db PASTA");
            return exportMarkdownCommand(argv[2], argv[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvana-db: %s\n", e.what());
        return 1;
    }
    return -1;
}

}  // namespace korvana::interchange
