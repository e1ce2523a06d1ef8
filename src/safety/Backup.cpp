#include "safety/Backup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "safety/Db.h"
#include "store/LibraryRead.h"
#include "store/SnippetTable.h"

namespace korvana::safety {

namespace {

const char* const kIdentityFile = "biblioteca.txt";
const char* const kFailureFile = "falha.txt";
const char* const kPartialMark = ".parcial-";

std::string systemError(int error) { return std::strerror(error); }

// A new, empty, uniquely named file in `folder` for a copy in the making;
// hidden, and named so that no one takes it for a finished copy.
std::string makeTemporary(const fs::path& folder, const std::string& forName) {
    std::string pattern = (folder / ("." + forName + kPartialMark + "XXXXXX")).string();
    // mkstemp creates the file and writes the chosen name over the X's in pattern, so pattern then
    // holds the real path. The descriptor is closed at once because callers reopen the file by
    // name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw SafetyError("Não foi possível criar um arquivo em " + inQuotes(folder.string()) + ".\n" +
                          systemError(errno));
    ::close(fd);
    return pattern;
}

void syncPath(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    // Kept before close, which may change errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    // Some file systems cannot sync a folder; the file itself is on disk.
    if (!ok && !directory)
        throw SafetyError("Não foi possível gravar " + inQuotes(path) + " no disco.\n" + systemError(error));
}

// Renames without replacing an existing file: EEXIST when one is there.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean that the flag is not supported here; any other, EEXIST included,
    // goes back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without renameat2's flags: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// 64-bit FNV-1a. Its result is part of folder names on disk, so a different hash would make every
// library start a new folder and lose sight of its earlier copies.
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
    // Keeps at most 48 bytes. When the first byte to be dropped continues a character (10xxxxxx),
    // the cut moves back to that character's start: a two-byte character at positions 47 and 48
    // goes entirely, leaving 47 bytes.
    std::size_t cut = std::min<std::size_t>(name.size(), 48);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name.empty() ? std::string("raiz") : name;
}

// A file that cannot be opened reads as empty text. dailyBackup counts on this: a missing identity
// file differs from the expected text and so gets written.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small text file written whole or not at all.
void writeSmallFile(const fs::path& p, const std::string& text) {
    const std::string tmp = makeTemporary(p.parent_path(), p.filename().string());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            ::unlink(tmp.c_str());
            throw SafetyError("Não foi possível gravar " + inQuotes(p.string()) + ".");
        }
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
        throw SafetyError("Não foi possível gravar " + inQuotes(p.string()) + ".\n" + systemError(error));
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

// Copies abandoned by a killed program; an hour is far more than any copy takes.
void removeStalePartials(const fs::path& folder) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Both the leading dot and the mark are required, so finished copies and the text files of
        // the folder are passed over.
        if (name.empty() || name[0] != '.' || name.find(kPartialMark) == std::string::npos) continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(entry.path(), timeError);
        // Younger partial files stay, since another process may still be writing them.
        if (!timeError && now - written > std::chrono::hours(1)) fs::remove(entry.path(), timeError);
    }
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
    // Links in the part of the path that exists are resolved, so a library opened through a link
    // and by its real path has one identity, and therefore one backup folder.
    fs::path p = fs::weakly_canonical(fs::absolute(library, ec), ec);
    return ec ? fs::absolute(library).lexically_normal() : p;
}

std::string backupFolderName(const fs::path& library) {
    const fs::path id = libraryIdentity(library);
    std::string name = id.parent_path().filename().string();
    // /home/ana/notas/banco.db gives "notas", and outra.db in the same folder gives "notas-outra".
    // The name is empty for a banco.db directly under the root folder; readableName then supplies
    // one.
    if (id.filename() != "banco.db") name += (name.empty() ? "" : "-") + id.stem().string();
    char hash[16];
    const std::uint64_t h = fnv1a(id.string());
    // The cast keeps the low 32 bits only, so the high half is mixed in first. The hash keeps
    // apart libraries whose folders have the same name in different places.
    std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(h ^ (h >> 32)));
    return readableName(name) + "-" + hash;
}

Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0. The local calendar day is stored as if it were a
    // UTC day: a Date here is a label for a day, not an instant, and must not be converted between
    // time zones again.
    return std::chrono::year_month_day{std::chrono::year(tm.tm_year + 1900), std::chrono::month(unsigned(tm.tm_mon + 1)),
                                       std::chrono::day(unsigned(tm.tm_mday))};
}

std::string dateText(Date d) {
    const std::chrono::year_month_day ymd{d};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return buf;
}

std::optional<Date> parseCopyName(const std::string& name) {
    // The length is tested first because the fixed positions read afterwards exist only in a name
    // of 13 characters.
    if (name.size() != 13 || name.compare(10, 3, ".db") != 0 || name[4] != '-' || name[7] != '-') return std::nullopt;
    // stoi would throw on letters and accept a sign or leading spaces, so digits are required
    // beforehand.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(name.substr(0, 4))),
                                          std::chrono::month(unsigned(std::stoi(name.substr(5, 2)))),
                                          std::chrono::day(unsigned(std::stoi(name.substr(8, 2))))};
    // Without this, 2023-02-30 would convert to 2 March and the file would count as a copy of that
    // day.
    if (!ymd.ok()) return std::nullopt;
    return Date(ymd);
}

int copyLibrary(const std::string& source, const std::string& target, bool replace, const std::atomic<bool>* stop) {
    std::error_code ec;
    // An early refusal that saves a useless copy. symlink_status does not follow links, so a link
    // to nowhere also counts as an existing name. A name taken while the copy runs is caught later
    // by renameNoReplace.
    if (!replace && fs::exists(fs::symlink_status(target, ec)))
        throw SafetyError("O arquivo " + inQuotes(target) + " já existe; nada foi gravado. Escolha outro nome.");
    fs::path folder = fs::absolute(target).parent_path();
    if (!fs::is_directory(folder, ec)) throw SafetyError("A pasta " + inQuotes(folder.string()) + " não existe.");
    // Created in the target's own folder because a rename cannot cross file systems.
    const std::string temporary = makeTemporary(folder, fs::path(target).filename().string());
    int records = 0;
    try {
        {
            Db src;
            src.open(source, SQLITE_OPEN_READONLY, "a biblioteca " + inQuotes(source));
            // Behind a busy writer a reader may wait its turn for a while;
            // nobody waits for the copy.
            sqlite3_busy_timeout(src.get(), 15000);
            {
                // Checked inside one read, then released: the copy below must
                // not keep the window's saves waiting.
                src.exec("BEGIN");
                requireLibraryLayout(src, source);
                src.exec("COMMIT");
            }
            Db dst;
            dst.open(temporary, SQLITE_OPEN_READWRITE, "a cópia " + inQuotes(temporary));
            // No one knows the file by a name until it is complete.
            dst.exec("PRAGMA journal_mode = OFF");
            // SQLite need not sync while it writes, since syncPath does so once before the rename.
            dst.exec("PRAGMA synchronous = OFF");
            sqlite3_backup* backup = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
            if (!backup) dst.fail("Não foi possível copiar " + inQuotes(source) + ".");
            // Each step takes the read lock for a few pages only, so a save in
            // an open window never waits for the whole copy. A commit by
            // another connection between steps makes SQLite start the copy
            // over, which keeps it consistent; after a few restarts the copy
            // holds one read for the rest, so a busy writer cannot starve it.
            int rc = SQLITE_OK;
            int waits = 0;
            int restarts = 0;
            bool holding = false;
            // -1 means no step has been measured yet, so the first one cannot look like a restart.
            int remaining = -1;
            while (true) {
                if (stop && stop->load()) {
                    sqlite3_backup_finish(backup);
                    if (holding) sqlite3_exec(src.get(), "COMMIT", nullptr, nullptr, nullptr);
                    throw SafetyError("Cópia interrompida: o Korvana foi fechado.");
                }
                rc = sqlite3_backup_step(backup, 256);
                if (rc == SQLITE_DONE) break;
                if (rc == SQLITE_OK) {
                    const int now = sqlite3_backup_remaining(backup);
                    // Pages left should fall with each step, so a rise is taken as a restart: in a
                    // 1000-page file, 744, 488, then 744 again counts one. At the third rise a
                    // read transaction is opened on the source. The SELECT is needed because a
                    // plain BEGIN takes no lock until something is read.
                    if (remaining >= 0 && now > remaining && ++restarts >= 3 && !holding &&
                        sqlite3_exec(src.get(), "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr,
                                     nullptr) == SQLITE_OK)
                        holding = true;
                    remaining = now;
                    continue;
                }
                // At most 199 pauses of 50 ms, about 10 seconds, on top of the connection's busy
                // timeout. waits is not reset after a good step, so the limit covers the whole
                // copy.
                if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 200) {
                    sqlite3_sleep(50);
                    continue;
                }
                break;
            }
            // Called after errors as well, because it frees the backup object, and before the held
            // read on the source is released.
            const int finished = sqlite3_backup_finish(backup);
            if (holding) sqlite3_exec(src.get(), "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_DONE || finished != SQLITE_OK)
                dst.fail("Não foi possível copiar " + inQuotes(source) + " para " + inQuotes(target) + ".");
            // Counted as the window counts: a view that never ends is an
            // error, not a hang.
            try {
                // Counts in the copy rather than in the source, so the figure describes the new
                // file. An error here still leaves the target untouched, because the rename comes
                // later.
                records = int(store::countRecords(dst.get(), temporary, fs::absolute(source).string()));
            } catch (const StoreError& e) {
                throw SafetyError(e.what());
            }
        }
        // The contents must be on disk before the final name is given; otherwise a power cut could
        // leave that name on an incomplete file.
        syncPath(temporary, false);
        if (replace) {
            if (std::rename(temporary.c_str(), target.c_str()) != 0)
                throw SafetyError("Não foi possível dar o nome " + inQuotes(target) + " à cópia.\n" + systemError(errno));
        } else if (const int error = renameNoReplace(temporary, target); error != 0) {
            if (error == EEXIST)
                throw SafetyError("O arquivo " + inQuotes(target) + " já existe; nada foi gravado. Escolha outro nome.");
            throw SafetyError("Não foi possível dar o nome " + inQuotes(target) + " à cópia.\n" + systemError(error));
        }
        syncPath(folder.string(), true);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    return records;
}

std::vector<Date> copiesToKeep(std::vector<Date> dates) {
    // Newest first, because both selections below count from the front; sorting also puts equal
    // dates side by side, as unique needs.
    std::sort(dates.begin(), dates.end(), std::greater<>());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    std::vector<Date> keep;
    for (std::size_t i = 0; i < dates.size() && i < 7; ++i) keep.push_back(dates[i]);
    // Weeks run Monday to Sunday; 1970-01-01, day 0, was a Thursday.
    auto weekOf = [](Date d) {
        // Adding 3 makes each Monday a multiple of 7: Monday 1969-12-29 is day -3 and gives week
        // 0, as Thursday, day 0, does; Monday 1970-01-05, day 4, gives week 1.
        const long days = d.time_since_epoch().count() + 3;
        // Division rounds toward zero, so negative values are shifted down first: Sunday
        // 1969-12-28 is day -4, days is -1, and -7 / 7 gives week -1 instead of 0.
        return days >= 0 ? days / 7 : (days - 6) / 7;
    };
    int weeks = 0;
    long lastWeek = 0;
    for (Date d : dates) {
        const long w = weekOf(d);
        // The first date met in a week is its newest, so the week's others are skipped. In the
        // first round lastWeek holds no real week yet, hence the test of weeks.
        if (weeks > 0 && w == lastWeek) continue;
        lastWeek = w;
        if (++weeks > 4) break;
        // The newest day of a week is often among the seven already. With a copy every day up to
        // Sunday 2024-06-30, the seven are 24 to 30 June and the weeks add 23, 16 and 9 June: ten
        // copies.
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
        // Names that are not a date plus .db, such as biblioteca.txt, stay out of the list, and so
        // out of reach of the deletion in dailyBackup.
        if (auto d = parseCopyName(entry.path().filename().string()))
            copies.push_back(CopyInfo{*d, entry.path(), entry.file_size(fileError)});
    }
    std::sort(copies.begin(), copies.end(), [](const CopyInfo& a, const CopyInfo& b) { return a.date < b.date; });
    return copies;
}

DailyResult dailyBackup(const fs::path& library, const fs::path& root, Date day, const std::atomic<bool>* stop) {
    const fs::path folder = root / backupFolderName(library);
    DailyResult result;
    result.file = folder / (dateText(day) + ".db");
    try {
        std::error_code ec;
        makeFolders(folder, ec);
        if (!fs::is_directory(folder))
            throw SafetyError("Não foi possível criar a pasta " + inQuotes(folder.string()) + ".\n" + ec.message());
        const std::string identity = libraryIdentity(library).string() + "\n";
        if (readFile(folder / kIdentityFile) != identity) writeSmallFile(folder / kIdentityFile, identity);
        removeStalePartials(folder);
        if (fs::exists(result.file, ec)) {
            result.kind = DailyResult::AlreadyToday;
        } else {
            copyLibrary(library.string(), result.file.string(), true, stop);
            result.kind = DailyResult::Made;
        }
        std::vector<Date> dates;
        const std::vector<CopyInfo> copies = listCopies(folder);
        for (const CopyInfo& c : copies) dates.push_back(c.date);
        const std::vector<Date> keep = copiesToKeep(dates);
        bool removed = false;
        for (const CopyInfo& c : copies)
            if (std::find(keep.begin(), keep.end(), c.date) == keep.end()) removed = fs::remove(c.file, ec) || removed;
        removed = fs::remove(folder / kFailureFile, ec) || removed;
        // Else a power cut may bring the removed copies back.
        if (removed) syncPath(folder.string(), true);
    } catch (const std::exception& e) {
        result.kind = DailyResult::Failed;
        result.error = e.what();
        try {
            if (fs::is_directory(folder)) writeSmallFile(folder / kFailureFile, nowText() + "\n" + result.error + "\n");
        } catch (const std::exception&) {
            // Nowhere to record it: check then finds no recent copy.
        }
    }
    return result;
}

std::optional<std::string> lastFailure(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder / kFailureFile, ec)) return std::nullopt;
    return readFile(folder / kFailureFile);
}

AutomaticBackup::~AutomaticBackup() {
    // Set before join: a running copy sees the flag between steps, gives up and removes its
    // temporary file, so the wait is short. The join itself is needed because destroying a
    // joinable std::thread ends the program.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void AutomaticBackup::start(const std::string& library) {
    if (thread_.joinable()) return;
    // Path and date are fixed on the caller's thread and captured by value, so the copy depends
    // neither on the caller's string nor on midnight passing before the thread runs.
    const fs::path path = libraryIdentity(library);
    const Date day = today();
    thread_ = std::thread([this, path, day] {
        // Behind the window: a lower priority for this thread only.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        try {
            // With no backup root, nothing is copied and no failure is recorded.
            if (const auto root = backupRoot()) dailyBackup(path, *root, day, &stop_);
        } catch (...) {
            // Never stops the program.
        }
    });
}

}  // namespace korvana::safety
