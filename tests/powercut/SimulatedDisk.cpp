/*
 * Models what a disk would hold after a power cut while the program's real files stay up to date.
 * A wrapping SQLite VFS and replacements for fsync, fdatasync, rename, link, unlink and remove
 * report events in one watched folder to a shared Disk record, which tells synced content from
 * pending writes and durable names from current ones. arm() takes the starting state, the cut
 * computes an image of the folder, and disarmAndApplyCut() puts that image in place of the real
 * files. The command under test runs on after the cut without noticing it.
 */
#include "powercut/SimulatedDisk.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korvana::testing::powercut {

namespace {

namespace fs = std::filesystem;

// One write or truncation made since the file's last sync.
struct Op {
    bool truncate = false;
    std::int64_t offset = 0;  // or the new size
    std::string data;
};

// What the disk may hold of one file is synced with some of pending applied over it, in the order
// the operations were made.
struct FileData {
    std::string synced;  // what the last sync put on the disk
    std::vector<Op> pending;
};

struct Disk {
    std::string folder;
    bool armed = false;
    int busy = 0;  // the disk's own file work is not watched
    bool cut = false;
    long cutAt = -1;
    std::uint64_t seed = 0;
    std::vector<EventKind> events;
    int nextId = 1;
    // Names in the folder: as they are now, and as of its last fsync.
    std::map<std::string, int> current, durable;
    // Keyed by id rather than name, so content follows a file through a rename. Entries of deleted
    // files stay, because a durable name may still lead to them.
    std::map<int, FileData> files;
    std::map<std::string, std::string> image;  // the folder after the cut
    // Above zero while the real xSync runs. Its own fsync comes back through syncCall(), which
    // would otherwise count the same sync twice.
    int inVfsSync = 0;
    std::string scratch;
};

Disk disk;

// A counter rather than a flag, so that nested scopes work.
struct Busy {
    Busy() { ++disk.busy; }
    ~Busy() { --disk.busy; }
};

bool watching() { return disk.armed && disk.busy == 0; }

// The name of path inside the watched folder, or empty.
std::string nameIn(const char* path) {
    if (!path || disk.folder.empty()) return {};
    // Only direct children match: with the folder /tmp/k, /tmp/k/banco.db gives banco.db, while
    // /tmp/k/sub/x gives an empty name.
    const fs::path p = fs::path(path).lexically_normal();
    if (p.parent_path().string() != disk.folder) return {};
    return p.filename().string();
}

// The path an open descriptor names ("" when deleted or not a path).
std::string pathOf(int fd) {
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink() does not terminate the buffer, so the length has to come from its result.
    std::string p(buf, std::size_t(n));
    if (p.ends_with(" (deleted)")) return {};
    return p;
}

// A name seen for the first time gets a new id. Ids are not reused, not even after another arm().
int idOf(const std::string& name) {
    auto it = disk.current.find(name);
    if (it != disk.current.end()) return it->second;
    const int id = disk.nextId++;
    disk.current[name] = id;
    return id;
}

std::vector<std::string> regularFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk.folder))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string readFd(int fd) {
    std::string out;
    char buf[65536];
    off_t at = 0;
    for (;;) {
        // pread() leaves the descriptor's own offset alone, so the program's next write lands
        // where it would have without the watching.
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
        at += n;
    }
    return out;
}

// A random part of the writes since the last sync reaches the disk: each
// 512-byte piece is written whole, not at all, or torn (its first bytes).
void applySome(std::string& content, const Op& op, std::mt19937_64& rng) {
    if (op.truncate) {
        // A truncation is one change of the file's size, so it arrives whole or not at all, with
        // even odds.
        if (rng() % 2) content.resize(std::size_t(op.offset));
        return;
    }
    std::int64_t pos = op.offset;
    std::size_t i = 0;
    while (i < op.data.size()) {
        // Pieces follow the sectors of the file, not the start of the write: 100 bytes at offset
        // 1000 split into 24 up to 1024 and 76 after it.
        const std::int64_t sectorEnd = (pos / 512 + 1) * 512;
        const std::size_t n = std::min(op.data.size() - i, std::size_t(sectorEnd - pos));
        const unsigned r = unsigned(rng() % 8);
        // Of eight equally likely draws, three lose the piece, one tears it after 0 to n bytes,
        // and four keep it whole.
        const std::size_t keep = r <= 2 ? 0 : r == 3 ? std::size_t(rng() % (n + 1)) : n;
        if (keep > 0) {
            // When earlier pieces were lost, a later one can land past the end; the gap reads as
            // zeros.
            if (content.size() < std::size_t(pos) + keep) content.resize(std::size_t(pos) + keep, '\0');
            std::memcpy(&content[std::size_t(pos)], op.data.data() + i, keep);
        }
        pos += std::int64_t(n);
        i += n;
    }
}

// Walks the durable names, not the current ones: a file created since the last folder sync is
// absent from the image, and one deleted since then is back. The generator is seeded here, so the
// same seed and the same operations give the same image.
void takeCut() {
    std::mt19937_64 rng(disk.seed);
    disk.image.clear();
    for (const auto& [name, id] : disk.durable) {
        const FileData& f = disk.files[id];
        std::string content = f.synced;
        for (const Op& op : f.pending) applySome(content, op, rng);
        disk.image[name] = std::move(content);
    }
    disk.cut = true;
}

// Has to be called before the operation is recorded or carried out, so that a cut at event N holds
// the effects of events 0 to N - 1 only. With cutAt 0 the cut precedes the first event; -1 matches
// no event, and neither does a number equal to the total, which leaves the cut to cutNow().
void event(EventKind kind) {
    if (!disk.cut && long(disk.events.size()) == disk.cutAt) takeCut();
    disk.events.push_back(kind);
}

void folderSynced() {
    event(EventKind::FolderSync);
    Busy busy;
    std::map<std::string, int> now;
    // The names are read from the real folder, so those no longer there drop out, while known ones
    // keep their id and with it their pending writes: syncing a folder does not sync its files.
    for (const std::string& name : regularFiles()) now[name] = idOf(name);
    disk.current = now;
    disk.durable = now;
}

// Takes the whole content instead of replaying pending, because the program's own write() calls
// are not recorded and become known only here. Until its first sync, such a file counts as empty
// on the disk.
void fileSynced(const std::string& name, std::string content) {
    FileData& f = disk.files[idOf(name)];
    f.synced = std::move(content);
    f.pending.clear();
}

// ---- the VFS ----------------------------------------------------------------

sqlite3_vfs* realVfs = nullptr;

// SQLite allocates this block from szOsFile and sees only base, which therefore has to come first.
// The real VFS's file object lies directly behind it in the same block.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    const char* path;  // valid until xClose
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

std::string watchedName(sqlite3_file* f) {
    return watching() ? nameIn(reinterpret_cast<File*>(f)->path) : std::string();
}

int fileClose(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
// Reads go to the real file, so SQLite sees all of its own writes, even after the cut.
int fileRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return realOf(f)->pMethods->xRead(realOf(f), buf, n, at);
}
int fileWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    const std::string name = watchedName(f);
    if (!name.empty()) {
        event(EventKind::Write);
        // The bytes are copied, since buf belongs to the caller and may change once the write
        // returns.
        disk.files[idOf(name)].pending.push_back(Op{false, at, std::string(static_cast<const char*>(buf), std::size_t(n))});
    }
    return realOf(f)->pMethods->xWrite(realOf(f), buf, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    const std::string name = watchedName(f);
    if (!name.empty()) {
        event(EventKind::Truncate);
        disk.files[idOf(name)].pending.push_back(Op{true, size, {}});
    }
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) {
    const std::string name = watchedName(f);
    if (!name.empty()) {
        event(EventKind::Sync);
        sqlite3_int64 size = 0;
        // Size and content are fetched through the real methods, so this reading adds no events.
        realOf(f)->pMethods->xFileSize(realOf(f), &size);
        std::string content(std::size_t(size), '\0');
        if (size > 0) realOf(f)->pMethods->xRead(realOf(f), content.data(), int(size), 0);
        fileSynced(name, std::move(content));
    }
    ++disk.inVfsSync;
    const int rc = realOf(f)->pMethods->xSync(realOf(f), flags);
    --disk.inVfsSync;
    return rc;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int fileLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int fileCheckReserved(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fileDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

// Version 1: no shared memory and no memory mapping, so every write to the
// file passes through xWrite.
const sqlite3_io_methods kMethods = {1,         fileClose, fileRead,  fileWrite,         fileTruncate,
                                     fileSync,  fileSize,  fileLock,  fileUnlock,        fileCheckReserved,
                                     fileControl, fileSectorSize, fileDevice};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    // Stays null until the open has succeeded, because SQLite calls xClose on any file whose
    // pMethods is set.
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->path = name;
    const std::string watched = watching() ? nameIn(name) : std::string();
    // Has to be asked before xOpen, which may create the file.
    const bool isNew = !watched.empty() && ::access(name, F_OK) != 0;
    const int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // A fresh id keeps this file apart from an earlier one of the same name, which may still be
    // the durable one. The name becomes durable only with the next folder sync.
    if (isNew) disk.current[watched] = disk.nextId++;  // a new file: nothing of it synced yet
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}
// No event here: the default unix VFS deletes with unlink() and syncs the folder with fsync(), and
// both arrive at the definitions at the end of the file.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return realVfs->xAccess(realVfs, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return realVfs->xDlOpen(realVfs, name); }
void vfsDlError(sqlite3_vfs*, int n, char* out) { realVfs->xDlError(realVfs, n, out); }
void (*vfsDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return realVfs->xDlSym(realVfs, h, sym); }
void vfsDlClose(sqlite3_vfs*, void* h) { realVfs->xDlClose(realVfs, h); }
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); }
int vfsSleep(sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int vfsGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs->xGetLastError(realVfs, n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return realVfs->xCurrentTimeInt64(realVfs, out); }

sqlite3_vfs vfs;

// ---- the system calls the program makes itself -----------------------------

template <class F>
F realCall(const char* name) {
    // RTLD_NEXT looks past the definitions in this program for the C library's. Calling the plain
    // name would come straight back here.
    void* p = ::dlsym(RTLD_NEXT, name);
    if (!p) std::abort();
    return reinterpret_cast<F>(p);
}

int syncCall(int fd, const char* which) {
    using Fn = int (*)(int);
    static Fn realFsync = realCall<Fn>("fsync");
    static Fn realFdatasync = realCall<Fn>("fdatasync");
    const std::string path = pathOf(fd);
    // Worked out apart from watching(), so real syncs in the folder are skipped even while nothing
    // is being recorded.
    const bool ours = !disk.folder.empty() && (path == disk.folder || !nameIn(path.c_str()).empty());
    if (ours && watching()) {
        struct stat st {};
        ::fstat(fd, &st);
        if (S_ISDIR(st.st_mode)) {
            folderSynced();
        } else if (disk.inVfsSync == 0) {
            // The event comes before the content is taken over, so a cut at this sync still finds
            // the file unsynced.
            event(EventKind::Sync);
            Busy busy;
            fileSynced(nameIn(path.c_str()), readFd(fd));
        }
    }
    // The disk of this test is the model: a real sync of its folder only
    // costs time.
    if (ours || (!disk.scratch.empty() && path.starts_with(disk.scratch))) return 0;
    return std::strcmp(which, "fsync") == 0 ? realFsync(fd) : realFdatasync(fd);
}

}  // namespace

void install(const std::string& scratch) {
    disk.scratch = scratch;
    static bool done = false;
    if (done) return;
    done = true;
    // Has to be looked up before the registration below makes this VFS the default; afterwards the
    // same call would return the wrapper, which would then forward to itself.
    realVfs = sqlite3_vfs_find(nullptr);
    vfs = *realVfs;
    // Version 2 ends at xCurrentTimeInt64. The system call hooks of version 3 are not offered, so
    // SQLite does not look at the fields copied for them.
    vfs.iVersion = 2;
    // Room for both objects of one open file, as vfsOpen() lays them out.
    vfs.szOsFile = int(sizeof(File)) + realVfs->szOsFile;
    vfs.zName = "powercut";
    vfs.pNext = nullptr;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // The 1 makes it the default, so connections opened without naming a VFS are watched; naming
    // "unix" goes round it.
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the VFS");
}

// Whatever the folder holds now counts as synced and durable, so the scenario's setup has to be
// complete. Files that SQLite opened earlier through this VFS are watched too, as their path is
// compared at each call. The folder needs to come without a trailing slash, or nameIn() would
// match nothing.
void arm(const std::string& folder, long cutAt, std::uint64_t seed) {
    Busy busy;
    disk.folder = fs::path(folder).lexically_normal().string();
    disk.cut = false;
    disk.cutAt = cutAt;
    disk.seed = seed;
    disk.events.clear();
    disk.current.clear();
    disk.files.clear();
    disk.image.clear();
    for (const std::string& name : regularFiles()) {
        const int id = disk.nextId++;
        disk.current[name] = id;
        disk.files[id].synced = readFile(disk.folder + "/" + name);
    }
    disk.durable = disk.current;
    disk.armed = true;
}

// Covers a cut point after the last event. An image already taken stays as it is.
void cutNow() {
    if (!disk.cut) takeCut();
}

const std::vector<EventKind>& events() { return disk.events; }

// Returns false when no cut was taken, and then leaves the folder as the real calls made it. The
// caller has to close its files first, since they are deleted and written anew here.
bool disarmAndApplyCut() {
    Busy busy;
    disk.armed = false;
    if (!disk.cut) return false;
    for (const std::string& name : regularFiles()) fs::remove(disk.folder + "/" + name);
    for (const auto& [name, content] : disk.image) {
        std::ofstream out(disk.folder + "/" + name, std::ios::binary);
        out.write(content.data(), std::streamsize(content.size()));
    }
    disk.cut = false;
    return true;
}

}  // namespace korvana::testing::powercut

// The program's own renames, links and unlinks, and every fsync, pass
// through here before the C library.
using korvana::testing::powercut::EventKind;

namespace {

using namespace korvana::testing::powercut;

bool entryWatched(const char* a, const char* b = nullptr) {
    return watching() && (!nameIn(a).empty() || (b && !nameIn(b).empty()));
}

}  // namespace

extern "C" int fsync(int fd) { return syncCall(fd, "fsync"); }
extern "C" int fdatasync(int fd) { return syncCall(fd, "fdatasync"); }

extern "C" int rename(const char* from, const char* to) {
    using Fn = int (*)(const char*, const char*);
    static Fn real = realCall<Fn>("rename");
    const bool watched = entryWatched(from, to);
    // The event is counted before the call and even if the call then fails; the names change only
    // on success.
    if (watched) event(EventKind::Entry);
    const int rc = real(from, to);
    if (watched && rc == 0) {
        // The id moves to the new name, taking synced content and pending writes along. What the
        // target name held before stays durable until the folder is synced, so a cut in between
        // brings the old file back.
        const int id = idOf(nameIn(from));
        disk.current.erase(nameIn(from));
        disk.current[nameIn(to)] = id;
    }
    return rc;
}

extern "C" int link(const char* from, const char* to) {
    using Fn = int (*)(const char*, const char*);
    static Fn real = realCall<Fn>("link");
    const bool watched = entryWatched(from, to);
    if (watched) event(EventKind::Entry);
    const int rc = real(from, to);
    // Both names share one id, so a sync through either counts for both, and the file outlives the
    // removal of one name.
    if (watched && rc == 0) disk.current[nameIn(to)] = idOf(nameIn(from));
    return rc;
}

extern "C" int unlink(const char* path) {
    using Fn = int (*)(const char*);
    static Fn real = realCall<Fn>("unlink");
    const bool watched = entryWatched(path);
    if (watched) event(EventKind::Entry);
    const int rc = real(path);
    // Only the current name goes. The durable one still leads to the content, so the file returns
    // if the cut comes before the folder sync.
    if (watched && rc == 0) disk.current.erase(nameIn(path));
    return rc;
}

// Needs its own definition, because the C library's remove() need not pass through the unlink()
// above.
extern "C" int remove(const char* path) {
    using Fn = int (*)(const char*);
    static Fn real = realCall<Fn>("remove");
    const bool watched = entryWatched(path);
    if (watched) event(EventKind::Entry);
    const int rc = real(path);
    if (watched && rc == 0) disk.current.erase(nameIn(path));
    return rc;
}
