#include "importers/ImportCommand.h"

#include <filesystem>

#include "backup/Backup.h"
#include "importers/Import.h"
#include "settings/LauncherLibrary.h"
#include "text/Terminal.h"

namespace korvana::importers {

namespace {

using cli::Invocation;
using cli::Terminal;

int importCommand(const Invocation& in, const Terminal& t) {
    std::optional<Format> from;
    if (const std::string* name = in.value("--from")) {
        from = formatNamed(*name);
        if (!from) throw cli::UsageError("formato desconhecido " + inQuotes(*name) + "; use um de: " + formatNames());
    }
    const std::string& source = in.arguments[0];
    const std::string library = in.arguments.size() > 1 ? in.arguments[1] : defaultLibrary();
    const bool dryRun = in.has("--dry-run");
    // Said before the source is read: its report would be of no use.
    std::error_code ec;
    if (std::filesystem::symlink_status(library, ec).type() == std::filesystem::file_type::not_found)
        throw ImportError("A biblioteca " + inQuotes(library) + " não existe. Para começar uma biblioteca vazia: " +
                          "korvana-db new " + inQuotes(library) + ". Nada foi gravado.");
    Prepared prepared;
    try {
        prepared = prepare(source, from);
    } catch (const ImportError& e) {
        throw ImportError(std::string(e.what()) + " Nada foi gravado.");
    }
    for (const std::string& line : reportLines(prepared)) t.line(line);
    const std::string date = backup::dateText(backup::today());
    if (dryRun) {
        t.line("Simulação (--dry-run): nada foi gravado. A importação criaria no topo de " + inQuotes(library) +
               " a categoria " + inQuotes(categoryName(prepared.format, date)) +
               " (com \" 2\", \" 3\"... se já houver uma com esse nome).");
        return 0;
    }
    const Written w = write(prepared, library, date);
    t.line("Cópia de segurança da biblioteca, antes da importação: " + inQuotes(w.backup) + ".");
    t.line("Importado em " + inQuotes(library) + ", na nova categoria " + inQuotes(w.category) + ": " +
           contents(prepared.plan) + ".");
    t.line("Com o Korvana aberto, use o botão de recarregar (a engrenagem) para ver a nova categoria.");
    return 0;
}

}  // namespace

const cli::Group& commandGroup() {
    using cli::Dashes;
    static const cli::Group group = {
        "Importar de outro programa",
        {
            {"import",
             "ORIGEM [BIBLIOTECA] [--dry-run] [--from FORMATO]",
             "traz para uma categoria nova os snippets de outro programa (VS Code, CherryTree, massCode, pet, "
             "SnippetsLab) ou de uma pasta de arquivos",
             1,
             2,
             {{"--dry-run", nullptr, nullptr, "mostra o relatório da importação sem gravar nada"},
              {"--from", "FORMATO", "o formato",
               "lê a ORIGEM como este formato: vscode, cherrytree, masscode, pet, snippetslab ou folder"}},
             Dashes::Refused,
             "O formato é reconhecido pelo conteúdo. Antes de gravar, a biblioteca é copiada para a pasta das "
             "cópias automáticas.\n" +
                 defaultLibraryNote(),
             importCommand},
        },
        "",
    };
    return group;
}

}  // namespace korvana::importers
