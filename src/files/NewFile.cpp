/*
 * Puts finished files under their final names without replacing what is already there, and makes
 * and recognises the hidden names used until then. Naming goes from the strongest primitive to the
 * weakest: a no-replace rename or a hard link first, then reserveAndRename when the error shows
 * that the file system offers neither. Most steps hand the error number back as their result, so
 * cleanup calls cannot overwrite it. One process-wide switch makes the first two primitives
 * refuse, which sends callers down the fallback paths.
 */
#include "files/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>

#include "text/Text.h"

namespace korvana::files {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> withoutLinks{false};

int renameat2NoReplace(int fromFd, const char* from, int toFd, const char* to) {
    if (withoutLinks) return EINVAL;
    return ::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int hardLink(const std::string& from, const std::string& to) {
    if (withoutLinks) return EPERM;
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// How a file system without hard links answers link().
bool noLinks(int error) {
    // EMLINK and EXDEV count too: links may exist there, but this one cannot be made, so callers
    // go on to the rename.
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK || error == EXDEV;
}

// Takes the name `to` by creating it exclusively, then renames `from` over
// it; the name was ours from the create on.
int reserveAndRename(const std::string& from, const std::string& to) {
    // O_EXCL fails with EEXIST for anything at the name, even a dangling link.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    struct stat reserved {};
    // Device and inode identify the placeholder, so a failed rename removes it only while the name
    // still leads to that same file.
    const bool known = ::fstat(fd, &reserved) == 0;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    // Saved before lstat and unlink can change errno.
    const int error = errno;
    struct stat now {};
    if (known && ::lstat(to.c_str(), &now) == 0 && now.st_ino == reserved.st_ino && now.st_dev == reserved.st_dev)
        ::unlink(to.c_str());
    return error;
}

int syncPath(const std::string& path, int flags) {
    // O_DIRECTORY in flags makes a path that is no folder fail here with ENOTDIR.
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}
}  // namespace

std::string temporaryName(std::string_view name) {
    static std::atomic<int> counter{0};
    const std::string tail = concat({".", std::to_string(::getpid()), "-", std::to_string(++counter), ".parcial"});
    // With process 4321 and counter 7 the tail is ".4321-7.parcial", 15 bytes, so at most 247 - 1
    // - 15 = 231 bytes of the name stay. The loop then steps back over UTF-8 continuation bytes.
    std::size_t keep = std::min(name.size(), kMaxTemporaryBytes - 1 - tail.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return concat({".", name.substr(0, keep), tail});
}

// A shortened stem is accepted only in an entry of at least 243 bytes, since backing up to a
// character boundary costs valid UTF-8 at most three of the 247.
long temporaryOwner(std::string_view entry, std::string_view name) {
    constexpr std::string_view kJournal = "-journal";
    if (entry.ends_with(kJournal)) entry.remove_suffix(kJournal.size());
    constexpr std::string_view kEnd = ".parcial";
    if (entry.size() < 2 + kEnd.size() || entry[0] != '.' || !entry.ends_with(kEnd)) return 0;
    std::string_view rest = entry.substr(1, entry.size() - 1 - kEnd.size());  // name.pid-n
    // The last dot is the separator, because the name may hold dots: "a.txt.4321-7" gives "a.txt"
    // and "4321-7".
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return 0;
    const std::string_view stem = rest.substr(0, dot), id = rest.substr(dot + 1);
    const std::size_t dash = id.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == id.size()) return 0;
    for (char c : id)
        if (c != '-' && (c < '0' || c > '9')) return 0;
    // The name itself, or its start where it was cut to fit.
    if (!(stem == name || (entry.size() >= kMaxTemporaryBytes - 4 && name.starts_with(stem)))) return 0;
    long pid = 0;
    for (char c : id.substr(0, dash)) {
        pid = pid * 10 + (c - '0');
        // Tested after each digit, so the number stops growing soon after 2^30 however long the
        // digit run.
        if (pid > 1L << 30) return 0;
    }
    return pid;
}

std::string temporaryBeside(const std::string& target) {
    const fs::path p(target);
    // Process numbers come round again: what a dead process left under our
    // number is never ours to take, nor to remove while we live.
    std::string temporary;
    for (int tries = 0; tries < 1000; ++tries) {
        temporary = (p.parent_path() / temporaryName(p.filename().string())).string();
        if (!existsAtAll(temporary)) break;
    }
    return temporary;
}

int createPartial(const std::string& folder, std::string_view forName, std::string& path) {
    std::string pattern =
        (fs::path(folder) / concat({".", forName, kPartialMark, std::to_string(::getpid()), "-XXXXXX"})).string();
    // mkostemp writes the chosen letters into pattern itself, so path is assigned only afterwards
    // and stays untouched on failure.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::flock(fd, LOCK_EX | LOCK_NB);
    path = pattern;
    return fd;
}

int writeAll(int fd, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing becomes EIO; otherwise the loop could spin forever.
        if (n <= 0) return n < 0 ? errno : EIO;
        at += std::size_t(n);
    }
    return 0;
}

bool existsAtAll(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

int syncFile(const std::string& path) { return syncPath(path, 0); }

int syncFolder(const std::string& folder) { return syncPath(folder.empty() ? "." : folder, O_DIRECTORY); }

int syncFolderOf(const std::string& path) { return syncFolder(fs::path(path).parent_path().string()); }

int renameNoReplace(const std::string& from, const std::string& to) {
    const int error = renameat2NoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
    // Other errors, EEXIST above all, are final answers and must not reach the fallbacks.
    if (error == 0 || (error != EINVAL && error != ENOSYS && error != ENOTSUP)) return error;
    // No renameat2 flags: a hard link refuses an existing name too.
    if (const int linked = hardLink(from, to); linked == 0) {
        ::unlink(from.c_str());
        return 0;
    } else if (!noLinks(linked)) {
        return linked;
    }
    return reserveAndRename(from, to);
}

int keepUnderName(const std::string& from, const std::string& to, bool& moved) {
    moved = false;
    // The link comes first because a rename would take away the old name.
    const int linked = hardLink(from, to);
    if (linked == 0 || !noLinks(linked)) return linked;
    const int error = reserveAndRename(from, to);
    moved = error == 0;
    return error;
}

bool moveWithoutReplacing(int fromFd, int toFd, const std::string& name) {
    const int error = renameat2NoReplace(fromFd, name.c_str(), toFd, name.c_str());
    if (error == 0) return true;
    // The simulated refusal returns its number without setting errno, which callers read.
    errno = error;
    if (error != EINVAL && error != ENOSYS) return false;
    // A file system without that flag: check, then move.
    struct stat st;
    // Folders cannot be hard-linked, so renameNoReplace's link step has no place here.
    if (::fstatat(toFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFd, name.c_str(), toFd, name.c_str()) == 0;
}

void simulateFileSystemWithoutLinks(bool on) { withoutLinks = on; }

}  // namespace korvana::files
