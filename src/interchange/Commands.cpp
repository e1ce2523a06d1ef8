/*
 * Turns the tool's creating, converting, exporting and importing commands into calls on the
 * library's functions. commandGroup holds the table that ties each name, help text and argument
 * count to a handler; a handler takes its paths from the invocation, does the work and only then
 * prints what was done and returns 0. Failures are not turned into return codes here: they pass
 * through as exceptions. new and sample share createLibrary, which builds the file under a
 * temporary name and publishes it last.
 */
#include "interchange/Commands.h"

#include <filesystem>
#include <optional>
#include <string>

#include "highlight/DataFolder.h"
#include "highlight/Languages.h"
#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/MarkdownExport.h"
#include "interchange/OutputFiles.h"
#include "interchange/ParadoxConversion.h"
#include "settings/LauncherLibrary.h"
#include "store/RecordStream.h"
#include "store/SampleLibrary.h"
#include "store/SnippetTable.h"
#include "text/Terminal.h"

namespace korvana::interchange {

namespace {

using cli::Invocation;
using cli::Terminal;

// A new library, complete and on disk under a temporary name before it
// takes its own: a crash or a power cut leaves either no file or the whole
// library, never a file without its table.
void createLibrary(const std::string& path, const std::vector<std::vector<Value>>& records) {
    // Ends in an open parenthesis, which each message below closes after its cause.
    const std::string failure = "Não foi possível criar a biblioteca " + inQuotes(path) + " (";
    if (existsAtAll(path)) throw InterchangeError(failure + "File '" + path + "' already exists).");
    const std::filesystem::path target(path);
    // A bare name such as "a.db" has an empty parent path, so "." stands for the current folder.
    // Leftovers of dead runs go before this run makes its own temporary.
    removeDeadTemporaries(target.parent_path().empty() ? "." : target.parent_path().string(),
                          target.filename().string());
    const std::string temporary = temporaryBeside(path);
    try {
        {
            // The inner block ends the life of the lock and the writer, in that order, before
            // publishFile gives the file its final name.
            RecordWriter writer(temporary);
            const TemporaryLock lock(temporary);
            StoredRecord stored;
            for (const std::vector<Value>& record : records) {
                // Every slot is set for each record, because stored is reused and would otherwise
                // carry over values from the record before. A record with two values fills two
                // slots and leaves null in the rest; values beyond the last slot are ignored.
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
            // Called explicitly, so that a StoreError raised while finishing reaches the catch
            // below and the file is not published.
            writer.finish();
        }
        publishFile(temporary, path);
    } catch (const StoreError& e) {
        // The error_code overload keeps a failed removal from replacing the error being reported.
        // The store worked on the temporary file, so aboutTarget gets both names to word the
        // message for the path the user gave.
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw InterchangeError(failure + aboutTarget(e.what(), temporary, path) + ").");
    } catch (...) {
        // Any other exception, such as one from publishing, also removes the temporary, then goes
        // on unchanged.
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw;
    }
}

// With no records the loop in createLibrary does nothing, but the writer is still opened, finished
// and published, so the result is a library and not an empty file.
int newCommand(const Invocation& in, const Terminal& t) {
    const std::vector<std::string>& a = in.arguments;
    createLibrary(a[0], {});
    t.line("Biblioteca vazia criada: " + inQuotes(a[0]) + ".");
    return 0;
}

int sampleCommand(const Invocation& in, const Terminal& t) {
    const std::vector<std::string>& a = in.arguments;
    createLibrary(a[0], sampleLibraryRecords());
    t.line("Biblioteca de exemplo criada: " + inQuotes(a[0]) + ".");
    return 0;
}

int convertCommand(const Invocation& in, const Terminal& t) {
    const std::vector<std::string>& a = in.arguments;
    // The table lets this command run without arguments, so a[0] may be read only after the empty
    // check; kLibraryFileName is the default.
    const ConversionResult r = convertParadox(a.empty() ? std::string(kLibraryFileName) : a[0]);
    t.line("Tabela Paradox convertida: " + inQuotes(r.names.table) + " agora é uma biblioteca do Korvana.");
    // A table without a blob file has an empty r.names.blob, and the sentence then ends after the
    // first name.
    t.line("Originais guardados como " + inQuotes(r.names.keptTable) +
           (r.names.blob.empty() ? std::string(".") : " e " + inQuotes(r.names.keptBlob) + "."));
    for (const std::string& line : describe(r.tree)) t.line(line);
    return 0;
}

// The source library comes first and the new file second. importJsonCommand has them the other way
// round, with the JSON file in a[0].
int exportJsonCommand(const Invocation& in, const Terminal& t) {
    const std::vector<std::string>& a = in.arguments;
    const int n = exportJson(a[0], a[1]);
    t.line(std::to_string(n) + " registros de " + inQuotes(a[0]) + " exportados para " + inQuotes(a[1]) + ".");
    return 0;
}

int importJsonCommand(const Invocation& in, const Terminal& t) {
    const std::vector<std::string>& a = in.arguments;
    const ImportResult r = importJson(a[0], a[1]);
    t.line("Biblioteca " + inQuotes(a[1]) + " criada a partir de " + inQuotes(a[0]) + ".");
    // The lines come from checks run on the new library, after it has been made.
    for (const std::string& line : describe(r.tree)) t.line(line);
    return 0;
}

// The language table is optional: without it the export still runs, and only the language names on
// the code fences are lost. The user is told on either path, when no data folder is found or when
// loading the table fails.
int exportMarkdownCommand(const Invocation& in, const Terminal& t) {
    const std::vector<std::string>& a = in.arguments;
    // The fences name each snippet's language when the program's language table is at hand.
    std::optional<highlight::LanguageTable> languages;
    const std::string data = highlight::dataFolderOfProcess();
    try {
        if (!data.empty()) languages = highlight::LanguageTable::load(highlight::languageTablePath(data));
    } catch (const std::exception& e) {
        // languages stays empty after a failed load, so the export below gets a null pointer, as
        // it does when there is no folder.
        t.complain(std::string(e.what()) + "; os blocos de código ficam sem o nome da linguagem.");
    }
    // Tests the folder and not languages, so a failed load, already reported above, does not bring
    // a second complaint.
    if (data.empty())
        t.complain("A tabela de linguagens não foi encontrada; os blocos de código ficam sem o nome da linguagem.");
    // The pointer looks into the local optional, which outlives the call.
    const MarkdownResult r = exportMarkdown(a[0], a[1], {}, languages ? &*languages : nullptr);
    t.line(std::to_string(r.files) + " snippets em " + std::to_string(r.folders) +
           " pastas de categorias exportados para " + inQuotes(a[1]) + ".");
    // Markdown follows the category tree, so records outside it have no place in the output; the
    // user is pointed to export-json, which keeps them all.
    if (!r.tree.hidden.empty()) {
        for (const std::string& line : describe(r.tree)) t.line(line);
        t.line("Os registros que não aparecem na árvore não foram exportados; export-json guarda todos.");
    }
    return 0;
}

}  // namespace

const cli::Group& commandGroup() {
    using cli::Dashes;
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The handlers index their arguments without checking, so the two counts in each
    // entry must match what its handler reads: 2 and 2 for one that uses a[0] and a[1], 0 and 1
    // for convert-paradox, which checks for none.
    static const cli::Group group = {
        "Criar, converter, exportar e importar",
        {
            {"new", "CAMINHO", "cria uma biblioteca vazia em CAMINHO", 1, 1, {}, Dashes::Refused, "", newCommand},
            {"sample",
             "CAMINHO",
             "cria em CAMINHO uma biblioteca com snippets de exemplo",
             1,
             1,
             {},
             Dashes::Refused,
             "",
             sampleCommand},
            {"convert-paradox",
             std::string(1, '[') + kLibraryFileName + "]",
             "converte, no lugar, uma tabela Paradox antiga (com seu banco.mb) numa biblioteca; os originais ficam "
             "como banco.paradox.db e banco.paradox.mb",
             0,
             1,
             {},
             Dashes::Refused,
             "",
             convertCommand},
            {"export-json",
             "BIBLIOTECA ARQUIVO.json",
             "grava todos os registros num arquivo JSON novo",
             2,
             2,
             {},
             Dashes::Refused,
             "",
             exportJsonCommand},
            {"import-json",
             "ARQUIVO.json BIBLIOTECA",
             "cria uma biblioteca nova a partir de um arquivo JSON",
             2,
             2,
             {},
             Dashes::Refused,
             "",
             importJsonCommand},
            {"export-markdown",
             "BIBLIOTECA PASTA",
             "grava a árvore como arquivos Markdown numa PASTA nova ou vazia",
             2,
             2,
             {},
             Dashes::Refused,
             "",
             exportMarkdownCommand},
        },
        "Nenhum arquivo existente é sobrescrito (detalhes em man korvana-db).",
    };
    return group;
}

}  // namespace korvana::interchange
