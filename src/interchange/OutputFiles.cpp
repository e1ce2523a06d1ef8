#include "interchange/OutputFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "interchange/InterchangeError.h"

namespace korvana::interchange {

namespace fs = std::filesystem;

namespace {
std::string systemMessage(int err) { return std::strerror(err); }
}  // namespace

TemporaryLock::TemporaryLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
}

TemporaryLock::~TemporaryLock() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr std::string_view kJournal = "-journal";

using files::temporaryOwner;

bool deadRun(int folderFd, const std::string& entry, pid_t pid) {
    if (pid == ::getpid()) return false;
    if (::kill(pid, 0) == 0 || errno != ESRCH) return false;
    // A process of that number is gone; the lock tells whether anyone (in
    // another namespace, say) still works on it.
    // A journal goes with its file: the file's lock tells, or its absence.
    std::string locked = entry;
    if (locked.ends_with(kJournal)) {
        locked.resize(locked.size() - kJournal.size());
        struct stat st;
        if (::fstatat(folderFd, locked.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    }
    const int fd = ::openat(folderFd, locked.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP;  // a link is never ours to keep
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

namespace {

// The first entry of the open folder that is itself a folder, not in
// `skip`, after removing every other kind of entry met before it; empty
// when none is left. `all` turns false when something cannot be removed.
std::string removeFilesUntilFolder(int fd, const std::vector<std::string>& skip, bool& all) {
    const int own = ::dup(fd);
    if (own < 0) {
        all = false;
        return {};
    }
    DIR* d = ::fdopendir(own);
    if (!d) {
        ::close(own);
        all = false;
        return {};
    }
    ::rewinddir(d);  // the duplicate shares the offset of an earlier listing
    std::string folder;
    while (const dirent* e = ::readdir(d)) {
        const std::string child = e->d_name;
        if (child == "." || child == "..") continue;
        if (std::find(skip.begin(), skip.end(), child) != skip.end()) continue;
        if (::unlinkat(fd, child.c_str(), 0) == 0) continue;
        if (errno == EISDIR || errno == EPERM) {
            folder = child;
            break;
        }
        if (errno != ENOENT) all = false;
    }
    ::closedir(d);
    return folder;
}

}  // namespace

bool removeTreeAt(int folderFd, const std::string& name) {
    if (::unlinkat(folderFd, name.c_str(), 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) return errno == ENOENT;
    // Down and up the folders one at a time, holding one of them open: a
    // tree nested a million deep costs neither the stack nor descriptors.
    // The way up is "..", checked against the folder that was come from.
    struct Level {
        std::string name;  // in the folder above
        dev_t dev;
        ino_t ino;
        std::vector<std::string> skip;  // entries that stayed
    };
    std::vector<Level> levels;
    auto enter = [&](int from, const std::string& child) {
        const int fd = ::openat(from, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd < 0) return -1;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return -1;
        }
        levels.push_back({child, st.st_dev, st.st_ino, {}});
        return fd;
    };
    int fd = enter(folderFd, name);
    if (fd < 0) return false;
    bool all = true;
    for (;;) {
        const std::string child = removeFilesUntilFolder(fd, levels.back().skip, all);
        if (!child.empty()) {
            const int next = enter(fd, child);
            if (next < 0) {
                all = false;
                levels.back().skip.push_back(child);
                continue;
            }
            ::close(fd);
            fd = next;
            continue;
        }
        // This folder holds nothing more that can go: it goes itself.
        if (levels.size() == 1) {
            ::close(fd);
            return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
        }
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        struct stat st;
        const Level& above = levels[levels.size() - 2];
        if (up < 0 || ::fstat(up, &st) != 0 || st.st_dev != above.dev || st.st_ino != above.ino) {
            if (up >= 0) ::close(up);
            return false;  // moved away meanwhile: not followed further
        }
        const std::string gone = levels.back().name;
        levels.pop_back();
        if (::unlinkat(up, gone.c_str(), AT_REMOVEDIR) != 0) {
            all = false;
            levels.back().skip.push_back(gone);
        }
        fd = up;
    }
}

void removeDeadTemporariesAt(int folderFd, std::string_view name) {
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = pid_t(temporaryOwner(e->d_name, name));
        if (pid > 0 && deadRun(folderFd, e->d_name, pid)) dead.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& entry : dead) removeTreeAt(folderFd, entry);
}

void removeDeadTemporaries(const std::string& folder, std::string_view name) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    removeDeadTemporariesAt(fd, name);
    ::close(fd);
}

std::string aboutTarget(std::string message, const std::string& temporary, const std::string& target) {
    for (std::size_t at = 0; !temporary.empty() && (at = message.find(temporary, at)) != std::string::npos;) {
        message.replace(at, temporary.size(), target);
        at += target.size();
    }
    return message;
}

void publishFile(const std::string& from, const std::string& to) {
    // Never a plain rename, which would silently replace what is at `to`.
    if (const int err = files::renameNoReplace(from, to); err != 0) {
        if (err == EEXIST) throw InterchangeError("O arquivo " + inQuotes(to) + " já existe; nada foi gravado.");
        throw InterchangeError("Não foi possível criar " + inQuotes(to) + " (" + systemMessage(err) + ").");
    }
    syncFolderOf(to);
}

void keepCopy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return;
    const int err = errno;
    if (err == EEXIST) throw InterchangeError("O arquivo " + inQuotes(to) + " já existe.");
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EXDEV)
        throw InterchangeError("Não foi possível criar " + inQuotes(to) + " (" + systemMessage(err) + ").");
    const std::string temporary = temporaryBeside(to);
    std::error_code ec;
    if (!fs::copy_file(from, temporary, fs::copy_options::none, ec)) {
        fs::remove(temporary, ec);
        throw InterchangeError("Não foi possível copiar " + inQuotes(from) + " para " + inQuotes(to) + " (" +
                               ec.message() + ").");
    }
    files::syncFile(temporary);
    try {
        publishFile(temporary, to);
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
}

}  // namespace korvana::interchange
