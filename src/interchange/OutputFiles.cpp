#include "interchange/OutputFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool removeTreeAt(int folderFd, const std::string& name) {
    if (::unlinkat(folderFd, name.c_str(), 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) return errno == ENOENT;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool all = true;
    while (const dirent* e = ::readdir(d)) {
        const std::string child = e->d_name;
        if (child == "." || child == "..") continue;
        all = removeTreeAt(::dirfd(d), child) && all;
    }
    ::closedir(d);
    return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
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
