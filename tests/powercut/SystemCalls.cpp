// The program's own file system calls, and SQLite's below its VFS, pass
// through here before the C library, so the simulated disk sees every change
// of a watched folder and every sync.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "powercut/DiskModel.h"

namespace {

using namespace korvana::testing::powercut;
using model::Where;

// Looks the name up in the libraries that come after this object in search order. A direct call to
// open or fsync from here would land in the wrappers below and recurse without end. Callers keep
// the result in a function-local static, so each of them pays for the lookup once.
template <class F>
F realCall(const char* name) {
    void* p = ::dlsym(RTLD_NEXT, name);
    if (!p) std::abort();
    return reinterpret_cast<F>(p);
}

// Asks about the name itself, not what it points to: a dangling symbolic link already occupies its
// entry in the folder, so it counts as existing.
bool exists(int dirfd, const char* path) {
    struct stat st {};
    return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A creation is an entry change: the event comes before the call.
struct Creation {
    // Set only when the call may add an entry to a folder the model follows; when empty, both the
    // event and done() are skipped.
    std::optional<Where> where;
    Creation(int dirfd, const char* path, bool creating) {
        // Opening a file that is already there with O_CREAT changes no entry, so it must not count
        // as an event. The check has to run before the real call, after which the name would exist
        // either way.
        if (creating && model::watching() && !exists(dirfd, path)) where = model::whereOf(dirfd, path);
        if (where) model::event(EventKind::Entry);
    }
    // A failed call has already used up its event number, but leaves no entry in the model. The
    // path is handed over again because the new file can be looked up only now.
    void done(bool ok, int dirfd, const char* path) const {
        if (where && ok) model::created(*where, dirfd, path);
    }
};

using OpenAt = int (*)(int, const char*, int, ...);

// Serves open, openat and creat, since openat with AT_FDCWD resolves a path just as open does.
// `which` is "64" or empty and only picks the C library function to call.
int openCall(const char* which, int dirfd, const char* path, int flags, mode_t mode) {
    static OpenAt realOpenat = realCall<OpenAt>("openat");
    static OpenAt realOpenat64 = realCall<OpenAt>("openat64");
    const Creation c(dirfd, path, (flags & O_CREAT) != 0);
    const int fd = (std::strcmp(which, "64") == 0 ? realOpenat64 : realOpenat)(dirfd, path, flags, mode);
    c.done(fd >= 0, dirfd, path);
    return fd;
}

// The variadic mode may be read only when the flags oblige the caller to pass one; reading an
// absent argument is undefined. O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is
// compared: otherwise a plain open of a folder would match.
mode_t modeArgument(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

// "r" and "r+" need an existing file and never create one; "w", "a" and their variants may.
bool creatingMode(const char* mode) { return mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a')); }

// fopen needs its own wrapper because the C library opens the file through an internal call that
// does not come back to the open defined below.
std::FILE* fopenCall(const char* which, const char* path, const char* mode) {
    using Fn = std::FILE* (*)(const char*, const char*);
    static Fn real = realCall<Fn>("fopen");
    static Fn real64 = realCall<Fn>("fopen64");
    const Creation c(AT_FDCWD, path, creatingMode(mode));
    std::FILE* f = (std::strcmp(which, "64") == 0 ? real64 : real)(path, mode);
    c.done(f != nullptr, AT_FDCWD, path);
    return f;
}

// mkstemp's name is known only after it: the folder is known before.
template <class F>
int temporaryCall(char* pattern, F&& real) {
    std::optional<Where> where = model::watching() ? model::whereOf(AT_FDCWD, pattern) : std::nullopt;
    if (where) model::event(EventKind::Entry);
    const int fd = real();
    // The real call has overwritten the X's in the caller's buffer, so "aXXXXXX" may now read
    // "aB3kZ9q". The place is worked out again to record the final name.
    if (where && fd >= 0) {
        where = model::whereOf(AT_FDCWD, pattern);
        if (where) model::created(*where, AT_FDCWD, pattern);
    }
    return fd;
}

int removeCall(int dirfd, const char* path, const std::function<int()>& real) {
    const std::optional<Where> where = model::watching() ? model::whereOf(dirfd, path) : std::nullopt;
    // Must be read before the call: once the name is gone, the path no longer leads to the inode.
    const int node = where ? model::nodeAt(dirfd, path) : 0;
    if (where) model::event(EventKind::Entry);
    const int rc = real();
    if (where && rc == 0) model::removed(*where, node);
    return rc;
}

int renameCall(int fromFd, const char* from, int toFd, const char* to, unsigned flags) {
    using Fn = int (*)(int, const char*, int, const char*, unsigned);
    static Fn real = realCall<Fn>("renameat2");
    std::optional<Where> a, b;
    int node = 0, replaced = 0;
    if (model::watching()) {
        a = model::whereOf(fromFd, from);
        b = model::whereOf(toFd, to);
        // Both nodes are read beforehand, because after the rename `to` leads to the moved file
        // and the one it displaced may have no name left.
        node = model::nodeAt(fromFd, from);
        replaced = model::nodeAt(toFd, to);
    }
    // One end in a watched folder is enough, so moves into and out of it are seen. The whole
    // rename is one event: no numbered cut falls between its two halves.
    if (a || b) model::event(EventKind::Entry);
    const int rc = real(fromFd, from, toFd, to, flags);
    if ((a || b) && rc == 0) model::moved(a, b, node, replaced, (flags & RENAME_EXCHANGE) != 0, toFd, to);
    return rc;
}

int linkCall(int fromFd, const char* from, int toFd, const char* to, int flags) {
    using Fn = int (*)(int, const char*, int, const char*, int);
    static Fn real = realCall<Fn>("linkat");
    // Only the target's folder gains an entry, so the source's place does not matter.
    std::optional<Where> b = model::watching() ? model::whereOf(toFd, to) : std::nullopt;
    const int node = b ? model::nodeAt(fromFd, from) : 0;
    if (b) model::event(EventKind::Entry);
    const int rc = real(fromFd, from, toFd, to, flags);
    if (b && rc == 0) {
        // With a node for the source, the new name joins content the model already knows; with 0
        // it is recorded like a newly created file.
        if (node)
            model::linked(*b, node);
        else
            model::created(*b, toFd, to);
    }
    return rc;
}

int syncCall(int fd, bool data) {
    using Fn = int (*)(int);
    static Fn realFsync = realCall<Fn>("fsync");
    static Fn realFdatasync = realCall<Fn>("fdatasync");
    bool fail = false;
    // The disk of this test is the model: a real sync of its files only costs time.
    if (model::syncDescriptor(fd, fail)) {
        // A true return from syncDescriptor means the model has handled the sync, and `fail` then
        // chooses between success and the simulated EIO. Other descriptors reach the real call.
        if (!fail) return 0;
        errno = EIO;
        return -1;
    }
    return data ? realFdatasync(fd) : realFsync(fd);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCall("", AT_FDCWD, path, flags, mode);
}
// Programs built with 64-bit file offsets may call the "64" names instead, so both sets have to be
// defined.
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCall("64", AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCall("", dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCall("64", dirfd, path, flags, mode);
}
int creat(const char* path, mode_t mode) { return openCall("", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) {
    return openCall("64", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

std::FILE* fopen(const char* path, const char* mode) { return fopenCall("", path, mode); }
std::FILE* fopen64(const char* path, const char* mode) { return fopenCall("64", path, mode); }

int mkstemp(char* pattern) {
    using Fn = int (*)(char*);
    static Fn real = realCall<Fn>("mkstemp");
    return temporaryCall(pattern, [&] { return real(pattern); });
}
int mkstemp64(char* pattern) {
    using Fn = int (*)(char*);
    static Fn real = realCall<Fn>("mkstemp64");
    return temporaryCall(pattern, [&] { return real(pattern); });
}
int mkostemp(char* pattern, int flags) {
    using Fn = int (*)(char*, int);
    static Fn real = realCall<Fn>("mkostemp");
    return temporaryCall(pattern, [&] { return real(pattern, flags); });
}
int mkostemp64(char* pattern, int flags) {
    using Fn = int (*)(char*, int);
    static Fn real = realCall<Fn>("mkostemp64");
    return temporaryCall(pattern, [&] { return real(pattern, flags); });
}

int mkdir(const char* path, mode_t mode) {
    using Fn = int (*)(const char*, mode_t);
    static Fn real = realCall<Fn>("mkdir");
    // If the folder already exists, no event is counted and the real call reports EEXIST.
    const Creation c(AT_FDCWD, path, true);
    const int rc = real(path, mode);
    c.done(rc == 0, AT_FDCWD, path);
    return rc;
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
    using Fn = int (*)(int, const char*, mode_t);
    static Fn real = realCall<Fn>("mkdirat");
    const Creation c(dirfd, path, true);
    const int rc = real(dirfd, path, mode);
    c.done(rc == 0, dirfd, path);
    return rc;
}

int unlink(const char* path) {
    using Fn = int (*)(const char*);
    static Fn real = realCall<Fn>("unlink");
    return removeCall(AT_FDCWD, path, [&] { return real(path); });
}
int unlinkat(int dirfd, const char* path, int flags) {
    using Fn = int (*)(int, const char*, int);
    static Fn real = realCall<Fn>("unlinkat");
    return removeCall(dirfd, path, [&] { return real(dirfd, path, flags); });
}
int rmdir(const char* path) {
    using Fn = int (*)(const char*);
    static Fn real = realCall<Fn>("rmdir");
    return removeCall(AT_FDCWD, path, [&] { return real(path); });
}
// Calls the real remove, whose inner unlink or rmdir bypasses the wrappers above, so one removal
// gives one event.
int remove(const char* path) {
    using Fn = int (*)(const char*);
    static Fn real = realCall<Fn>("remove");
    return removeCall(AT_FDCWD, path, [&] { return real(path); });
}

int rename(const char* from, const char* to) { return renameCall(AT_FDCWD, from, AT_FDCWD, to, 0); }
int renameat(int fromFd, const char* from, int toFd, const char* to) { return renameCall(fromFd, from, toFd, to, 0); }
int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned flags) {
    return renameCall(fromFd, from, toFd, to, flags);
}

int link(const char* from, const char* to) { return linkCall(AT_FDCWD, from, AT_FDCWD, to, 0); }
int linkat(int fromFd, const char* from, int toFd, const char* to, int flags) {
    return linkCall(fromFd, from, toFd, to, flags);
}

// The model receives only the descriptor, so fsync and fdatasync count alike; the difference
// matters only for files it does not handle.
int fsync(int fd) { return syncCall(fd, false); }
int fdatasync(int fd) { return syncCall(fd, true); }

}  // extern "C"
