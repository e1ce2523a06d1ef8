/*
 * Implements the korvana-db commands that copy a library to a chosen file, list its automatic
 * copies and put a copy back, and supplies the short notice about the newest copy that other code
 * can print. The table at the end maps command names to handlers, which print through the Terminal
 * and return 0; failures leave them as exceptions. Copying and restoring are delegated to
 * copyLibrary and restoreLibrary, so what happens here is mostly locating, reading and wording.
 * Listing and notice share one path: copiesFolder works out the library's folder, readCopies
 * checks and lists it, and lastFailure adds the last failed automatic copy.
 */
#include "backup/BackupCommands.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/Restore.h"
#include "settings/LauncherLibrary.h"
#include "store/LibraryReader.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::backup {

namespace {

namespace fs = std::filesystem;

using cli::Invocation;
using cli::Terminal;
using cli::UsageError;

// Below 1 MiB the size is rounded up to whole KB, so a 1-byte file shows "1 KB" and only an empty
// one "0 KB". From there it has one decimal, and the point becomes the comma Portuguese uses:
// 1572864 bytes give "1.5 MB", then "1,5 MB".
std::string sizeText(std::uintmax_t bytes) {
    char buf[32];
    if (bytes < 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%ju KB", (bytes + 1023) / 1024);
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Subtracts calendar dates, not hours: a copy dated 28 February 2023 seen on 2 March 2023 is 2
// days old, whatever the time of day.
std::string ageText(Date copy, Date now) {
    const long days = (now - copy).count();
    // Named by the clock when it was made: a later date means the clock has
    // since been set back (or was ahead then), never that it is today's.
    if (days < 0) return "com data futura: o relógio do computador estava adiantado ao fazê-la, ou foi atrasado depois";
    if (days == 0) return "feita hoje";
    if (days == 1) return "feita ontem";
    return "feita há " + std::to_string(days) + " dias";
}

// The first line of the failure record, and the rest, in one sentence.
std::string failureText(const std::string& record) {
    // Without a line break, nl is npos: substr(0, npos) then takes the whole record as the date
    // and the message stays empty.
    const std::size_t nl = record.find('\n');
    std::string when = record.substr(0, nl), what = nl == std::string::npos ? "" : record.substr(nl + 1);
    while (!what.empty() && what.back() == '\n') what.pop_back();
    return "A última cópia automática falhou (" + when + "): " + asOneLine(what);
}

// Only computes the path; nothing is created, so the folder may not exist yet. Empty when there is
// no backup root, which callers must check before dereferencing.
std::optional<fs::path> copiesFolder(const std::string& library) {
    const auto root = backupRoot();
    if (!root) return std::nullopt;
    return *root / backupFolderName(library);
}

// The dated copies in `folder`; none when it does not exist. A folder that
// cannot be read is an error, not an empty one.
std::vector<CopyInfo> readCopies(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    // Tested before ec, because a missing path may set ec too, and a library that has no copies
    // yet must not be reported as an error.
    if (status.type() == fs::file_type::not_found) return {};
    if (!ec && !fs::is_directory(status)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) {
        // Opened only for the error it may leave in ec: a folder can exist and still refuse to be
        // listed, for example without read permission.
        const fs::directory_iterator opened(folder, ec);  // whether it can be read
    }
    if (ec)
        throw BackupError("Não foi possível ler a pasta das cópias automáticas " + inQuotes(folder.string()) + ".\n" +
                          ec.message());
    return listCopies(folder);
}

// A file name as a shell reads it back, whatever it holds.
std::string shellQuoted(const std::string& path) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int backupCommand(const Terminal& io, const std::string& library, const std::string& file) {
    // The replace argument keeps its default of false, so an existing file is refused, not
    // overwritten.
    const int records = copyLibrary(library, file);
    io.line("Cópia de " + inQuotes(library) + " gravada em " + inQuotes(file) + ": " + std::to_string(records) +
            " registros.");
    return 0;
}

int backupsCommand(const Terminal& io, const std::string& library) {
    const auto folder = copiesFolder(library);
    if (!folder) throw BackupError("Não há pasta de cópias: nem XDG_DATA_HOME nem HOME estão definidos.");
    const std::vector<CopyInfo> copies = readCopies(*folder);
    const std::string who = inQuotes(libraryIdentity(library).string());
    if (copies.empty()) {
        io.line("Nenhuma cópia automática de " + who + " em " + inQuotes(folder->string()) + ".");
        // The library may have been known by another path: show whose copies there are.
        std::error_code ec;
        std::vector<std::string> others;
        // With ec, a root folder that does not exist yet gives an empty loop instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(folder->parent_path(), ec)) {
            if (entry.path() == *folder || listCopies(entry.path()).empty()) continue;
            std::FILE* f = std::fopen((entry.path() / "biblioteca.txt").c_str(), "rb");
            char buf[4096] = {0};
            // Reads at most 4095 bytes; a file that cannot be opened counts as 0 bytes, and its
            // folder is then listed with "?" in place of the library's path.
            std::size_t n = f ? std::fread(buf, 1, sizeof buf - 1, f) : 0;
            if (f) std::fclose(f);
            std::string path(buf, n);
            while (!path.empty() && path.back() == '\n') path.pop_back();
            others.push_back("  " + (path.empty() ? "?" : path) + ": " + entry.path().string());
        }
        if (!others.empty()) {
            io.line("Há cópias de outras bibliotecas:");
            for (const std::string& o : others) io.line(o);
        }
    } else {
        io.line("Cópias automáticas de " + who + " (a mais nova por último):");
        // Taken once, so that every age in the list is measured from the same day even if midnight
        // passes while copies are being counted.
        const Date now = today();
        for (const CopyInfo& c : copies) {
            std::string count;
            // Each copy is opened to count its records, which also shows whether it can be read.
            // The try sits inside the loop so that one damaged copy is marked "ilegível" and the
            // rest are still listed.
            try {
                store::LibraryReader copy(c.file.string(), "a cópia " + inQuotes(c.file.string()), raiseBackupError);
                count = std::to_string(copy.countRecords()) + " registros";
            } catch (const std::exception&) {
                count = "ilegível";
            }
            io.line(dateText(c.date) + "  " + ageText(c.date, now) + "  " + count + "  " + sizeText(c.size) + "  " +
                    c.file.string());
        }
    }
    // Printed whether or not copies were found, since a failed automatic copy may be the reason
    // there are none.
    if (const auto failure = lastFailure(*folder)) io.line(failureText(*failure));
    return 0;
}

int restoreCommand(const Terminal& io, const std::string& copy, const std::string& library) {
    const RestoreResult r = restoreLibrary(copy, library);
    io.line("Biblioteca " + inQuotes(library) + " restaurada a partir de " + inQuotes(copy) + ": " +
            std::to_string(r.records) + " registros.");
    // The damage text is a predicate that completes this sentence, in the style of headerDamage's
    // "estava vazia (0 bytes)"; new wordings must fit after "A biblioteca substituída".
    if (!r.damage.empty()) io.line("A biblioteca substituída " + r.damage + ".");
    if (!r.kept.empty()) io.line("A biblioteca substituída foi guardada como " + inQuotes(r.kept.string()) + ".");
    for (const auto& [from, to] : r.moved)
        io.line("O arquivo " + inQuotes(from.string()) + ", que sobrou de uma gravação antiga, foi guardado como " +
                inQuotes(to.string()) + ".");
    return 0;
}

}  // namespace

// Having no backup root, or no copies, is an answer and returns true; only an exception inside the
// try gives false, after its message has been told.
bool tellNewestCopy(const std::string& library, bool offerRestore,
                    const std::function<void(const std::string&)>& tell) {
    const auto folder = copiesFolder(library);
    if (!folder) {
        tell("Sem pasta de cópias automáticas: nem XDG_DATA_HOME nem HOME estão definidos.");
        return true;
    }
    try {
        const std::vector<CopyInfo> copies = readCopies(*folder);
        if (copies.empty()) {
            tell("Nenhuma cópia automática desta biblioteca em " + inQuotes(folder->string()) + ".");
        } else {
            // listCopies returns the oldest first, so the last element is the newest; the empty
            // case was handled above, as back() needs an element.
            const CopyInfo& newest = copies.back();
            tell("Cópia automática mais recente: " + dateText(newest.date) + ", " + ageText(newest.date, today()) +
                 " (" + inQuotes(newest.file.string()) + ").");
            if (offerRestore)
                tell("Para pôr essa cópia no lugar da biblioteca, com o Korvana fechado: korvana-db restore " +
                     shellQuoted(newest.file.string()) + " " + shellQuoted(library));
        }
        if (const auto failure = lastFailure(*folder)) tell(failureText(*failure));
        return true;
    } catch (const std::exception& e) {
        // Messages such as the one from readCopies contain a line break, while tell receives one
        // line at a time.
        tell(asOneLine(e.what()));
        return false;
    }
}

std::vector<cli::Command> commands() {
    using cli::Dashes;
    // A command's library, or the one read when none is named.
    static const auto library = [](const Invocation& in, std::size_t at, bool orLauncher = false) {
        // The lambda is static so that the handlers below can use it without capturing it, and it
        // still exists when they run after commands() has returned. The position is checked first
        // because the library argument is optional for "backups".
        return in.arguments.size() > at ? in.arguments[at] : defaultLibrary(orLauncher);
    };
    // The handlers of backup and restore index arguments 0 and 1 without checking, so they depend
    // on the counts of 2 in their entries; backups accepts 0 or 1 and goes through the helper
    // above.
    return {
        {"backup",
         "BIBLIOTECA ARQUIVO",
         "copia a biblioteca, mesmo com o Korvana aberto, para o novo ARQUIVO",
         2,
         2,
         {},
         Dashes::Refused,
         "",
         [](const Invocation& in, const Terminal& t) { return backupCommand(t, in.arguments[0], in.arguments[1]); }},
        {"backups",
         "[BIBLIOTECA]",
         "lista as cópias automáticas da biblioteca",
         0,
         1,
         {},
         Dashes::Refused,
         defaultLibraryNote(),
         [](const Invocation& in, const Terminal& t) { return backupsCommand(t, library(in, 0, true)); }},
        {"restore",
         "CÓPIA BIBLIOTECA",
         "põe a CÓPIA no lugar da biblioteca (com o Korvana fechado); a biblioteca substituída fica ao lado",
         2,
         2,
         {},
         Dashes::Refused,
         "",
         [](const Invocation& in, const Terminal& t) { return restoreCommand(t, in.arguments[0], in.arguments[1]); }},
    };
}

}  // namespace korvana::backup
