#include "backup/Backup.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "backup/BackupError.h"
#include "files/NewFile.h"
#include "settings/LauncherLibrary.h"
#include "store/LibraryRead.h"
#include "store/LibraryReader.h"
#include "store/SnippetTable.h"
#include "text/Text.h"

namespace korvana::backup {

namespace {

const char* const kIdentityFile = "biblioteca.txt";
const char* const kFailureFile = "falha.txt";
using files::kPartialMark;

std::string systemError(int error) { return std::strerror(error); }

// A new, empty, uniquely named file in `folder` for a copy in the making:
// hidden, named so that no one takes it for a finished copy, and carrying
// the process's number. The open descriptor holds a lock on it, so a later
// run can tell a dead run's leftover from the work of one still going.
struct Temporary {
    std::string path;
    int fd = -1;
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd >= 0) ::close(fd);
    }
};

void makeTemporary(Temporary& t, const fs::path& folder, const std::string& forName) {
    const int fd = files::createPartial(folder.string(), forName, t.path);
    if (fd < 0)
        throw BackupError("Não foi possível criar um arquivo em " + inQuotes(folder.string()) + ".\n" +
                          systemError(errno));
    t.fd = fd;
}

void syncPath(const std::string& path, bool directory) {
    // Some file systems cannot sync a folder; the file itself is on disk.
    if (directory) {
        files::syncFolder(path);
        return;
    }
    if (const int error = files::syncFile(path); error != 0)
        throw BackupError("Não foi possível gravar " + inQuotes(path) + " no disco.\n" + systemError(error));
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A folder's name a person can read: no separators or control characters,
// not hidden, not too long (cut at a character's start).
std::string readableName(std::string name) {
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') c = '_';
    }
    if (!name.empty() && name[0] == '.') name[0] = '_';
    std::size_t cut = std::min<std::size_t>(name.size(), 48);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name.empty() ? std::string("raiz") : name;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small text file written whole or not at all.
void writeSmallFile(const fs::path& p, const std::string& text) {
    Temporary t;
    makeTemporary(t, p.parent_path(), p.filename().string());
    const std::string& tmp = t.path;
    if (files::writeAll(t.fd, text) != 0) {
        ::unlink(tmp.c_str());
        throw BackupError("Não foi possível gravar " + inQuotes(p.string()) + ".");
    }
    try {
        syncPath(tmp, false);  // else a power cut may leave the new name on an empty file
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    if (std::rename(tmp.c_str(), p.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmp.c_str());
        throw BackupError("Não foi possível gravar " + inQuotes(p.string()) + ".\n" + systemError(error));
    }
    syncPath(p.parent_path().string(), true);
}

// Creates the folder and those above it that are missing, each on disk in
// its parent, so a power cut cannot take away a copy made inside.
void makeFolders(const fs::path& folder, std::error_code& ec) {
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    for (const fs::path& p : missing) syncPath(p.parent_path().string(), true);
}

std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The process number in a temporary's name: ".NAME.parcial-PID-XXXXXX",
// or that with SQLite's "-journal"; 0 when the name has none.
pid_t ownerOf(const std::string& name) {
    const std::size_t mark = name.rfind(kPartialMark);
    if (mark == std::string::npos) return 0;
    const std::size_t start = mark + kPartialMark.size();
    const std::size_t dash = name.find('-', start);
    if (dash == std::string::npos || dash == start || dash - start > 9) return 0;
    long pid = 0;
    for (std::size_t i = start; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid_t(pid);
}

// Whether the temporary at `path` was left by a run that is gone: its
// process is gone and nobody holds its lock (in another namespace, say).
bool leftByADeadRun(const fs::path& path, pid_t pid) {
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) return false;
    std::string file = path.string();
    if (file.ends_with("-journal")) {
        file.resize(file.size() - 8);
        if (!fs::exists(fs::symlink_status(file))) return true;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Removes from `folder` what killed copies left there: of the file named
// `forName`, or of any file when it is empty. A leftover without a process
// number (of an older version) goes after an hour, far more than any copy
// takes. Errors are ignored: a leftover only costs space.
void removeDeadPartials(const fs::path& folder, const std::string& forName = {}) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    const std::string prefix = concat({".", forName, kPartialMark});
    std::vector<fs::path> dead;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] != '.' || name.find(kPartialMark) == std::string::npos) continue;
        if (!forName.empty() && name.rfind(prefix, 0) != 0) continue;
        if (const pid_t pid = ownerOf(name); pid > 0) {
            if (leftByADeadRun(entry.path(), pid)) dead.push_back(entry.path());
            continue;
        }
        std::error_code timeError;
        const auto written = fs::last_write_time(entry.path(), timeError);
        if (!timeError && now - written > std::chrono::hours(1)) dead.push_back(entry.path());
    }
    for (const fs::path& p : dead) fs::remove(p, ec);
}

}  // namespace

std::optional<fs::path> backupRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as desktops do.
    if (xdg && *xdg == '/') return fs::path(xdg) / "korvana" / "backups";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "korvana" / "backups";
    return std::nullopt;
}

fs::path libraryIdentity(const fs::path& library) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(library, ec), ec);
    return ec ? fs::absolute(library).lexically_normal() : p;
}

std::string backupFolderName(const fs::path& library) {
    const fs::path id = libraryIdentity(library);
    std::string name = id.parent_path().filename().string();
    if (id.filename() != kLibraryFileName) name += (name.empty() ? "" : "-") + id.stem().string();
    char hash[16];
    const std::uint64_t h = fnv1a(id.string());
    std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(h ^ (h >> 32)));
    return readableName(name) + "-" + hash;
}

Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return std::chrono::year_month_day{std::chrono::year(tm.tm_year + 1900),
                                       std::chrono::month(unsigned(tm.tm_mon + 1)),
                                       std::chrono::day(unsigned(tm.tm_mday))};
}

std::string dateText(Date d) {
    const std::chrono::year_month_day ymd{d};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return buf;
}

std::optional<Date> parseCopyName(const std::string& name) {
    if (name.size() != 13 || name.compare(10, 3, ".db") != 0 || name[4] != '-' || name[7] != '-') return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(name.substr(0, 4))),
                                          std::chrono::month(unsigned(std::stoi(name.substr(5, 2)))),
                                          std::chrono::day(unsigned(std::stoi(name.substr(8, 2))))};
    if (!ymd.ok()) return std::nullopt;
    return Date(ymd);
}

struct IncrementalCopy::Impl {
    sqlite3* source = nullptr;
    std::string sourceName, target;
    fs::path folder;
    Temporary temporary;
    store::LibraryConnection dst{raiseBackupError};
    sqlite3_backup* backup = nullptr;
    int remaining = -1;
    bool done = false;

    ~Impl() {
        if (backup) sqlite3_backup_finish(backup);
    }
};

IncrementalCopy::IncrementalCopy(sqlite3* source, const std::string& sourceName, const std::string& target)
    : d_(std::make_unique<Impl>()) {
    d_->source = source;
    d_->sourceName = sourceName;
    d_->target = target;
    d_->folder = fs::absolute(target).parent_path();
    std::error_code ec;
    if (!fs::is_directory(d_->folder, ec))
        throw BackupError("A pasta " + inQuotes(d_->folder.string()) + " não existe.");
    removeDeadPartials(d_->folder, fs::path(target).filename().string());
    makeTemporary(d_->temporary, d_->folder, fs::path(target).filename().string());
    try {
        d_->dst.open(d_->temporary.path, SQLITE_OPEN_READWRITE, "a cópia " + inQuotes(d_->temporary.path));
        // No one knows the file by a name until it is complete, so it needs
        // no journal on disk (defensive mode ignores journal_mode = OFF).
        d_->dst.exec("PRAGMA journal_mode = MEMORY");
        d_->dst.exec("PRAGMA synchronous = OFF");
        d_->backup = sqlite3_backup_init(d_->dst.get(), "main", source, "main");
        if (!d_->backup) d_->dst.fail("Não foi possível copiar " + inQuotes(sourceName) + ".");
    } catch (...) {
        ::unlink(d_->temporary.path.c_str());
        throw;
    }
}

IncrementalCopy::~IncrementalCopy() {
    if (!d_) return;
    if (d_->backup) {
        sqlite3_backup_finish(d_->backup);
        d_->backup = nullptr;
    }
    if (!d_->temporary.path.empty()) ::unlink(d_->temporary.path.c_str());
}

int IncrementalCopy::remaining() const { return d_->backup ? sqlite3_backup_remaining(d_->backup) : 0; }

namespace {
// The connection's busy timeout, in milliseconds.
int busyTimeout(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int ms = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        ms = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return ms;
}
}  // namespace

IncrementalCopy::Progress IncrementalCopy::step(int pages, bool waitForLocks) {
    if (d_->done) return Progress::Done;
    const int timeout = waitForLocks ? 0 : busyTimeout(d_->source);
    if (timeout > 0) sqlite3_busy_timeout(d_->source, 0);
    const int rc = sqlite3_backup_step(d_->backup, pages);
    if (timeout > 0) sqlite3_busy_timeout(d_->source, timeout);
    if (rc == SQLITE_OK) {
        const int now = sqlite3_backup_remaining(d_->backup);
        // A step that copied pages and left as many to do started over.
        if (d_->remaining >= 0 && now >= d_->remaining) ++restarts_;
        d_->remaining = now;
        return Progress::More;
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return Progress::Busy;
    const int finished = sqlite3_backup_finish(d_->backup);
    d_->backup = nullptr;
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        d_->dst.fail("Não foi possível copiar " + inQuotes(d_->sourceName) + " para " + inQuotes(d_->target) + ".");
    d_->done = true;
    return Progress::Done;
}

int IncrementalCopy::complete(bool replace, const std::atomic<bool>* stop) {
    if (!d_->done) throw BackupError("A cópia de " + inQuotes(d_->sourceName) + " não terminou.");
    const std::string& temporary = d_->temporary.path;
    const std::string& target = d_->target;
    auto stopped = [&] {
        if (stop && stop->load()) throw BackupError("Cópia interrompida: o Korvana foi fechado.");
    };
    int records = 0;
    // Counted as the window counts: a view that never ends is an error, not a hang.
    try {
        records = int(store::countRecords(d_->dst.get(), temporary, fs::absolute(d_->sourceName).string()));
    } catch (const StoreError& e) {
        throw BackupError(e.what());
    }
    if (!d_->dst.close()) d_->dst.fail("Não foi possível gravar " + inQuotes(target) + ".");
    stopped();
    syncPath(temporary, false);
    stopped();
    if (replace) {
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            throw BackupError("Não foi possível dar o nome " + inQuotes(target) + " à cópia.\n" + systemError(errno));
    } else if (const int error = renameNoReplace(temporary, target); error != 0) {
        if (error == EEXIST)
            throw BackupError("O arquivo " + inQuotes(target) + " já existe; nada foi gravado. Escolha outro nome.");
        throw BackupError("Não foi possível dar o nome " + inQuotes(target) + " à cópia.\n" + systemError(error));
    }
    d_->temporary.path.clear();  // it has its name now
    syncPath(d_->folder.string(), true);
    return records;
}

int copyLibrary(const std::string& source, const std::string& target, bool replace, const std::atomic<bool>* stop) {
    std::error_code ec;
    if (!replace && fs::exists(fs::symlink_status(target, ec)))
        throw BackupError("O arquivo " + inQuotes(target) + " já existe; nada foi gravado. Escolha outro nome.");
    const fs::path folder = fs::absolute(target).parent_path();
    if (!fs::is_directory(folder, ec)) throw BackupError("A pasta " + inQuotes(folder.string()) + " não existe.");
    store::LibraryReader src(source, "a biblioteca " + inQuotes(source), raiseBackupError);
    // Behind a busy writer a reader may wait its turn for a while.
    sqlite3_busy_timeout(src.get(), 15000);
    // Checked inside one read, then released.
    src.requireLibraryLayout();
    src.release();
    IncrementalCopy copy(src.get(), source, target);
    // Each step takes the read lock for a few pages only. A commit by another
    // connection between steps makes SQLite start the copy over, which keeps
    // it consistent; after a few restarts this program's copy holds one read
    // for the rest, so a writer in a loop cannot starve it. (The window's own
    // copy reads through the window's connection and never holds the lock.)
    int waits = 0;
    bool holding = false;
    struct Release {
        sqlite3* db;
        bool& holding;
        ~Release() {
            if (holding) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    } release{src.get(), holding};
    for (;;) {
        if (stop && stop->load()) throw BackupError("Cópia interrompida: o Korvana foi fechado.");
        const IncrementalCopy::Progress p = copy.step(256);
        if (p == IncrementalCopy::Progress::Done) break;
        if (p == IncrementalCopy::Progress::More) {
            if (copy.restarts() >= 3 && !holding &&
                sqlite3_exec(src.get(), "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr) ==
                    SQLITE_OK)
                holding = true;
            continue;
        }
        if (++waits >= 200)
            throw BackupError("Não foi possível copiar " + inQuotes(source) + " para " + inQuotes(target) +
                              ": a biblioteca ficou bloqueada por outro programa.");
        sqlite3_sleep(50);
    }
    if (holding) {
        sqlite3_exec(src.get(), "COMMIT", nullptr, nullptr, nullptr);
        holding = false;
    }
    return copy.complete(replace, stop);
}

std::vector<Date> copiesToKeep(std::vector<Date> dates, Date today) {
    std::sort(dates.begin(), dates.end(), std::greater<>());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    std::vector<Date> keep;
    // Copies from the future are kept apart: whenever they were made, no
    // copy made today may make room for them.
    while (!dates.empty() && dates.front() > today) {
        keep.push_back(dates.front());
        dates.erase(dates.begin());
    }
    for (std::size_t i = 0; i < dates.size() && i < 7; ++i) keep.push_back(dates[i]);
    // Weeks run Monday to Sunday; 1970-01-01, day 0, was a Thursday.
    auto weekOf = [](Date d) {
        const long days = d.time_since_epoch().count() + 3;
        return days >= 0 ? days / 7 : (days - 6) / 7;
    };
    int weeks = 0;
    long lastWeek = 0;
    for (Date d : dates) {
        const long w = weekOf(d);
        if (weeks > 0 && w == lastWeek) continue;
        lastWeek = w;
        if (++weeks > 4) break;
        if (std::find(keep.begin(), keep.end(), d) == keep.end()) keep.push_back(d);
    }
    std::sort(keep.begin(), keep.end());
    return keep;
}

std::vector<CopyInfo> listCopies(const fs::path& folder) {
    std::vector<CopyInfo> copies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError)) continue;
        if (auto d = parseCopyName(entry.path().filename().string()))
            copies.push_back(CopyInfo{*d, entry.path(), entry.file_size(fileError)});
    }
    std::sort(copies.begin(), copies.end(), [](const CopyInfo& a, const CopyInfo& b) { return a.date < b.date; });
    return copies;
}

fs::path prepareCopiesFolder(const fs::path& library, const fs::path& root) {
    fs::path folder = root / backupFolderName(library);
    std::error_code ec;
    makeFolders(folder, ec);
    if (!fs::is_directory(folder))
        throw BackupError("Não foi possível criar a pasta " + inQuotes(folder.string()) + ".\n" + ec.message());
    const std::string identity = libraryIdentity(library).string() + "\n";
    if (readFile(folder / kIdentityFile) != identity) writeSmallFile(folder / kIdentityFile, identity);
    removeDeadPartials(folder);
    return folder;
}

void applyRetention(const fs::path& folder, Date day) {
    std::error_code ec;
    std::vector<Date> dates;
    const std::vector<CopyInfo> copies = listCopies(folder);
    for (const CopyInfo& c : copies) dates.push_back(c.date);
    const std::vector<Date> keep = copiesToKeep(dates, day);
    bool removed = false;
    for (const CopyInfo& c : copies)
        if (std::find(keep.begin(), keep.end(), c.date) == keep.end()) removed = fs::remove(c.file, ec) || removed;
    removed = fs::remove(folder / kFailureFile, ec) || removed;
    // Else a power cut may bring the removed copies back.
    if (removed) syncPath(folder.string(), true);
}

void recordFailure(const fs::path& folder, const std::string& error) {
    try {
        if (fs::is_directory(folder)) writeSmallFile(folder / kFailureFile, nowText() + "\n" + error + "\n");
    } catch (const std::exception&) {
        // Nowhere to record it: check then finds no recent copy.
    }
}

DailyResult dailyBackup(const fs::path& library, const fs::path& root, Date day, const std::atomic<bool>* stop) {
    DailyResult result;
    result.file = root / backupFolderName(library) / (dateText(day) + ".db");
    try {
        const fs::path folder = prepareCopiesFolder(library, root);
        std::error_code ec;
        if (fs::exists(result.file, ec)) {
            result.kind = DailyResult::AlreadyToday;
        } else {
            copyLibrary(library.string(), result.file.string(), true, stop);
            result.kind = DailyResult::Made;
        }
        applyRetention(folder, day);
    } catch (const std::exception& e) {
        result.kind = DailyResult::Failed;
        result.error = e.what();
        recordFailure(result.file.parent_path(), result.error);
    }
    return result;
}

std::optional<std::string> lastFailure(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder / kFailureFile, ec)) return std::nullopt;
    return readFile(folder / kFailureFile);
}

}  // namespace korvana::backup
