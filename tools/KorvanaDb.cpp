#include "tools/KorvanaDb.h"

#include <string>

#include "importers/Commands.h"
#include "interchange/Commands.h"
#include "safety/Commands.h"
#include "settings/LauncherLibrary.h"
#include "text/Terminal.h"

namespace korvana::tools {

const cli::Table& korvanaDbTable() {
    static const cli::Table table = {
        "Cria, converte, exporta e importa bibliotecas de snippets do Korvana, faz e restaura cópias de segurança,\n"
        "verifica uma biblioteca e lê seus snippets pelo terminal.\n"
        "O Korvana abre " +
            inQuotes(kLibraryFileName) + " na pasta de onde é iniciado.",
        {interchange::commandGroup(), importers::commandGroup(), safety::commandGroup()},
        std::string("Exemplo:\n  korvana-db sample ") + kLibraryFileName,
    };
    return table;
}

int runKorvanaDb(int argc, char** argv, const cli::Terminal& terminal) {
    return cli::run(korvanaDbTable(), argc, argv, terminal);
}

}  // namespace korvana::tools
