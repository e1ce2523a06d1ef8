/*
 * Simulates a disk that loses power: it records what SQLite and the wrapped system calls do to the
 * watched folders, and works out what would have survived a cut at a chosen event. install()
 * registers a VFS around the default one, and arm() takes in the folders as fully synced. From
 * then on writes, syncs and entry changes go into the global `disk` while the real calls still
 * take effect. At the chosen event takeCut() builds the surviving folders in memory and the
 * command runs on undisturbed; disarmAndApplyCut() then puts that image in place of the real
 * content. While a Busy object lives, nothing is watched, which keeps the harness's own file
 * access out of the record.
 */
#include "powercut/SimulatedDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "powercut/DiskModel.h"

namespace korvana::testing::powercut {

namespace {

namespace fs = std::filesystem;

// One write or truncation made through SQLite since the file's last sync.
struct Op {
    bool truncate = false;
    std::int64_t offset = 0;  // or the new size
    std::string data;
};

// A file or folder, identified by its inode and not by its name, so it keeps its identity through
// renames and can have several names.
struct Node {
    bool folder = false;
    std::string synced;  // what the last sync put on the disk
    // In the order they were made; a cut replays some of them on top of `synced`. A sync empties
    // the list.
    std::vector<Op> pending;
};

// One change of a folder's entries; node 0 removes the entry if it still
// names `old`.
struct Change {
    int folder = 0;
    std::string name;
    int node = 0;
    int old = 0;
};
// What one system call changed: it happens whole or not at all.
using EntryOp = std::vector<Change>;

using Entries = std::map<std::string, int>;

// All the state of the model, shared by the VFS, the wrappers' side and the harness. arm() resets
// what belongs to one run.
struct Disk {
    std::vector<std::string> roots;
    std::vector<int> rootNodes;
    bool armed = false;
    // A depth, not a flag, because Busy objects can nest.
    int busy = 0;
    bool cut = false;
    // Index of the event to cut at, counted from 0; -1 matches no event.
    long cutAt = -1;
    std::uint64_t seed = 0;
    // Index of the file sync to fail, counted from 0 in `syncs`; -1 fails none. Folder syncs are
    // not counted.
    long failSync = -1;
    long syncs = 0;
    bool failed = false;
    // Entries or differences found that no recorded call explains. Anything above 0 means the
    // model did not see everything.
    int missed = 0;
    std::vector<EventKind> events;
    // Starts at 1 because 0 stands for "no node" everywhere.
    int nextId = 1;
    std::map<int, Node> nodes;
    std::map<std::pair<dev_t, ino_t>, int> byInode;
    std::map<int, Entries> durable;       // a folder's entries as of its last fsync
    std::map<int, std::size_t> syncedAt;  // ops.size() at the folder's last fsync
    std::vector<EntryOp> ops;
    // The folders after the cut: (path below the root, node) per root.
    std::vector<std::vector<std::pair<std::string, int>>> image;
    std::map<int, std::string> contents;  // of the files in the image
    // Above 0 while the real VFS syncs a file, so that the fsync it makes is not counted as a
    // second sync.
    int inVfsSync = 0;
    std::string scratch;
};

Disk disk;

// pread leaves the position of the descriptor alone. An error ends the loop like the end of the
// file, with what was read so far.
std::string readFd(int fd) {
    std::string out;
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
        at += n;
    }
    return out;
}

// A new folder starts with no durable entries, and with syncedAt at the present length of ops:
// whatever is put into it from now on can be lost until the folder itself is synced. A new file
// likewise starts with nothing synced.
int newNode(const struct stat& st, bool folder) {
    const int id = disk.nextId++;
    disk.nodes[id].folder = folder;
    disk.byInode[{st.st_dev, st.st_ino}] = id;
    if (folder) {
        disk.durable[id] = {};
        disk.syncedAt[id] = disk.ops.size();
    }
    return id;
}

int nodeOf(const struct stat& st) {
    const auto it = disk.byInode.find({st.st_dev, st.st_ino});
    return it == disk.byInode.end() ? 0 : it->second;
}

// A folder's entries now, as the system lists them. Entries the model does
// not know are taken in (and counted: a call was missed).
Entries listFolder(int dirFd) {
    Entries out;
    // A descriptor of its own, because closedir closes the one it was given and the caller still
    // needs dirFd.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) ::close(fd);
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        int id = nodeOf(st);
        if (id == 0) {
            // The entry is taken in all the same, so one missed call is not counted again at every
            // later listing.
            ++disk.missed;
            id = newNode(st, S_ISDIR(st.st_mode));
        }
        out[name] = id;
    }
    ::closedir(d);
    return out;
}

// The check on `old` matters when changes are replayed out of order. Say x named node 5, was
// removed, and was created again as node 7: if the creation is replayed first, the removal of 5
// finds 7 under that name and leaves it alone.
void apply(Entries& entries, const Change& c) {
    if (c.node != 0) {
        entries[c.name] = c.node;
    } else if (auto it = entries.find(c.name); it != entries.end() && it->second == c.old) {
        entries.erase(it);
    }
}

// Takes in a folder and everything below it, as synced.
int takeIn(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot watch " + path);
    const int id = newNode(st, true);
    std::vector<std::pair<std::string, int>> todo{{path, id}};
    while (!todo.empty()) {
        const auto [folder, node] = todo.back();
        todo.pop_back();
        for (const auto& e : fs::directory_iterator(folder)) {
            struct stat est {};
            if (::lstat(e.path().c_str(), &est) != 0) continue;
            // A file with two names is met twice but gets one node, and its content is read once.
            int child = nodeOf(est);
            if (S_ISDIR(est.st_mode)) {
                if (child == 0) {
                    child = newNode(est, true);
                    todo.emplace_back(e.path().string(), child);
                }
            } else if (S_ISREG(est.st_mode)) {
                if (child == 0) {
                    child = newNode(est, false);
                    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd >= 0) {
                        disk.nodes[child].synced = readFd(fd);
                        ::close(fd);
                    }
                }
            } else {
                continue;
            }
            disk.durable[node][e.path().filename().string()] = child;
        }
    }
    return id;
}

// A random part of the writes since the last sync reaches the disk: each
// 512-byte piece is written whole, not at all, or torn (its first bytes,
// the rest of what it wrote either left as it was or garbage).
void applySome(std::string& content, const Op& op, std::mt19937_64& rng) {
    if (op.truncate) {
        // A truncation is not torn: it reaches the disk or it does not, with equal chance.
        if (rng() % 2) content.resize(std::size_t(op.offset));
        return;
    }
    std::int64_t pos = op.offset;
    std::size_t i = 0;
    while (i < op.data.size()) {
        // The end of the 512-byte sector that pos lies in. For pos 1000 it is 1024, so the first
        // piece has at most 24 bytes and the next ones start on sector boundaries.
        const std::int64_t sectorEnd = (pos / 512 + 1) * 512;
        const std::size_t n = std::min(op.data.size() - i, std::size_t(sectorEnd - pos));
        // Of the eight values, 0 and 1 lose the piece, 2 keeps its first bytes and leaves the rest
        // as it was, 3 keeps the first bytes and fills the rest with garbage, and 4 to 7 write it
        // whole.
        const unsigned r = unsigned(rng() % 8);
        const std::size_t keep = r <= 1 ? 0 : r <= 3 ? std::size_t(rng() % (n + 1)) : n;
        const std::size_t garbage = r == 3 ? n - keep : 0;
        if (keep + garbage > 0) {
            // A piece that lands beyond the present end fills the gap with zeros, as happens when
            // the pieces before it were lost.
            if (content.size() < std::size_t(pos) + keep + garbage)
                content.resize(std::size_t(pos) + keep + garbage, '\0');
            std::memcpy(&content[std::size_t(pos)], op.data.data() + i, keep);
            for (std::size_t g = 0; g < garbage; ++g) content[std::size_t(pos) + keep + g] = char(rng());
        }
        pos += std::int64_t(n);
        i += n;
    }
}

void takeCut() {
    // Every random choice comes from this one generator, so the same seed with the same recorded
    // events gives the same cut again.
    std::mt19937_64 rng(disk.seed);
    // The folders: their synced entries, and some of the changes since.
    std::map<int, Entries> entries = disk.durable;
    // Indexes of the operations that have at least one change in a folder not synced since.
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < disk.ops.size(); ++i)
        if (std::any_of(disk.ops[i].begin(), disk.ops[i].end(),
                        [&](const Change& c) { return i >= disk.syncedAt[c.folder]; }))
            pending.push_back(i);
    const EntryPattern pattern = patternOf(disk.seed);
    if (pattern == EntryPattern::Prefix) {
        // The length runs from none to all of them, both included.
        pending.resize(std::size_t(rng() % (pending.size() + 1)));
    } else if (pattern == EntryPattern::Subset) {
        std::vector<std::size_t> some;
        for (std::size_t i : pending)
            if (rng() % 2) some.push_back(i);
        // An ordered prefix is the other pattern's: here a later change
        // survives an earlier one.
        if (pending.size() >= 2 && std::equal(some.begin(), some.end(), pending.begin())) {
            some = pending;
            some.erase(some.begin() + std::ptrdiff_t(rng() % (pending.size() - 1)));
        }
        std::shuffle(some.begin(), some.end(), rng);
        pending = some;
    } else {
        pending.clear();
    }
    // A move between two folders may have been synced in one of them only. The synced folder
    // already has its half in `durable`, so just the other half is replayed.
    for (std::size_t i : pending)
        for (const Change& c : disk.ops[i])
            if (i >= disk.syncedAt[c.folder]) apply(entries[c.folder], c);

    // What can be reached from the roots, and the files' contents.
    disk.image.clear();
    disk.contents.clear();
    for (int root : disk.rootNodes) {
        std::vector<std::pair<std::string, int>> found;
        // Expands each folder once, which also ends the walk if replayed moves left a folder
        // reachable from itself.
        std::set<int> seen{root};
        std::vector<std::pair<std::string, int>> todo{{"", root}};
        while (!todo.empty()) {
            const auto [path, folder] = todo.back();
            todo.pop_back();
            // A folder is listed before its contents, since those are visited only after it was
            // queued. disarmAndApplyCut() relies on that order. A file that no surviving entry
            // leads to is lost, even if its content was synced.
            for (const auto& [name, id] : entries[folder]) {
                const std::string at = path.empty() ? name : path + "/" + name;
                found.emplace_back(at, id);
                const Node& node = disk.nodes[id];
                if (node.folder) {
                    if (seen.insert(id).second) todo.emplace_back(at, id);
                } else if (!disk.contents.count(id)) {
                    // Worked out once per file, so two names of one file show the same bytes after
                    // the cut.
                    std::string content = node.synced;
                    for (const Op& op : node.pending) applySome(content, op, rng);
                    disk.contents[id] = std::move(content);
                }
            }
        }
        disk.image.push_back(std::move(found));
    }
    disk.cut = true;
}

// The event comes first: a cut at this sync must still treat the folder's recent changes as
// unsynced.
void folderSynced(int id, int fd) {
    model::event(EventKind::FolderSync);
    model::Busy busy;
    // What the model expects the folder to hold, against what it holds.
    Entries expected = disk.durable[id];
    // Replays what was recorded since the last sync and compares it with the real listing. A
    // difference is counted, and the listing is taken as the truth either way.
    for (std::size_t i = disk.syncedAt[id]; i < disk.ops.size(); ++i)
        for (const Change& c : disk.ops[i])
            if (c.folder == id) apply(expected, c);
    const Entries now = listFolder(fd);
    if (now != expected) ++disk.missed;
    disk.durable[id] = now;
    disk.syncedAt[id] = disk.ops.size();
}

// ---- the VFS ----------------------------------------------------------------

sqlite3_vfs* realVfs = nullptr;

// `base` has to come first, because SQLite hands back a sqlite3_file pointer that is cast to File.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    const char* path;  // valid until xClose
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// The node of a file SQLite has open, when it is watched.
int watchedNode(sqlite3_file* f) {
    if (!model::watching()) return 0;
    const char* path = reinterpret_cast<File*>(f)->path;
    struct stat st {};
    if (!path || ::stat(path, &st) != 0) return 0;
    const int id = nodeOf(st);
    return id != 0 && !disk.nodes[id].folder ? id : 0;
}

int fileClose(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int fileRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return realOf(f)->pMethods->xRead(realOf(f), buf, n, at);
}
int fileWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    if (const int id = watchedNode(f)) {
        // The event goes before the record, so a cut at this write leaves the write out entirely.
        // The order is the same for truncations.
        model::event(EventKind::Write);
        disk.nodes[id].pending.push_back(Op{false, at, std::string(static_cast<const char*>(buf), std::size_t(n))});
    }
    return realOf(f)->pMethods->xWrite(realOf(f), buf, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const int id = watchedNode(f)) {
        model::event(EventKind::Truncate);
        disk.nodes[id].pending.push_back(Op{true, size, {}});
    }
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) {
    if (const int id = watchedNode(f)) {
        model::event(EventKind::Sync);
        // A failed sync returns before `synced` changes and leaves the pending writes in place, so
        // a later cut can still lose or tear them.
        if (disk.syncs++ == disk.failSync) {
            disk.failed = true;
            return SQLITE_IOERR_FSYNC;
        }
        // The file is read back whole through the real VFS, and that becomes what the disk is sure
        // to hold.
        sqlite3_int64 size = 0;
        realOf(f)->pMethods->xFileSize(realOf(f), &size);
        std::string content(std::size_t(size), '\0');
        if (size > 0) realOf(f)->pMethods->xRead(realOf(f), content.data(), int(size), 0);
        disk.nodes[id].synced = std::move(content);
        disk.nodes[id].pending.clear();
    }
    // Only the file's own fsync is hidden this way; a folder sync made by the real VFS in the
    // meantime is still recorded.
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
const sqlite3_io_methods kMethods = {1, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock,
                                     fileUnlock, fileCheckReserved, fileControl, fileSectorSize, fileDevice,
                                     // The shared memory and mapping methods of versions 2 and 3.
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so it stays null
    // until the real open has succeeded.
    file->base.pMethods = nullptr;
    // The real VFS's file object lies directly behind this one, in the room that szOsFile reserves
    // in install().
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->path = name;
    const int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // The file is new to the model only when the wrapper of open missed it.
    if (model::watching() && name) {
        struct stat st {};
        if (::stat(name, &st) == 0 && nodeOf(st) == 0 && model::whereOf(AT_FDCWD, name)) {
            ++disk.missed;
            newNode(st, false);
        }
    }
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}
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

// SQLite keeps a pointer to this object once it is registered, so it has to outlive every
// connection.
sqlite3_vfs vfs;

}  // namespace

// ---- the model's side for the wrappers --------------------------------------

namespace model {

bool watching() { return disk.armed && disk.busy == 0; }
Busy::Busy() { ++disk.busy; }
Busy::~Busy() { --disk.busy; }

// Splits the path into a watched folder and a name: "a/b.db" gives "a" and "b.db", "b.db" gives
// "." and "/b.db" gives "/". Only the parent has to exist, so this also works for a name not yet
// created or already removed.
std::optional<Where> whereOf(int dirfd, const char* path) {
    if (!path || !*path) return std::nullopt;
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    struct stat st {};
    if (::fstatat(dirfd, parent.c_str(), &st, 0) != 0) return std::nullopt;
    const int id = nodeOf(st);
    if (id == 0 || !disk.nodes[id].folder) return std::nullopt;
    return Where{id, std::move(name)};
}

// Asks the real folder, so the node of an entry about to be removed or replaced must be fetched
// before the call that does it; afterwards the name no longer leads there.
int nodeAt(int dirfd, const char* path) {
    struct stat st {};
    if (!path || ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return nodeOf(st);
}

void event(EventKind kind) {
    // With cutAt 3 the cut falls when three events are recorded and the fourth is about to happen,
    // so that one has no effect on the image.
    if (!disk.cut && long(disk.events.size()) == disk.cutAt) takeCut();
    disk.events.push_back(kind);
}

void created(const Where& w, int dirfd, const char* path) {
    struct stat st {};
    if (::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    // A file created here has nothing synced, so its entry may survive a cut while its content
    // does not.
    const int id = nodeOf(st) ? nodeOf(st) : newNode(st, S_ISDIR(st.st_mode));
    disk.ops.push_back({Change{w.folder, w.name, id, 0}});
}

void removed(const Where& w, int node) {
    if (node == 0) return;
    // The node and its content are kept, because a cut may lose the removal and bring the file
    // back.
    disk.ops.push_back({Change{w.folder, w.name, 0, node}});
}

void moved(const std::optional<Where>& from, const std::optional<Where>& to, int node, int replaced, bool exchange,
           int dirfd, const char* path) {
    if (node == 0 && to) {
        // Brought in from outside the watched folders: its content was on disk there.
        struct stat st {};
        if (::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        node = newNode(st, S_ISDIR(st.st_mode));
        if (!S_ISDIR(st.st_mode)) {
            Busy busy;
            const int fd = ::openat(dirfd, path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                disk.nodes[node].synced = readFd(fd);
                ::close(fd);
            }
        }
    }
    // Both sides go into one operation, so a replay takes the rename as a whole. Either side is
    // left out when it lies outside the watched folders.
    EntryOp op;
    if (exchange) {
        if (from) op.push_back(Change{from->folder, from->name, replaced, node});
        if (to) op.push_back(Change{to->folder, to->name, node, replaced});
    } else {
        if (from) op.push_back(Change{from->folder, from->name, 0, node});
        if (to) op.push_back(Change{to->folder, to->name, node, replaced});
    }
    disk.ops.push_back(std::move(op));
}

void linked(const Where& to, int node) {
    if (node != 0) disk.ops.push_back({Change{to.folder, to.name, node, 0}});
}

// Records the sync of a descriptor. The result is true for a file or folder the model knows,
// watched at the moment or not, and for paths beginning with the scratch prefix; `fail` is set
// when this is the sync chosen to fail.
bool syncDescriptor(int fd, bool& fail) {
    fail = false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const int id = nodeOf(st);
    if (id != 0 && watching()) {
        if (disk.nodes[id].folder) {
            folderSynced(id, fd);
        } else if (disk.inVfsSync == 0) {
            event(EventKind::Sync);
            if (disk.syncs++ == disk.failSync) {
                disk.failed = true;
                fail = true;
                return true;
            }
            Busy busy;
            // Read through a descriptor of its own: the program's may be write-only.
            const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
            disk.nodes[id].synced = own >= 0 ? readFd(own) : std::string();
            if (own >= 0) ::close(own);
            disk.nodes[id].pending.clear();
        }
    }
    if (id != 0) return true;
    if (disk.scratch.empty()) return false;
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminating zero, hence the length taken from n.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 && std::string(buf, std::size_t(n)).starts_with(disk.scratch);
}

}  // namespace model

// Three consecutive seeds give the three patterns once each.
EntryPattern patternOf(std::uint64_t seed) { return EntryPattern(seed % 3); }

void install(const std::string& scratch) {
    // Updated on every call, while the registration below happens once per process.
    disk.scratch = scratch;
    static bool done = false;
    if (done) return;
    done = true;
    // Must be fetched before the registration, which makes this VFS the default; a later lookup
    // would return the wrapper itself.
    realVfs = sqlite3_vfs_find(nullptr);
    // The copy keeps the fields not set below, such as the longest path name.
    vfs = *realVfs;
    vfs.iVersion = 2;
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
    // The 1 makes it the default, so connections that name no VFS pass through it without any
    // change to the program.
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the VFS");
}

void arm(const std::vector<std::string>& folders, long cutAt, std::uint64_t seed, long failSync) {
    model::Busy busy;
    disk.roots.clear();
    disk.rootNodes.clear();
    disk.cut = false;
    disk.cutAt = cutAt;
    disk.seed = seed;
    disk.failSync = failSync;
    disk.syncs = 0;
    disk.failed = false;
    disk.missed = 0;
    disk.events.clear();
    disk.nodes.clear();
    disk.byInode.clear();
    disk.durable.clear();
    disk.syncedAt.clear();
    disk.ops.clear();
    disk.image.clear();
    disk.contents.clear();
    // Whatever the folders hold now counts as safely on the disk. Watching starts only after this,
    // so the scan itself leaves no events.
    for (const std::string& f : folders) {
        disk.roots.push_back(fs::path(f).lexically_normal().string());
        disk.rootNodes.push_back(takeIn(disk.roots.back()));
    }
    disk.armed = true;
}

// For a cut after the last event, which no value of cutAt can reach. It does nothing if the cut
// was already taken.
void cutNow() {
    if (!disk.cut) takeCut();
}

const std::vector<EventKind>& events() { return disk.events; }
int missedEntries() { return disk.missed; }
bool syncFailed() { return disk.failed; }

// Without a cut it only stops the watching, leaves the folders alone and returns false. With one,
// the root folders stay and their contents are replaced by the image.
bool disarmAndApplyCut() {
    model::Busy busy;
    disk.armed = false;
    if (!disk.cut) return false;
    for (std::size_t r = 0; r < disk.roots.size(); ++r) {
        const fs::path root = disk.roots[r];
        for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
        // Parents come before what they hold.
        for (const auto& [at, id] : disk.image[r]) {
            if (disk.nodes[id].folder) {
                fs::create_directories(root / at);
                continue;
            }
            // Each name gets a file of its own, so two names of one file come back as two files
            // with equal bytes.
            std::ofstream out(root / at, std::ios::binary);
            const std::string& content = disk.contents[id];
            out.write(content.data(), std::streamsize(content.size()));
        }
    }
    // The image is used up: another call returns false instead of writing it again.
    disk.cut = false;
    return true;
}

}  // namespace korvana::testing::powercut
