/*
 * Carries out the terminal commands of korvana-db. runCommand picks the command, checks the number
 * of arguments and calls one handler, which writes its result through Io and returns the exit
 * code; exceptions thrown on the way become a message on the error stream and code 1 or 2. The
 * handlers that look inside a library take a Snapshot, read the long texts they need, and release
 * it before they write. The paths that list and find print are what show takes back to find a
 * snippet.
 */
#include "safety/Commands.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "safety/Backup.h"
#include "safety/Check.h"
#include "safety/Db.h"
#include "safety/Restore.h"
#include "safety/Snapshot.h"
#include "store/LibraryRead.h"
#include "search/Matcher.h"
#include "text/Text.h"

namespace korvana::safety {

// The argument forms appear again in the arity calls of runCommand, and the last line restates the
// search order of defaultLibrary; a change to one needs the other changed too.
const char* const kUsage =
    "\nCópias de segurança, verificação e leitura pelo terminal:\n"
    "  backup BIBLIOTECA ARQUIVO   copia a biblioteca, mesmo com o Korvana aberto,\n"
    "                para o novo ARQUIVO\n"
    "  backups [BIBLIOTECA]        lista as cópias automáticas da biblioteca\n"
    "  restore CÓPIA BIBLIOTECA    põe a CÓPIA no lugar da biblioteca (com o\n"
    "                Korvana fechado); a biblioteca substituída fica ao lado\n"
    "  check [BIBLIOTECA]          verifica o arquivo e lista os registros que a\n"
    "                árvore não mostra\n"
    "  find TERMO [BIBLIOTECA]     snippets cujo nome ou código contém o TERMO\n"
    "  show CAMINHO|--record N [--notes] [--lf] [BIBLIOTECA]\n"
    "                escreve o código (ou as notas) de um snippet\n"
    "  list [BIBLIOTECA]           todos os snippets: caminho TAB registro\n"
    "  (sem BIBLIOTECA: banco.db na pasta atual, senão em $KORVANA_LIBRARY ou ~/Korvana)\n";

namespace {

namespace fs = std::filesystem;

// Holds the two streams without owning them: nothing here closes them.
struct Io {
    std::FILE* out;
    std::FILE* err;
    // Written by length, not as a C string, so a zero byte inside a name does not cut the line
    // short.
    void line(const std::string& s) const {
        std::fwrite(s.data(), 1, s.size(), out);
        std::fputc('\n', out);
    }
};

// A type of its own so that runCommand can tell a wrong call (exit code 2) from a command that
// failed (exit code 1).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Only builds the path; whether the file exists is for the caller to ask. KORVANA_LIBRARY names a
// folder, not the file, and an empty value counts as unset. Without HOME the path starts at the
// current folder.
std::string launcherLibrary() {
    const char* folder = std::getenv("KORVANA_LIBRARY");
    if (folder && *folder) return (fs::path(folder) / "banco.db").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / "Korvana" / "banco.db").string();
}

// Kilobytes are rounded up, so a file of 1 byte shows as "1 KB" and not as "0 KB". From 1024 *
// 1024 bytes on, the size has one decimal: 1572864 bytes give "1,5 MB".
std::string sizeText(std::uintmax_t bytes) {
    char buf[32];
    if (bytes < 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%ju KB", (bytes + 1023) / 1024);
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    std::string s = buf;
    // The decimal point becomes the comma that Portuguese uses; the KB form has no point to
    // change.
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

std::string ageText(Date copy, Date now) {
    // Both dates are whole days, so this is a count of days, not of 24-hour spans: a copy from
    // late last night is already "ontem". A copy dated ahead of the clock gives a negative number
    // and counts as today's.
    const long days = (now - copy).count();
    if (days <= 0) return "feita hoje";
    if (days == 1) return "feita ontem";
    return "feita há " + std::to_string(days) + " dias";
}

// The first line of the failure record, and the rest, in one sentence.
std::string failureText(const std::string& record) {
    const std::size_t nl = record.find('\n');
    // Without a line break, nl is npos: the first substr then takes the whole record as the time,
    // and the message stays empty.
    std::string when = record.substr(0, nl), what = nl == std::string::npos ? "" : record.substr(nl + 1);
    while (!what.empty() && what.back() == '\n') what.pop_back();
    return "A última cópia automática falhou (" + when + "): " + escapeName(what);
}

// Nothing is created or looked up on disk for the copies here. When the folder does not exist,
// listCopies simply returns an empty list.
std::optional<fs::path> copiesFolder(const std::string& library) {
    const auto root = backupRoot();
    if (!root) return std::nullopt;
    return *root / backupFolderName(library);
}

int backupCommand(const Io& io, const std::string& library, const std::string& file) {
    // The replace argument keeps its default of false, so an existing file is refused and never
    // overwritten.
    const int records = copyLibrary(library, file);
    io.line("Cópia de " + inQuotes(library) + " gravada em " + inQuotes(file) + ": " + std::to_string(records) +
            " registros.");
    return 0;
}

// Works from the library's path alone and does not open the library, so the copies of one that was
// deleted can still be listed.
int backupsCommand(const Io& io, const std::string& library) {
    const auto folder = copiesFolder(library);
    if (!folder) throw SafetyError("Não há pasta de cópias: nem XDG_DATA_HOME nem HOME estão definidos.");
    const std::vector<CopyInfo> copies = listCopies(*folder);
    const std::string who = inQuotes(libraryIdentity(library).string());
    if (copies.empty()) {
        io.line("Nenhuma cópia automática de " + who + " em " + inQuotes(folder->string()) + ".");
        // The library may have been known by another path: show whose copies there are.
        std::error_code ec;
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(folder->parent_path(), ec)) {
            // An entry that is not a folder drops out here too, because listCopies finds nothing
            // in it.
            if (entry.path() == *folder || listCopies(entry.path()).empty()) continue;
            std::FILE* f = std::fopen((entry.path() / "biblioteca.txt").c_str(), "rb");
            char buf[4096] = {0};
            // Reads at most 4095 bytes, so a longer path is shown cut. When the file cannot be
            // opened n stays 0, the path is empty and "?" is printed in its place.
            std::size_t n = f ? std::fread(buf, 1, sizeof buf - 1, f) : 0;
            if (f) std::fclose(f);
            std::string path(buf, n);
            while (!path.empty() && path.back() == '\n') path.pop_back();
            others.push_back("  " + escapeName(path.empty() ? "?" : path) + ": " + entry.path().string());
        }
        if (!others.empty()) {
            io.line("Há cópias de outras bibliotecas:");
            for (const std::string& o : others) io.line(o);
        }
    } else {
        io.line("Cópias automáticas de " + who + " (a mais nova por último):");
        const Date now = today();
        // listCopies sorts by date, oldest first, which is what the heading promises.
        for (const CopyInfo& c : copies) {
            std::string count;
            try {
                // Opened inside the try for each copy, so a damaged one is marked "ilegível" on
                // its own line and the others are still listed.
                Db db;
                db.open(c.file.string(), SQLITE_OPEN_READONLY, "a cópia " + inQuotes(c.file.string()));
                count = std::to_string(store::countRecords(db.get(), c.file.string())) + " registros";
            } catch (const std::exception&) {
                count = "ilegível";
            }
            io.line(dateText(c.date) + "  " + ageText(c.date, now) + "  " + count + "  " + sizeText(c.size) + "  " +
                    c.file.string());
        }
    }
    // Outside the if above: a recorded failure matters most when there are no copies at all.
    if (const auto failure = lastFailure(*folder)) io.line(failureText(*failure));
    return 0;
}

int restoreCommand(const Io& io, const std::string& copy, const std::string& library) {
    const RestoreResult r = restoreLibrary(copy, library);
    io.line("Biblioteca " + inQuotes(library) + " restaurada a partir de " + inQuotes(copy) + ": " +
            std::to_string(r.records) + " registros.");
    if (!r.kept.empty()) io.line("A biblioteca substituída foi guardada como " + inQuotes(r.kept.string()) + ".");
    return 0;
}

int checkCommand(const Io& io, const std::string& library) {
    Snapshot snapshot(library);
    const CheckReport report = checkLibrary(snapshot);
    // What is printed about the records comes from the report, so the snapshot is let go before
    // the copies folder is read and the output written.
    snapshot.release();
    io.line("Biblioteca " + inQuotes(library) + ": " + std::to_string(report.records) + " registros, " +
            std::to_string(report.categories) + " categorias e " + std::to_string(report.snippets) + " snippets.");
    if (report.integrity.empty()) {
        io.line("Integridade do arquivo (integrity_check do SQLite): ok.");
    } else {
        io.line("O arquivo está danificado (integrity_check do SQLite):");
        for (const std::string& p : report.integrity) io.line("  " + escapeName(p));
    }
    if (report.hidden.empty()) {
        io.line("Todos os registros aparecem na árvore.");
    } else {
        io.line(std::to_string(report.hidden.size()) + " registros não aparecem na árvore:");
        for (const Finding& f : report.hidden) io.line("  " + f.line);
    }
    for (const std::string& r : report.repeatedIds) io.line("ID repetido: " + r + ".");

    if (const auto folder = copiesFolder(library)) {
        const std::vector<CopyInfo> copies = listCopies(*folder);
        // The list is sorted oldest first, so back() is the newest copy; it may only be called
        // once the list is known not to be empty.
        if (copies.empty())
            io.line("Nenhuma cópia automática desta biblioteca em " + inQuotes(folder->string()) + ".");
        else
            io.line("Cópia automática mais recente: " + dateText(copies.back().date) + ", " +
                    ageText(copies.back().date, today()) + " (" + inQuotes(copies.back().file.string()) + ").");
        if (const auto failure = lastFailure(*folder)) io.line(failureText(*failure));
    } else {
        io.line("Sem pasta de cópias automáticas: nem XDG_DATA_HOME nem HOME estão definidos.");
    }
    // The outcome rests on the report alone: having no copies, or a recorded failure of the
    // automatic copy, does not change the exit code.
    if (report.healthy()) {
        io.line("Resultado: a biblioteca está íntegra e todos os registros aparecem.");
        return 0;
    }
    io.line("Resultado: a biblioteca tem problemas (veja acima).");
    return 1;
}

// path TAB record, for every snippet node in tree order that `keep` accepts.
std::vector<std::string> snippetLines(Tree& tree, const std::function<bool(const Node*)>& keep) {
    // Two snippets may have the same path. The record number after the TAB tells them apart, and
    // show --record accepts it.
    std::vector<std::string> lines;
    for (Node* n = tree.firstTopLevel(); n; n = tree.nextInOrder(n))
        if (!n->data.EhCategoria && keep(n)) lines.push_back(pathOf(n) + "\t" + std::to_string(n->data.Registro));
    return lines;
}

int listCommand(const Io& io, const std::string& library) {
    Snapshot snapshot(library);
    // The tree is still used after this call. Reading the codes is different: findCommand and
    // showCommand do that before they release.
    snapshot.release();
    for (const std::string& l : snippetLines(snapshot.tree(), [](const Node*) { return true; })) io.line(l);
    return 0;
}

int findCommand(const Io& io, const std::string& typed, const std::string& library) {
    const std::optional<std::string> term = searchTermOf(typed);
    if (!term) throw UsageError("o TERMO não pode ser vazio nem \"-\"");
    Snapshot snapshot(library);
    const FoldedTermFinder finder(*term);
    // One flag for each record, indexed by record number; place 0 is unused.
    std::vector<char> codeHit(std::size_t(snapshot.recordCount()) + 1, 0);
    if (!term->empty())
        snapshot.forEachCode([&](int r, std::string_view code) {
            if (finder.inStored(code)) codeHit[std::size_t(r)] = 1;
        });
    // Must come after forEachCode; the match by name below needs only the tree and the flags.
    snapshot.release();
    // The window's rule: the name first, then the code of the node's record.
    const std::vector<std::string> lines = snippetLines(snapshot.tree(), [&](const Node* n) {
        const int r = n->data.Registro;
        // The name is tested first, and the flags are consulted only when it does not match. The
        // range test keeps a node whose number belongs to no record from reading outside codeHit.
        return finder.inStored(n->text) || (r >= 1 && r < int(codeHit.size()) && codeHit[r]);
    });
    for (const std::string& l : lines) io.line(l);
    // The message goes to the error stream, so the output holds result lines only; exit code 1
    // tells a script that nothing matched.
    if (lines.empty()) {
        std::fprintf(io.err, "korvana-db: nenhum snippet contém %s.\n", inQuotes(escapeName(typed)).c_str());
        return 1;
    }
    return 0;
}

// The snippet node at a printed path: the first match in tree order.
const Node* nodeAtPath(Tree& tree, const std::string& path, const Io& io) {
    const std::vector<std::string> names = splitPath(path);
    const Node* level = tree.root();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const Node* found = nullptr;
        int matches = 0;
        // Names before the last must be categories and the last must be a snippet. For "A/B/c", a
        // category called c inside B is passed over.
        for (const auto& child : level->children)
            if (child->text == names[i] && child->data.EhCategoria != last) {
                // The first match is the one followed. When two sibling categories share a name,
                // the snippets of the second cannot be reached by path, only with --record.
                if (!found) found = child.get();
                ++matches;
            }
        if (!found) {
            std::string shown;
            // Shows the path only as far as the name that was not found, so the user sees which
            // level is wrong.
            for (std::size_t k = 0; k <= i; ++k) shown += (k ? "/" : "") + escapeName(names[k]);
            throw SafetyError(last ? "Não há snippet " + inQuotes(shown) + " na árvore."
                                   : "Não há categoria " + inQuotes(shown) + " na árvore.");
        }
        // Only a warning, and on the error stream, so it does not mix with the code written to the
        // output.
        if (last && matches > 1)
            std::fprintf(io.err, "korvana-db: há %d snippets com esse caminho; este é o primeiro (registro %d).\n",
                         matches, found->data.Registro);
        level = found;
    }
    return level;
}

int showCommand(const Io& io, const std::vector<std::string>& args) {
    std::optional<int> record;
    bool notes = false, lf = false;
    std::vector<std::string> positional;
    // Options may stand before, between or after the other arguments. A word that is not one of
    // the three options counts as positional, even when it starts with dashes.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--notes") {
            notes = true;
        } else if (args[i] == "--lf") {
            lf = true;
        } else if (args[i] == "--record") {
            if (++i >= args.size()) throw UsageError("falta o número depois de --record");
            const std::string& n = args[i];
            char* end = nullptr;
            // strtol sets errno on overflow but does not reset it on success, so an old value
            // would look like an error.
            errno = 0;
            const long v = std::strtol(n.c_str(), &end, 10);
            // *end is not zero when something follows the digits, as in "12x". 2147483647 is the
            // largest 32-bit int, so the conversion below cannot change the number.
            if (n.empty() || *end || errno || v < 1 || v > 2147483647L)
                throw UsageError("o registro deve ser um número a partir de 1, não " + inQuotes(escapeName(n)));
            record = int(v);
        } else {
            positional.push_back(args[i]);
        }
    }
    // How many positional arguments must come before the library. "show A/b x.db" has wanted 1 and
    // two arguments, so x.db is the library; with "--record 5 x.db" wanted is 0 and x.db is again
    // the library. One argument more than that is refused.
    const std::size_t wanted = record ? 0 : 1;
    if (positional.size() < wanted || positional.size() > wanted + 1)
        throw UsageError("indique um CAMINHO ou --record N, e no máximo uma BIBLIOTECA");
    const std::string library = positional.size() > wanted ? positional.back() : defaultLibrary();
    Snapshot snapshot(library);
    int r = 0;
    if (record) {
        r = *record;
        // The lower limit was checked while parsing; the upper one is known only once the library
        // has been read.
        if (r > snapshot.recordCount())
            throw SafetyError("Não há registro " + std::to_string(r) + " em " + inQuotes(library) + " (há " +
                              std::to_string(snapshot.recordCount()) + ").");
    } else {
        r = nodeAtPath(snapshot.tree(), positional.front(), io)->data.Registro;
    }
    const ShortRecord& rec = snapshot.records()[std::size_t(r) - 1];
    // A description of exactly "-" marks a category. A path leads only to snippets, so this is
    // chiefly for --record, where the user may give any number.
    if (const auto* d = std::get_if<std::string>(&rec.descricao); d && *d == "-")
        throw SafetyError("O registro " + std::to_string(r) + " é uma categoria, não um snippet.");
    // Taken as a string of its own before the release, so the conversion and the output below no
    // longer need the snapshot.
    std::string text = snapshot.longField(r, notes);
    snapshot.release();
    if (lf) {
        std::string converted;
        converted.reserve(text.size());
        // Drops a carriage return only when a line feed follows it: "a\r\nb\rc" becomes "a\nb\rc".
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) converted += text[i];
        text.swap(converted);
    }
    // No line break is added at the end, so output sent to a file holds just the bytes of the
    // text.
    std::fwrite(text.data(), 1, text.size(), io.out);
    return 0;
}

}  // namespace

// With orLauncher the launcher's path is returned even if no file is there; backups asks for this
// because it needs only the path.
std::string defaultLibrary(bool orLauncher) {
    std::error_code ec;
    // symlink_status does not follow links, so a broken banco.db link still counts as present. The
    // command then fails on that file instead of quietly turning to another library.
    if (fs::exists(fs::symlink_status("banco.db", ec))) return "banco.db";
    const std::string launcher = launcherLibrary();
    if (orLauncher || fs::exists(fs::symlink_status(launcher, ec))) return launcher;
    throw SafetyError("Nenhuma biblioteca: não há \"banco.db\" na pasta atual nem em " +
                      inQuotes(fs::path(launcher).parent_path().string()) + ". Indique o arquivo da biblioteca.");
}

// Returns -1 when the first argument is not one of these commands, with nothing written, so the
// caller can treat the arguments in its own way. Otherwise the result is the exit code.
int runCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    static const char* const commands[] = {"backup", "backups", "restore", "check", "find", "show", "list"};
    const std::string command = argc >= 2 ? argv[1] : "";
    if (std::none_of(std::begin(commands), std::end(commands), [&](const char* c) { return command == c; }))
        return -1;
    // Valid only after the test above: with fewer than two arguments the command is empty, matches
    // nothing, and argv + 2 is never formed.
    const std::vector<std::string> args(argv + 2, argv + argc);
    const Io io{out, err};
    auto optionalLibrary = [&](std::size_t at, bool orLauncher = false) {
        return args.size() > at ? args[at] : defaultLibrary(orLauncher);
    };
    // Called before optionalLibrary in each branch, so a wrong number of arguments is reported
    // before a library is looked for.
    auto arity = [&](std::size_t least, std::size_t most, const char* usage) {
        if (args.size() < least || args.size() > most) throw UsageError(std::string("uso: korvana-db ") + usage);
    };
    try {
        if (command == "backup") {
            arity(2, 2, "backup BIBLIOTECA ARQUIVO");
            return backupCommand(io, args[0], args[1]);
        }
        if (command == "backups") {
            arity(0, 1, "backups [BIBLIOTECA]");
            return backupsCommand(io, optionalLibrary(0, true));
        }
        if (command == "restore") {
            arity(2, 2, "restore CÓPIA BIBLIOTECA");
            return restoreCommand(io, args[0], args[1]);
        }
        if (command == "check") {
            arity(0, 1, "check [BIBLIOTECA]");
            return checkCommand(io, optionalLibrary(0));
        }
        if (command == "find") {
            arity(1, 2, "find TERMO [BIBLIOTECA]");
            return findCommand(io, args[0], optionalLibrary(1));
        }
        if (command == "list") {
            arity(0, 1, "list [BIBLIOTECA]");
            return listCommand(io, optionalLibrary(0));
        }
        // Only show is left here, and it counts its own arguments because of its options. A name
        // added to commands without a branch above would end up running show.
        return showCommand(io, args);
    } catch (const UsageError& e) {
        // This handler has to stand before the one for std::exception, which would also catch a
        // UsageError and return 1.
        std::fprintf(err, "korvana-db: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(err, "korvana-db: %s\n", e.what());
        return 1;
    }
}

}  // namespace korvana::safety
