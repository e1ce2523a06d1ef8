/*
 * Implements the commands that read a library without changing it: check, find, show and list,
 * each a table row with its usage text, argument limits and handler. A handler opens a Snapshot,
 * takes from the file what it needs, calls release() and then writes its output, so a slow
 * consumer of that output does not prolong the read. List and find share one tree walk and differ
 * only in the filter they pass to it. Their exit code is 0 for a complete answer and 1 for a
 * partial or empty find, a partial list, a path shared by several snippets, or a library with
 * problems.
 */
#include "reading/ReadCommands.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "backup/BackupCommands.h"
#include "reading/Check.h"
#include "reading/ReadError.h"
#include "reading/Snapshot.h"
#include "search/Matcher.h"
#include "settings/LauncherLibrary.h"
#include "store/LibraryReader.h"
#include "text/Terminal.h"
#include "text/Text.h"
#include "tree/Placement.h"

namespace korvana::reading {

namespace {

namespace fs = std::filesystem;

using cli::Invocation;
using cli::Terminal;
using cli::UsageError;

// The findings first, then the newest automatic copy and the command that
// puts it back: on a damaged library that is the line the user needs.
int checkCommand(const Terminal& io, const std::string& library) {
    // Stays false when anything below throws, so a library that cannot be opened ends in exit code
    // 1 and is reported to tellNewestCopy() as unhealthy.
    bool healthy = false;
    std::FILE* tail = io.out;  // where the copies are told
    try {
        Snapshot snapshot(library, Snapshot::Damage::ReadAround);
        const std::vector<std::string>& unreadable = snapshot.unreadable();
        // With records missing, the tree's findings would be about the gaps.
        const CheckReport report = unreadable.empty() ? checkLibrary(snapshot) : CheckReport{};
        snapshot.release();
        if (unreadable.empty())
            io.line("Biblioteca " + inQuotes(library) + ": " + std::to_string(report.records) + " registros, " +
                    std::to_string(report.categories) + " categorias e " + std::to_string(report.snippets) +
                    " snippets.");
        const std::vector<std::string> integrity = snapshot.integrityProblems();
        if (integrity.empty()) {
            io.line("Integridade do arquivo (integrity_check do SQLite): ok.");
        } else {
            io.line("O arquivo está danificado (integrity_check do SQLite):");
            for (const std::string& p : integrity) io.line("  " + p);
        }
        if (!unreadable.empty()) {
            const auto categories = std::count_if(snapshot.records().begin(), snapshot.records().end(),
                                                  [](const ShortRecord& r) { return isCategoryRecord(r); });
            io.line("Biblioteca " + inQuotes(library) + ": " + std::to_string(snapshot.recordCount()) +
                    " registros legíveis (" + std::to_string(categories) + " categorias e " +
                    std::to_string(snapshot.recordCount() - categories) + " snippets); há registros que não se leem:");
            for (const std::string& u : unreadable) io.line("  " + u);
            io.line("A árvore não foi verificada, porque faltam esses registros.");
        } else if (report.hidden.empty()) {
            io.line("Todos os registros aparecem na árvore.");
        } else {
            io.line(std::to_string(report.hidden.size()) + " registros não aparecem na árvore:");
            for (const Finding& f : report.hidden) io.line("  " + f.line);
        }
        for (const std::string& r : report.repeatedIds) io.line("ID repetido: " + r + ".");
        // The unreadable test cannot be dropped: with unreadable records the report is a default
        // CheckReport, whose empty lists make report.healthy() true.
        healthy = unreadable.empty() && integrity.empty() && report.healthy();
        io.line(healthy ? "Resultado: a biblioteca está íntegra e todos os registros aparecem."
                        : "Resultado: a biblioteca tem problemas (veja acima).");
    } catch (const std::exception& e) {
        // Nothing read: the error, then the copies, which the user needs now.
        io.complain(e.what());
        // The lines about the copies follow the error to the same stream, leaving the normal
        // output for findings.
        tail = io.err;
    }

    // Stands outside the try so that the copies are told after a failed read as well as after a
    // finished check.
    const bool copiesRead =
        backup::tellNewestCopy(library, !healthy, [&](const std::string& line) { io.line(line, tail); });
    // A whole library still gives 1 when tellNewestCopy() returns false.
    return healthy && copiesRead ? 0 : 1;
}

// Prints path TAB record for every snippet node in tree order that `keep`
// accepts, a line at a time: the paths of a deep tree are never all held at
// once. Returns how many.
std::size_t printSnippetLines(const Terminal& io, Tree& tree, const std::function<bool(const Node*)>& keep) {
    // Categories are skipped before keep is asked, so a filter sees snippet nodes only and the
    // count equals the lines printed.
    std::size_t count = 0;
    for (Node* n = tree.firstTopLevel(); n; n = tree.nextInOrder(n))
        if (!n->data.EhCategoria && keep(n)) {
            io.line(shownPathOf(n) + "\t" + std::to_string(n->data.Registro));
            ++count;
        }
    return count;
}

// What a stopped rebuild means for a command that reads the tree.
std::string stoppedRebuild(Snapshot& snapshot) {
    return "A árvore de " + inQuotes(snapshot.path()) +
           " não se monta inteira; o Korvana para no mesmo ponto: " + asOneLine(snapshot.rebuildError()) +
           ". Só aparecem os snippets postos antes disso; \"korvana-db check\" "
           "mostra o registro em que a montagem para.";
}

// A stopped rebuild still prints the snippets placed before the stop. The complaint and exit code
// 1 come after them, so a script can tell a partial list from a whole one.
int listCommand(const Terminal& io, const std::string& library) {
    Snapshot snapshot(library);
    snapshot.release();
    printSnippetLines(io, snapshot.tree(), [](const Node*) { return true; });
    if (!snapshot.rebuildError().empty()) {
        io.complain(stoppedRebuild(snapshot));
        return 1;
    }
    return 0;
}

// Works in two passes: the codes are searched first, in the file, and leave one mark per record;
// then the tree is walked and prints the nodes whose name or record matched. The output is thus in
// tree order, and no code has to be kept for the second pass.
int findCommand(const Terminal& io, const std::string& typed, const std::string& library) {
    const std::optional<std::string> term = searchTermOf(typed);
    // Blanks alone make an empty term, which finds nothing: a mistake of the
    // command line, as the window beeps for it.
    if (!term || term->empty()) throw UsageError("o TERMO não pode ser vazio, só de espaços, nem \"-\"");
    Snapshot snapshot(library);
    const FoldedTermFinder finder(*term);
    // Indexed by record number, which starts at 1: three records need four slots, and slot 0 stays
    // unused.
    std::vector<char> codeHit(std::size_t(snapshot.recordCount()) + 1, 0);
    // Must run before release(), as it reads from the library; the walk below needs only the marks
    // and the tree.
    snapshot.forEachCode([&](int r, std::string_view code) {
        if (finder.inStored(code)) codeHit[std::size_t(r)] = 1;
    });
    snapshot.release();
    // The window's rule: the name first, then the code of the node's record.
    const std::size_t found = printSnippetLines(io, snapshot.tree(), [&](const Node* n) {
        const int r = n->data.Registro;
        // The range test guards the index into codeHit: a node whose record number lies outside 1
        // to recordCount() can match by name only.
        return finder.inStored(n->text) || (r >= 1 && r < int(codeHit.size()) && codeHit[r]);
    });
    // Comes before the test for no matches, since with part of the tree missing "none contains it"
    // could be untrue.
    if (!snapshot.rebuildError().empty()) {
        io.complain(stoppedRebuild(snapshot));
        return 1;
    }
    if (found == 0) {
        io.complain("nenhum snippet contém " + inQuotes(typed) + ".");
        return 1;
    }
    return 0;
}

}  // namespace

// Follows the path one name at a time, keeping every node that matches so far, because siblings
// may share a name. For "A/B/c" the first round keeps the root's categories named A, the second
// all categories B under any of those, the third the snippets c under any of those. Names are
// compared exactly, case included. The nodes belong to the snapshot's tree, so the pointers are
// good only while the snapshot lives.
std::vector<const Node*> nodesAtPath(Snapshot& snapshot, const std::string& path) {
    const std::vector<std::string> names = splitPath(path);
    std::vector<const Node*> level{snapshot.tree().root()}, next;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        next.clear();
        for (const Node* parent : level)
            for (const auto& child : parent->children)
                if (child->text == names[i] && child->data.EhCategoria != last) next.push_back(child.get());
        // The message stops at the name that failed: when B is missing from "A/B/c" it names the
        // category "A/B", not the whole path.
        if (next.empty()) {
            std::string shown;
            for (std::size_t k = 0; k <= i; ++k) {
                if (k) shown += '/';
                shown += escapeName(names[k]);
            }
            std::string message = last ? "Não há snippet " + inQuotes(shown) + " na árvore."
                                       : "Não há categoria " + inQuotes(shown) + " na árvore.";
            // The node may exist in the file and merely have missed the tree, so the stopped
            // rebuild is told along with the failure.
            if (!snapshot.rebuildError().empty()) {
                message += ' ';
                message += stoppedRebuild(snapshot);
            }
            throw ReadError(message);
        }
        level.swap(next);
    }
    return level;
}

namespace {

// Resolves either --record or a path to record numbers, checks them all, reads the texts, and only
// then writes, so a refused record leaves no partial output behind.
int showCommand(const Invocation& in, const Terminal& io) {
    if (in.value("--version")) return showVersionCommand(in, io);
    std::optional<int> record;
    if (const std::string* n = in.value("--record")) {
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an old value would make a good
        // number look bad.
        errno = 0;
        const long v = std::strtol(n->c_str(), &end, 10);
        // Each test catches a different input: the empty string, trailing characters as in "12x",
        // a number too large for long, one below 1, and one that fits long but not the int it is
        // stored in.
        if (n->empty() || *end || errno || v < 1 || v > 2147483647L)
            throw UsageError("o registro deve ser um número a partir de 1, não " + inQuotes(*n));
        record = int(v);
    }
    const bool notes = in.has("--notes"), lf = in.has("--lf");
    const std::vector<std::string>& positional = in.arguments;
    // With --record no path is expected, so the library moves from the second position to the
    // first: 0 or 1 arguments are accepted then, and 1 or 2 otherwise.
    const std::size_t wanted = record ? 0 : 1;
    if (positional.size() < wanted || positional.size() > wanted + 1)
        throw UsageError("indique um CAMINHO ou --record N, e no máximo uma BIBLIOTECA");
    const std::string library = positional.size() > wanted ? positional.back() : defaultLibrary();
    Snapshot snapshot(library);
    std::vector<int> shown;
    if (record) {
        // Together with the lower limit checked above, this keeps the index r - 1 inside
        // records().
        if (*record > snapshot.recordCount())
            throw ReadError("Não há registro " + std::to_string(*record) + " em " + inQuotes(library) + " (há " +
                            std::to_string(snapshot.recordCount()) + ").");
        shown.push_back(*record);
    } else {
        for (const Node* n : nodesAtPath(snapshot, positional.front())) shown.push_back(n->data.Registro);
    }
    for (int r : shown) {
        const ShortRecord& rec = snapshot.records()[std::size_t(r) - 1];
        if (isCategoryRecord(rec))
            throw ReadError("O registro " + std::to_string(r) + " é uma categoria, não um snippet.");
    }
    // Many snippets of one path: the first few, each read by its own query.
    constexpr std::size_t kMostShown = 10;
    // Taken before the cut, so that the message can give the real total and say that only the
    // first ones follow.
    const std::size_t found = shown.size();
    if (found > kMostShown) shown.resize(kMostShown);
    std::vector<std::string> texts;
    // The texts are fetched while the snapshot can still read; after release() only memory is
    // used.
    for (int r : shown) texts.push_back(snapshot.longField(r, notes));
    snapshot.release();
    if (lf)
        for (std::string& text : texts) {
            std::string converted;
            converted.reserve(text.size());
            // Drops a CR only when an LF follows, so a lone CR stays: "a\r\nb\rc" becomes
            // "a\nb\rc". This differs from withLfLineEnds() of the picker, which converts lone CRs
            // too.
            for (std::size_t i = 0; i < text.size(); ++i)
                if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) converted += text[i];
            text.swap(converted);
        }
    if (texts.size() == 1) {
        // No line end is added, so redirecting the output gives exactly the stored text, or the
        // converted one with --lf.
        std::fwrite(texts[0].data(), 1, texts[0].size(), io.out);  // byte for byte
        return 0;
    }
    // One path, several snippets: each, under a line naming its record, and
    // an exit code that says the output is not one snippet's.
    std::string records;
    // Joins the numbers as a Portuguese list: three of three read "4, 7 e 9". When the list was
    // cut, commas are used throughout, since ", ..." follows the last number.
    for (std::size_t k = 0; k < shown.size(); ++k)
        records +=
            (k ? (k + 1 == shown.size() && found == shown.size() ? " e " : ", ") : "") + std::to_string(shown[k]);
    // Only a path can lead here, since --record yields exactly one text; positional.front() is
    // therefore the path.
    io.complain("há " + std::to_string(found) + " snippets com o caminho " + inQuotes(positional.front()) +
                " (registros " + records +
                (found > shown.size() ? ", ...); seguem os " + std::to_string(shown.size()) + " primeiros"
                                      : "); seguem todos") +
                ", cada um depois de uma linha \"==> registro N <==\". Para um só: korvana-db show --record N "
                "(korvana-db list dá o número de cada um).");
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // The newline ahead of each later header keeps it at the start of a line even when the
        // text before it does not end in one.
        const std::string head = std::string(k ? "\n" : "") + "==> registro " + std::to_string(shown[k]) + " <==\n";
        std::fwrite(head.data(), 1, head.size(), io.out);
        std::fwrite(texts[k].data(), 1, texts[k].size(), io.out);
    }
    return 1;
}

}  // namespace

// The two numbers in each row are the fewest and most positional arguments. The row for show
// allows 0 to 2 because the exact limits depend on --record, and showCommand() narrows them
// itself.
std::vector<cli::Command> commands() {
    using cli::Dashes;
    // A command's library, or the one read when none is named.
    static const auto library = [](const Invocation& in, std::size_t at) {
        // The position is that of the library among the arguments: 0 for check and list, 1 for
        // find, whose term comes first. The default is looked up only when none was given.
        return in.arguments.size() > at ? in.arguments[at] : defaultLibrary();
    };
    return {
        {"check",
         "[BIBLIOTECA]",
         "verifica o arquivo e lista os registros que a árvore não mostra",
         0,
         1,
         {},
         Dashes::Refused,
         defaultLibraryNote(),
         [](const Invocation& in, const Terminal& t) { return checkCommand(t, library(in, 0)); }},
        {"find",
         "TERMO [BIBLIOTECA]",
         "snippets cujo nome ou código contém o TERMO",
         1,
         2,
         {},
         Dashes::FirstIsTerm,
         defaultLibraryNote(),
         [](const Invocation& in, const Terminal& t) { return findCommand(t, in.arguments[0], library(in, 1)); }},
        {"show",
         "CAMINHO|--record N|--version K [--notes] [--lf] [BIBLIOTECA]",
         "escreve o código (ou as notas) de um snippet",
         0,
         2,
         {{"--record", "N", "o número", "o snippet do registro N (o número que list mostra), no lugar do CAMINHO"},
          {"--version", "K", "o número",
           "a versão anterior K (o número que versions mostra), no lugar do CAMINHO; de um nome, o nome"},
          {"--notes", nullptr, nullptr, "as notas no lugar do código"},
          {"--lf", nullptr, nullptr, "cada CR LF vira LF"}},
         Dashes::PathEscape,
         defaultLibraryNote(),
         showCommand},
        {"list",
         "[BIBLIOTECA]",
         "todos os snippets: caminho TAB registro",
         0,
         1,
         {},
         Dashes::Refused,
         defaultLibraryNote(),
         [](const Invocation& in, const Terminal& t) { return listCommand(t, library(in, 0)); }},
    };
}

// The reading commands come first, in the order of their table, and the history commands follow.
std::vector<cli::Command> allCommands() {
    std::vector<cli::Command> all = commands();
    for (cli::Command& c : historyCommands()) all.push_back(std::move(c));
    return all;
}

}  // namespace korvana::reading
