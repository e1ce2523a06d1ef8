#include "interchange/Commands.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/MarkdownExport.h"
#include "interchange/OutputFiles.h"
#include "interchange/ParadoxConversion.h"
#include "store/RecordStream.h"
#include "store/SampleLibrary.h"
#include "store/SnippetTable.h"
#include "text/Terminal.h"

namespace korvana::interchange {

void Terminal::say(const std::string& line) const {
    std::fprintf(out, "%s\n", escapeControls(line, Escape::Message).c_str());
    std::fflush(out);
}

void Terminal::complain(const std::string& line) const {
    std::fprintf(err, "korvana-db: %s\n", escapeControls(line, Escape::Message).c_str());
    std::fflush(err);
}

namespace {

using Arguments = std::vector<std::string>;

// A new library, complete and on disk under a temporary name before it
// takes its own: a crash or a power cut leaves either no file or the whole
// library, never a file without its table.
void createLibrary(const std::string& path, const std::vector<std::vector<Value>>& records) {
    const std::string failure = "Não foi possível criar a biblioteca " + inQuotes(path) + " (";
    if (existsAtAll(path)) throw InterchangeError(failure + "File '" + path + "' already exists).");
    const std::filesystem::path target(path);
    removeDeadTemporaries(target.parent_path().empty() ? "." : target.parent_path().string(),
                          target.filename().string());
    const std::string temporary = temporaryBeside(path);
    try {
        {
            RecordWriter writer(temporary);
            const TemporaryLock lock(temporary);
            StoredRecord stored;
            for (const std::vector<Value>& record : records) {
                for (std::size_t i = 0; i < stored.size(); ++i) {
                    const Value& v = i < record.size() ? record[i] : Value{};
                    if (const auto* n = std::get_if<std::int64_t>(&v))
                        stored[i] = StoredValue::ofInteger(*n);
                    else if (const auto* t = std::get_if<std::string>(&v))
                        stored[i] = StoredValue::ofText(*t);
                    else
                        stored[i] = StoredValue::null();
                }
                writer.append(stored);
            }
            writer.finish();
        }
        publishFile(temporary, path);
    } catch (const StoreError& e) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw InterchangeError(failure + aboutTarget(e.what(), temporary, path) + ").");
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw;
    }
}

int newCommand(const Arguments& a, const Terminal& t) {
    createLibrary(a[0], {});
    t.say("Biblioteca vazia criada: " + inQuotes(a[0]) + ".");
    return 0;
}

int sampleCommand(const Arguments& a, const Terminal& t) {
    createLibrary(a[0], sampleLibraryRecords());
    t.say("Biblioteca de exemplo criada: " + inQuotes(a[0]) + ".");
    return 0;
}

int convertCommand(const Arguments& a, const Terminal& t) {
    const ConversionResult r = convertParadox(a.empty() ? "banco.db" : a[0]);
    t.say("Tabela Paradox convertida: " + inQuotes(r.names.table) + " agora é uma biblioteca do Korvana.");
    t.say("Originais guardados como " + inQuotes(r.names.keptTable) +
          (r.names.blob.empty() ? std::string(".") : " e " + inQuotes(r.names.keptBlob) + "."));
    for (const std::string& line : describe(r.tree)) t.say(line);
    return 0;
}

int exportJsonCommand(const Arguments& a, const Terminal& t) {
    const int n = exportJson(a[0], a[1]);
    t.say(std::to_string(n) + " registros de " + inQuotes(a[0]) + " exportados para " + inQuotes(a[1]) + ".");
    return 0;
}

int importJsonCommand(const Arguments& a, const Terminal& t) {
    const ImportResult r = importJson(a[0], a[1]);
    t.say("Biblioteca " + inQuotes(a[1]) + " criada a partir de " + inQuotes(a[0]) + ".");
    for (const std::string& line : describe(r.tree)) t.say(line);
    return 0;
}

int exportMarkdownCommand(const Arguments& a, const Terminal& t) {
    const MarkdownResult r = exportMarkdown(a[0], a[1]);
    t.say(std::to_string(r.files) + " snippets em " + std::to_string(r.folders) +
          " pastas de categorias exportados para " + inQuotes(a[1]) + ".");
    if (!r.tree.hidden.empty()) {
        for (const std::string& line : describe(r.tree)) t.say(line);
        t.say("Os registros que não aparecem na árvore não foram exportados; export-json guarda todos.");
    }
    return 0;
}

std::string usage() {
    std::string text =
        "Uso: korvana-db COMANDO ARGUMENTOS\n"
        "\n"
        "Cria, converte, exporta e importa bibliotecas de snippets do Korvana.\n"
        "O Korvana abre \"banco.db\" na pasta de onde é iniciado.\n"
        "\n"
        "Comandos:\n";
    for (const Command& c : commands()) {
        const std::string head = std::string("  ") + c.name + (*c.arguments ? " " : "") + c.arguments;
        text += head + "\n      " + c.summary + "\n";
    }
    text += "  --help\n      mostra esta ajuda\n"
            "\n"
            "Nenhum arquivo existente é sobrescrito (detalhes em docs/interchange.md).\n"
            "\n"
            "Exemplo:\n"
            "  korvana-db sample banco.db\n";
    return text;
}

int wrongArguments(const Terminal& t, const std::string& reason) {
    t.complain(reason);
    std::fprintf(t.err, "\n%s", usage().c_str());
    return 2;
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"new", "CAMINHO", "cria uma biblioteca vazia em CAMINHO", 1, 1, newCommand},
        {"sample", "CAMINHO", "cria em CAMINHO uma biblioteca com snippets de exemplo", 1, 1, sampleCommand},
        {"convert-paradox", "[banco.db]",
         "converte, no lugar, uma tabela Paradox antiga (com seu banco.mb) numa biblioteca; os originais ficam "
         "como banco.paradox.db e banco.paradox.mb",
         0, 1, convertCommand},
        {"export-json", "BIBLIOTECA ARQUIVO.json", "grava todos os registros num arquivo JSON novo", 2, 2,
         exportJsonCommand},
        {"import-json", "ARQUIVO.json BIBLIOTECA", "cria uma biblioteca nova a partir de um arquivo JSON", 2, 2,
         importJsonCommand},
        {"export-markdown", "BIBLIOTECA PASTA",
         "grava a árvore como arquivos Markdown numa PASTA nova ou vazia", 2, 2, exportMarkdownCommand},
    };
    return table;
}

int runKorvanaDb(int argc, char** argv, const Terminal& t) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "ajuda") == 0)) {
        std::fputs(usage().c_str(), t.out);
        return 0;
    }
    if (argc < 2) return wrongArguments(t, "falta o comando.");
    const std::string name = argv[1];
    for (const Command& c : commands()) {
        if (name != c.name) continue;
        const Arguments arguments(argv + 2, argv + argc);
        if (int(arguments.size()) < c.minArguments || int(arguments.size()) > c.maxArguments) {
            t.complain(std::string("argumentos errados. Uso: korvana-db ") + c.name + (*c.arguments ? " " : "") +
                       c.arguments);
            return 2;
        }
        try {
            return c.run(arguments, t);
        } catch (const std::exception& e) {
            t.complain(e.what());
            return 1;
        }
    }
    return wrongArguments(t, "comando desconhecido: " + inQuotes(name) + ".");
}

}  // namespace korvana::interchange
