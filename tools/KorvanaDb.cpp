/*
 * Builds the command table of korvana-db and passes it, with the program's arguments, to the
 * shared command-line runner. Two of its three groups come ready-made from the interchange and
 * import modules, while the third is joined here from the backup and reading commands. The table
 * also carries the introduction and the example that go with the commands.
 */
#include "tools/KorvanaDb.h"

#include <string>
#include <utility>
#include <vector>

#include "backup/BackupCommands.h"
#include "importers/ImportCommand.h"
#include "interchange/Commands.h"
#include "reading/ReadCommands.h"
#include "settings/LauncherLibrary.h"
#include "text/Terminal.h"

namespace korvana::tools {

namespace {

// Backups, then the readers, as one group of the help.
cli::Group safetyGroup() {
    // The backup commands go in first, and the readers keep their own order after them.
    std::vector<cli::Command> commands = backup::commands();
    for (cli::Command& c : reading::allCommands()) commands.push_back(std::move(c));
    return {"Cópias de segurança, verificação e leitura pelo terminal", std::move(commands), defaultLibraryNote()};
}

}  // namespace

const cli::Table& korvanaDbTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls get the same table.
    static const cli::Table table = {
        "Cria, converte, exporta e importa bibliotecas de snippets do Korvana, faz e restaura cópias de segurança,\n"
        "verifica uma biblioteca e lê seus snippets pelo terminal.\n"
        "O Korvana abre " +
            inQuotes(kLibraryFileName) + " na pasta de onde é iniciado.",
        {interchange::commandGroup(), importers::commandGroup(), safetyGroup()},
        std::string("Exemplo:\n  korvana-db sample ") + kLibraryFileName,
    };
    return table;
}

int runKorvanaDb(int argc, char** argv, const cli::Terminal& terminal) {
    return cli::run(korvanaDbTable(), argc, argv, terminal);
}

}  // namespace korvana::tools
