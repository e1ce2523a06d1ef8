// korvana-db's commands on the trash and the earlier versions: trash lists
// what removals kept, untrash puts an entry back (one transaction, the
// window's rules), versions lists a snippet's earlier texts and names, and
// show --version prints one.
#include <cerrno>
#include <cstdlib>

#include "reading/ReadCommands.h"
#include "reading/ReadError.h"
#include "reading/Snapshot.h"
#include "settings/LauncherLibrary.h"
#include "store/History.h"
#include "store/SnippetTable.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::reading {

namespace {

using cli::Invocation;
using cli::Terminal;
using cli::UsageError;

// Parses the whole word as a decimal number or throws UsageError. "12x" fails because parsing
// stops at the x, "0" fails the lower bound, and a number too large for long long fails through
// errno. `what` opens the message, so it carries its own article, as in "o item".
std::int64_t positiveNumber(const std::string& word, const char* what) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look out of range.
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end || errno || v < 1)
        throw UsageError(std::string(what) + " deve ser um número a partir de 1, não " + inQuotes(word));
    return v;
}

// Only exactly 1 takes the singular: 0 gives "0 snippets".
std::string countOf(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first line of a text, for a list that keeps one line per entry.
std::string firstLine(const std::string& text) {
    // Cutting at either character keeps the CR of a CRLF pair out of the line: "a\r\nb" becomes "a
    // ...". The dots mark that the text had a line break.
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end) + " ...";
}

int trashCommand(const Terminal& io, const std::string& library) {
    Snapshot snapshot(library);
    const std::vector<TrashEntry> entries = snapshot.trashEntries();
    // The entries are held in a vector of their own, so printing needs nothing more from the file.
    snapshot.release();
    if (entries.empty()) {
        io.line("A lixeira de " + inQuotes(library) + " está vazia.");
        return 0;
    }
    // N TAB date TAB what TAB from TAB snippets: newest first.
    for (const TrashEntry& e : entries)
        io.line(std::to_string(e.entry) + "\t" + store::localDateTime(e.removedAt) + "\t" +
                (e.category ? "categoria " : "snippet ") + inQuotes(escapeName(e.what)) + "\t" +
                (e.parentPath.empty() ? std::string("(nível superior)") : escapeName(e.parentPath)) + "\t" +
                countOf(e.snippets, "snippet", "snippets"));
    return 0;
}

// The number is parsed before any file is touched, so a malformed one is a usage error even when
// the library is missing too.
int untrashCommand(const Terminal& io, const std::string& word, const std::string& library) {
    const std::int64_t entry = positiveNumber(word, "o item");
    {
        // Refused before the open, as every reader refuses a missing file:
        // the table never creates one.
        Snapshot check(library);
    }
    // The checking snapshot has gone out of scope by now, which ended its read transaction before
    // this second opening of the file, the one that writes.
    SnippetTable table(library);
    table.open();
    PutBackResult r;
    std::string what;
    // The name is looked up before putBack, for the closing message. An unknown number only leaves
    // `what` empty here; the refusal comes from putBack's exception.
    for (const TrashEntry& e : table.trashEntries())
        if (e.entry == entry) what = e.what;
    // Only these two refusals are reworded for the user; any other exception passes through
    // unchanged.
    try {
        r = table.putBack(entry);
    } catch (const TrashEntryGoneError&) {
        throw ReadError("Não há item " + std::to_string(entry) + " na lixeira de " + inQuotes(library) +
                        " (korvana-db trash lista os que há). Nada foi gravado.");
    } catch (const TrashParentGoneError&) {
        throw ReadError("O snippet do item " + std::to_string(entry) +
                        " não pode ser recolocado: a categoria onde ele estava não existe mais. Nada foi gravado.");
    }
    // Closed before the messages, so slow output does not keep the library open.
    table.close();
    io.line("Recolocado: " + inQuotes(escapeName(what)) + ", " + countOf(r.records, "registro", "registros") +
            " a partir do registro " + std::to_string(r.firstRecord) + ".");
    if (r.atTopLevel) io.line("A categoria onde estava não existe mais: foi recolocado no nível superior.");
    if (r.newIds > 0)
        io.line(countOf(r.newIds, "categoria recebeu", "categorias receberam") +
                " um ID novo, porque o antigo já era de outra categoria.");
    return 0;
}

// Takes a path or --record and reduces both to a record number, then lists that record's versions.
// A path needs the tree, which nodesAtPath searches; a record number goes straight to the
// snapshot.
int versionsCommand(const Invocation& in, const Terminal& io) {
    std::optional<int> record;
    if (const std::string* n = in.value("--record")) {
        const std::int64_t v = positiveNumber(*n, "o registro");
        // Record numbers are int, so a larger value would change in the cast below.
        if (v > 2147483647LL) throw UsageError("o registro deve ser um número a partir de 1, não " + inQuotes(*n));
        record = int(v);
    }
    // The number of arguments that come before the library. "versions A/B lib.db" has wanted = 1
    // and two arguments; "versions --record 7 lib.db" has wanted = 0 and one. In both, one
    // argument beyond `wanted` is the library, and more than that is refused.
    const std::size_t wanted = record ? 0 : 1;
    if (in.arguments.size() < wanted || in.arguments.size() > wanted + 1)
        throw UsageError("indique um CAMINHO ou --record N, e no máximo uma BIBLIOTECA");
    const std::string library = in.arguments.size() > wanted ? in.arguments.back() : defaultLibrary();
    Snapshot snapshot(library);
    if (!record) {
        // nodesAtPath throws when nothing matches, so the list has at least one node here. Several
        // snippets may share a path, and then the choice is left to the user.
        const std::vector<const Node*> nodes = nodesAtPath(snapshot, in.arguments.front());
        if (nodes.size() > 1)
            throw ReadError("Há " + std::to_string(nodes.size()) + " snippets com o caminho " +
                            inQuotes(in.arguments.front()) +
                            "; indique um com --record N (korvana-db list dá o número de cada um).");
        record = nodes.front()->data.Registro;
    }
    // Snapshot::versions returns an empty list for a number out of range, so without this test a
    // missing record would be reported as one with no earlier versions.
    if (*record > snapshot.recordCount())
        throw ReadError("Não há registro " + std::to_string(*record) + " em " + inQuotes(library) + " (há " +
                        std::to_string(snapshot.recordCount()) + ").");
    const std::vector<VersionEntry> versions = snapshot.versions(*record);
    snapshot.release();
    if (versions.empty()) {
        io.line("O registro " + std::to_string(*record) + " não tem versões anteriores.");
        return 0;
    }
    // K TAB date TAB kind TAB the first line of the code, or the name.
    for (const VersionEntry& v : versions) {
        const bool name = v.kind == VersionKind::Name;
        // For a name, a null or "-" in the second value means the first one holds it: "Redes" with
        // "-" shows "Redes".
        const std::string shown =
            name ? valueToText(isNull(v.second) || valueToText(v.second) == "-" ? v.first : v.second)
                 : firstLine(valueToText(v.first));
        io.line(std::to_string(v.version) + "\t" + store::localDateTime(v.savedAt) + "\t" + (name ? "nome" : "texto") +
                "\t" + shown);
    }
    return 0;
}

}  // namespace

// The caller must have seen --version among the options, because its value is dereferenced
// unchecked. Version numbers are looked up across the whole library, so neither a path nor a
// record is needed.
int showVersionCommand(const Invocation& in, const Terminal& io) {
    const std::int64_t number = positiveNumber(*in.value("--version"), "a versão");
    if (in.value("--record")) throw UsageError("indique --version K ou --record N, não os dois");
    if (in.arguments.size() > 1) throw UsageError("com --version K, indique no máximo uma BIBLIOTECA");
    const std::string library = in.arguments.empty() ? defaultLibrary() : in.arguments.back();
    Snapshot snapshot(library);
    VersionEntry v;
    if (!snapshot.version(number, v))
        throw ReadError("Não há versão " + std::to_string(number) + " em " + inQuotes(library) + ".");
    snapshot.release();
    std::string text;
    if (v.kind == VersionKind::Name) {
        // A category's name is CATEGORIA; a snippet's, DESCRICAO.
        text = valueToText(v.second) == "-" ? valueToText(v.first) : valueToText(v.second);
        // A stored name gets a line end added; code and notes are written without one.
        text += "\n";
    } else {
        // For a text version the first value is the code and the second the notes. --notes has no
        // effect on a name.
        text = valueToText(in.has("--notes") ? v.second : v.first);
    }
    if (in.has("--lf")) {
        std::string converted;
        // Drops a CR only when an LF follows it, so a lone CR stays: "a\r\nb\rc" becomes
        // "a\nb\rc".
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) converted += text[i];
        text.swap(converted);
    }
    // Written by length, so a zero byte inside the text does not cut it short.
    std::fwrite(text.data(), 1, text.size(), io.out);
    return 0;
}

std::vector<cli::Command> historyCommands() {
    using cli::Dashes;
    // Static, so that the captureless lambdas below can call it. `at` is the library's position: 0
    // for trash, 1 for untrash, where N comes first.
    static const auto library = [](const Invocation& in, std::size_t at) {
        return in.arguments.size() > at ? in.arguments[at] : defaultLibrary();
    };
    // The two numbers in each entry are the fewest and most arguments. untrash reads arguments[0]
    // relying on its minimum of 1; versions allows 0 because --record replaces the path, and
    // versionsCommand checks the exact count itself.
    return {
        {"trash",
         "[BIBLIOTECA]",
         "a lixeira: o que cada remoção guardou, do mais novo ao mais antigo (N TAB data TAB o quê TAB de onde TAB "
         "snippets)",
         0,
         1,
         {},
         Dashes::Refused,
         defaultLibraryNote(),
         [](const Invocation& in, const Terminal& t) { return trashCommand(t, library(in, 0)); }},
        {"untrash",
         "N [BIBLIOTECA]",
         "recoloca o item N da lixeira como registros novos, numa só transação",
         1,
         2,
         {},
         Dashes::Refused,
         defaultLibraryNote(),
         [](const Invocation& in, const Terminal& t) { return untrashCommand(t, in.arguments[0], library(in, 1)); }},
        {"versions",
         "CAMINHO|--record N [BIBLIOTECA]",
         "as versões anteriores de um snippet (K TAB data TAB texto|nome TAB começo); korvana-db show --version K "
         "escreve uma",
         0,
         2,
         {{"--record", "N", "o número", "o snippet do registro N (o número que list mostra), no lugar do CAMINHO"}},
         Dashes::PathEscape,
         defaultLibraryNote(),
         versionsCommand},
    };
}

}  // namespace korvana::reading
