/*
 * Replaces a library file with a backup copy so that a failure on the way leaves the library under
 * its own name. The copy is verified first, then the present library is checked for other users
 * and locked, and only then is a new file written beside it. The old file gets its second name
 * before the rename, and the lock lives until restoreLibrary returns, so it covers the whole
 * exchange. Errors travel as SafetyError, and those after the new file is written also remove it.
 */
#include "safety/Restore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "safety/Backup.h"
#include "safety/Db.h"

namespace korvana::safety {

namespace fs = std::filesystem;

namespace {

void requireSoundCopy(const std::string& copy) {
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec)) throw SafetyError("A cópia " + inQuotes(copy) + " não existe.");
    Db db;
    db.open(copy, SQLITE_OPEN_READONLY, "a cópia " + inQuotes(copy));
    // One read transaction, so the layout and the integrity check see the same state of the copy;
    // closing the connection ends it.
    db.exec("BEGIN");
    requireLibraryLayout(db, copy);
    Stmt check(db, "PRAGMA integrity_check");
    std::string problems;
    // A whole database answers with the single row "ok"; otherwise each row describes a problem,
    // and they are gathered into one message.
    while (check.step())
        if (check.text(0) != "ok") problems += "\n" + check.text(0);
    if (!problems.empty())
        throw SafetyError("A cópia " + inQuotes(copy) + " está danificada; nada foi restaurado." + problems);
}

// "banco-antes-de-restaurar-AAAA-MM-DD-HHMMSS.db" beside the library.
fs::path keptName(const fs::path& library, int attempt) {
    // The clock is read anew on each attempt. Attempt 0 adds no number and attempt 1 adds "-2", so
    // the numbers count names tried for the same second.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &tm);
    std::string name = library.stem().string() + "-antes-de-restaurar-" + stamp;
    if (attempt > 0) name += "-" + std::to_string(attempt + 1);
    return library.parent_path() / (name + library.extension().string());
}

}  // namespace

// Looks through each process's open descriptors in /proc and compares device and inode, so a file
// opened through another name or link is found too. Processes whose descriptors cannot be listed
// are skipped: an empty result means none was seen, not that none exists.
std::vector<int> processesHolding(const fs::path& file) {
    std::vector<int> pids;
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0) return pids;
    const int self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only names made wholly of digits are processes; the others in /proc are passed over, as
        // is this process itself.
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st {};
            if (::stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino) {
                pids.push_back(int(pid));
                // One descriptor is enough; a process is listed once however often it has the file
                // open.
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return pids;
}

RestoreResult restoreLibrary(const std::string& copy, const std::string& libraryText) {
    const fs::path library = fs::absolute(libraryText);
    std::error_code ec;
    // Compares the files themselves, not their names, so a link to the library is caught. When the
    // library does not exist yet this is false and the restore goes on.
    if (fs::equivalent(copy, library, ec))
        throw SafetyError("A cópia e a biblioteca são o mesmo arquivo; nada foi restaurado.");
    requireSoundCopy(copy);

    RestoreResult result;
    // The link itself is examined, not its target: a symbolic link at the library's name is
    // refused, since the rename would replace the link and leave its target untouched.
    const bool exists = fs::exists(fs::symlink_status(library, ec));
    if (exists && !fs::is_regular_file(fs::symlink_status(library, ec)))
        throw SafetyError(inQuotes(library.string()) + " não é um arquivo comum; nada foi restaurado.");
    Db lock;
    struct stat old {};
    if (exists) {
        if (const std::vector<int> pids = processesHolding(library); !pids.empty()) {
            std::string list;
            for (int pid : pids) list += (list.empty() ? "" : ", ") + std::to_string(pid);
            throw SafetyError("A biblioteca " + inQuotes(library.string()) +
                              " está aberta em outro programa (processo " + list +
                              "), talvez o Korvana. Feche-o e tente de novo; nada foi restaurado.");
        }
        ::stat(library.c_str(), &old);
        // The library's own lock, held until the copy is in its place: no
        // program can start writing to it meanwhile.
        lock.open(library.string(), SQLITE_OPEN_READWRITE, "a biblioteca " + inQuotes(library.string()));
        // Replaces the two seconds set by open(): a library in use is refused at once.
        sqlite3_busy_timeout(lock.get(), 0);
        if (sqlite3_exec(lock.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            lock.fail("A biblioteca " + inQuotes(library.string()) +
                      " está bloqueada por outro programa. Feche-o e tente de novo; nada foi restaurado.");
        // SQLite finds these files by the library's name, so one left here would be taken as
        // belonging to the restored file and could damage it.
        for (const char* side : {"-journal", "-wal"})
            if (fs::exists(library.string() + side, ec))
                throw SafetyError("Há um arquivo " + inQuotes(library.string() + side) +
                                  " de uma gravação inacabada ao lado da biblioteca. Abra-a uma vez no Korvana "
                                  "e tente de novo; nada foi restaurado.");
    }

    // The copy, complete and on disk, under a name of its own beside the library.
    const std::string incoming = (library.parent_path() / ("." + library.filename().string() + ".restaurando")).string();
    // Clears what an interrupted restore may have left. The name is in the library's own folder so
    // that the final rename stays within one file system.
    fs::remove(incoming, ec);
    result.records = copyLibrary(copy, incoming);
    bool movedAway = false;
    try {
        if (exists) {
            ::chmod(incoming.c_str(), old.st_mode & 07777);
            // The old file keeps its place until the new one takes it: a hard
            // link gives it its dated name first, so the library's name never
            // stands empty (where the file system has no links, it moves there).
            for (int attempt = 0;; ++attempt) {
                result.kept = keptName(library, attempt);
                const int error = keepUnderName(library.string(), result.kept.string(), movedAway);
                if (error == 0) break;
                // A name already taken leads to the next one, up to 51 names (attempts 0 to 50);
                // any other error ends the restore.
                if (error == EEXIST && attempt < 50) continue;
                throw SafetyError("Não foi possível guardar a biblioteca atual como " + inQuotes(result.kept.string()) +
                                  "; nada foi restaurado.\n" + std::strerror(error));
            }
        }
        if (std::rename(incoming.c_str(), library.c_str()) != 0) {
            // Saved first, because the undoing below may overwrite errno. A library that was moved
            // goes back to its name; one that was only linked never left it, so just the extra
            // name is removed.
            const int error = errno;
            if (movedAway) ::rename(result.kept.c_str(), library.c_str());
            else if (!result.kept.empty()) ::unlink(result.kept.c_str());
            throw SafetyError("Não foi possível pôr a cópia no lugar de " + inQuotes(library.string()) +
                              "; nada foi restaurado.\n" + std::strerror(error));
        }
    } catch (...) {
        ::unlink(incoming.c_str());
        throw;
    }
    // Puts the renames themselves on disk. The library is already in place, so a failure here is
    // not reported.
    if (const int dir = ::open(library.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return result;
}

}  // namespace korvana::safety
