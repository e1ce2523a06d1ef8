#include "backup/Restore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>

#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/LibraryFile.h"
#include "files/NewFile.h"
#include "store/LibraryReader.h"
#include "text/Text.h"

namespace korvana::backup {

namespace fs = std::filesystem;

namespace {

void requireSoundCopy(const std::string& copy) {
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec)) throw BackupError("A cópia " + inQuotes(copy) + " não existe.");
    store::LibraryReader db(copy, "a cópia " + inQuotes(copy), raiseBackupError);
    db.requireLibraryLayout();
    store::Query check(db.connection(), "PRAGMA integrity_check");
    std::string problems;
    while (check.step())
        if (check.text(0) != "ok") problems += concat({"\n", check.text(0)});
    if (!problems.empty())
        throw BackupError("A cópia " + inQuotes(copy) + " está danificada; nada foi restaurado." + problems);
}

// "banco-antes-de-restaurar-AAAA-MM-DD-HHMMSS.db" beside the library.
fs::path keptName(const fs::path& library, int attempt) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &tm);
    std::string name = library.stem().string() + "-antes-de-restaurar-" + stamp;
    if (attempt > 0) name += concat({"-", std::to_string(attempt + 1)});
    return library.parent_path() / (name + library.extension().string());
}

bool sameFile(const fs::path& path, const struct stat& file) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// The copy gets the replaced file's owner, group and mode: after a restore
// run as root, the user's own saves still work.
void keepOwnerAndMode(const std::string& incoming, const struct stat& old) {
    const int fd = ::open(incoming.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw BackupError("Não foi possível abrir " + inQuotes(incoming) + "; nada foi restaurado.\n" +
                          std::strerror(errno));
    int rc = 0;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        rc = ::fchown(fd, old.st_uid, old.st_gid);
        if (rc != 0 && ::geteuid() != 0) {
            // Not root: the file becomes this user's, as any file they
            // write; it keeps the group when that is one of theirs.
            if (::fchown(fd, uid_t(-1), old.st_gid) != 0) errno = 0;
            rc = 0;
        }
    }
    if (rc == 0) rc = ::fchmod(fd, old.st_mode & 07777);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        throw BackupError("Não foi possível dar à cópia o dono e as permissões da biblioteca; nada foi restaurado.\n" +
                          std::string(std::strerror(error)));
}

// The journals beside the library, each one SQLite would ignore ("-journal",
// "-wal", "-shm"); refuses one that SQLite would play back into the new file.
std::vector<std::string> leftoversBeside(const fs::path& library, off_t librarySize) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const fs::path side = library.string() + suffix;
        const fs::file_status s = fs::symlink_status(side, ec);
        if (!fs::exists(s)) continue;
        if (!fs::is_regular_file(s))
            throw BackupError(inQuotes(side.string()) + " não é um arquivo comum; nada foi restaurado.");
        const std::string suffixText = suffix;
        // SQLite deletes, unread, the journal and the log of an empty or missing library.
        if (suffixText == "-journal" && journalState(side, librarySize) == Leftover::Hot)
            throw BackupError("Há um arquivo " + inQuotes(side.string()) +
                              " com uma gravação inacabada ao lado da biblioteca: um programa parou no meio de "
                              "uma gravação (uma queda ou um encerramento forçado). Abra a biblioteca uma vez no "
                              "Korvana, que desfaz essa gravação, e tente de novo; nada foi restaurado.");
        if (suffixText == "-wal" && librarySize > 0 && walState(side) == Leftover::Hot)
            throw BackupError("Há um arquivo " + inQuotes(side.string()) +
                              " ao lado da biblioteca com gravações que ainda não passaram para ela. Abra a "
                              "biblioteca uma vez no Korvana, que as passa para o arquivo, e tente de novo; nada "
                              "foi restaurado.");
        found.push_back(suffix);
    }
    return found;
}

}  // namespace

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
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return pids;
}

RestoreResult restoreLibrary(const std::string& copy, const std::string& libraryText, const RestoreObserver& observe) {
    const fs::path library = fs::absolute(libraryText);
    const std::string shown = inQuotes(library.string());
    std::error_code ec;
    if (fs::equivalent(copy, library, ec))
        throw BackupError("A cópia e a biblioteca são o mesmo arquivo; nada foi restaurado.");
    requireSoundCopy(copy);

    RestoreResult result;
    const fs::file_status status = fs::symlink_status(library, ec);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status))
        throw BackupError(shown + " não é um arquivo comum; nada foi restaurado.");
    // The copy first, complete and on disk, under a name of its own beside
    // the library (it never reads the library).
    const std::string incoming =
        (library.parent_path() / concat({".", library.filename().string(), ".restaurando"})).string();
    fs::remove(incoming, ec);
    result.records = copyLibrary(copy, incoming);
    // The library's own lock, taken once the copy is ready and held until
    // the copy is in its place: a program that opens the file after the
    // search below cannot read it, nor start writing to it, before it has
    // been replaced, and the search comes just before the rename.
    std::optional<LibraryLock> lock;
    off_t size = 0;
    std::vector<fs::path> linked;  // the kept names made so far
    // Where the file system has no hard links (exFAT, vfat) a file is moved
    // to its kept name instead: undone by moving it back.
    std::vector<std::pair<fs::path, fs::path>> movedAside;
    bool libraryMoved = false;
    auto undoLinks = [&] {
        for (const fs::path& p : linked) ::unlink(p.c_str());
        linked.clear();
        for (const auto& [from, to] : movedAside) ::rename(to.c_str(), from.c_str());
        movedAside.clear();
        libraryMoved = false;
    };
    // Gives `from` the kept name `to`; 0 or the error number.
    auto keep = [&](const fs::path& from, const fs::path& to) {
        bool moved = false;
        const int error = keepUnderName(from.string(), to.string(), moved);
        if (error == 0) {
            if (moved)
                movedAside.emplace_back(from, to);
            else
                linked.push_back(to);
        }
        return std::pair{error, moved};
    };
    // The leftovers back at their names, before their kept names go.
    auto putBack = [&] {
        for (const auto& [name, kept] : result.moved)
            // One that cannot go back keeps its kept name.
            if (::link(kept.c_str(), name.c_str()) != 0 && errno != EEXIST)
                linked.erase(std::remove(linked.begin(), linked.end(), kept), linked.end());
    };
    try {
        if (exists) {
            lock.emplace(library);
            if (!sameFile(library, lock->status()))
                throw BackupError("A biblioteca " + shown + " foi trocada por outro arquivo; nada foi restaurado.");
            size = lock->status().st_size;
            if (observe) observe(RestoreStage::Locked);
            if (const std::vector<int> pids = processesHolding(library); !pids.empty()) {
                std::string list;
                for (int pid : pids) list += (list.empty() ? "" : ", ") + std::to_string(pid);
                throw BackupError("A biblioteca " + shown + " está aberta em outro programa (processo " + list +
                                  "), talvez o Korvana. Feche-o e tente de novo; nada foi restaurado.");
            }
            result.damage = headerDamage(lock->fd(), size);
        } else if (fs::exists(fs::symlink_status(library, ec))) {
            throw BackupError("Um arquivo " + shown + " apareceu durante a restauração; nada foi restaurado.");
        }
        const std::vector<std::string> sides = leftoversBeside(library, size);

        if (exists) keepOwnerAndMode(incoming, lock->status());
        // The old files keep their places until the new one takes the
        // library's: hard links give them their dated names first, so the
        // library's name never stands empty.
        for (int attempt = 0;; ++attempt) {
            const fs::path kept = keptName(library, attempt);
            int error = 0;
            fs::path failed;
            if (exists) {
                const auto [e, moved] = keep(library, kept);
                if (e == 0)
                    libraryMoved = moved;
                else
                    error = e, failed = kept;
                if (!error && !sameFile(kept, lock->status())) {
                    undoLinks();
                    throw BackupError("A biblioteca " + shown + " foi trocada por outro arquivo; nada foi restaurado.");
                }
            }
            for (std::size_t i = 0; !error && i < sides.size(); ++i) {
                const fs::path to = kept.string() + sides[i];
                if (const int e = keep(library.string() + sides[i], to).first; e != 0) error = e, failed = to;
            }
            if (!error) {
                if (exists) result.kept = kept;
                for (const std::string& side : sides)
                    result.moved.emplace_back(library.string() + side, kept.string() + side);
                break;
            }
            undoLinks();
            if (error == EEXIST && attempt < 50) continue;
            throw BackupError("Não foi possível guardar a biblioteca atual como " + inQuotes(failed.string()) +
                              "; nada foi restaurado.\n" + std::strerror(error));
        }
        // A journal left beside the new file would be played into it; the
        // folder is synced before the rename, so a power cut never brings
        // it back beside the new file.
        for (const auto& [from, to] : result.moved)
            if (::unlink(from.c_str()) != 0 && errno != ENOENT) {
                const int error = errno;
                putBack();
                undoLinks();
                throw BackupError("Não foi possível tirar " + inQuotes(from.string()) +
                                  " de perto da biblioteca; nada foi restaurado.\n" + std::strerror(error));
            }
        // The dated link reaches the disk before the rename can: a power cut
        // in between never leaves the old library without a name.
        files::syncFolder(library.parent_path().string());
        if (observe) observe(RestoreStage::Replacing);
        if (exists && !sameFile(libraryMoved ? result.kept : library, lock->status())) {
            putBack();
            undoLinks();
            throw BackupError("A biblioteca " + shown + " foi trocada por outro arquivo; nada foi restaurado.");
        }
        if (std::rename(incoming.c_str(), library.c_str()) != 0) {
            const int error = errno;
            putBack();
            undoLinks();
            throw BackupError("Não foi possível pôr a cópia no lugar de " + shown + "; nada foi restaurado.\n" +
                              std::strerror(error));
        }
    } catch (...) {
        ::unlink(incoming.c_str());
        throw;
    }
    files::syncFolder(library.parent_path().string());
    return result;
}

}  // namespace korvana::backup
