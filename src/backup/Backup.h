// Copies of a library made with SQLite's online backup API: one consistent
// state of the file, even while Korvana writes to it. On demand (korvana-db
// backup), and automatically once a day into the user's data folder:
//
//   $XDG_DATA_HOME/korvana/backups/   (default ~/.local/share/korvana/backups/)
//     <folder>-<hash>/                one folder per library: the name of the
//                                     library's folder, and 8 hex digits of a
//                                     hash of its full path
//       biblioteca.txt                the library's full path
//       AAAA-MM-DD.db                 one copy per day, named by its date
//       falha.txt                     the last failed automatic copy, if any
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/NewFile.h"

struct sqlite3;

namespace korvana {
class SnippetTable;
}

namespace korvana::backup {

namespace fs = std::filesystem;

using Date = std::chrono::sys_days;

// The folder that holds every library's copies; nothing when neither
// XDG_DATA_HOME (absolute) nor HOME is set.
std::optional<fs::path> backupRoot();
// The library's full path, whether or not the file still exists.
fs::path libraryIdentity(const fs::path& library);
// Its sub-folder under the root.
std::string backupFolderName(const fs::path& library);

// The local date of the system clock.
Date today();
std::string dateText(Date d);                                    // AAAA-MM-DD
std::optional<Date> parseCopyName(const std::string& fileName);  // "AAAA-MM-DD.db"

// Copies `source` into the new file `target` (refused when it exists) through
// a temporary file beside it, renamed once complete and on disk. Returns the
// number of records in the copy. `stop`, when set, abandons the copy. What a
// killed run of the same target left beside it is removed first.
int copyLibrary(const std::string& source, const std::string& target, bool replace = false,
                const std::atomic<bool>* stop = nullptr);

// A copy of the library open on a connection into a new temporary file beside
// `target`, made a few pages at a time. Each step holds the file's read lock
// for its pages only. Writes through `source` itself are carried into the
// copy as they happen; a commit by another connection starts it over. The
// result is always one committed state of the library.
class IncrementalCopy {
public:
    // `sourceName` names the library in messages. Throws BackupError.
    IncrementalCopy(sqlite3* source, const std::string& sourceName, const std::string& target);
    // An unfinished copy is abandoned: its temporary file is removed.
    ~IncrementalCopy();
    IncrementalCopy(const IncrementalCopy&) = delete;
    IncrementalCopy& operator=(const IncrementalCopy&) = delete;

    // More: pages remain. Busy: the source is inside a write of its own, or
    // locked by another program; try again later. Done: every page copied;
    // the source is no longer used. Throws BackupError on a failure. Without
    // `waitForLocks` a lock held by another program is Busy at once, whatever
    // the source's busy timeout.
    enum class Progress { More, Busy, Done };
    Progress step(int pages, bool waitForLocks = true);
    // Pages still to copy, and how often the copy started over.
    int remaining() const;
    int restarts() const { return restarts_; }
    // After Done: counts the copy's records, puts it on disk and gives it the
    // name `target` (over an existing file when `replace`). Uses the copy
    // only, so it may run on another thread. Returns the number of records.
    int complete(bool replace, const std::atomic<bool>* stop = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    int restarts_ = 0;
};

// The renames that never replace, and their exFAT seam for tests, are the
// file module's (files/NewFile.h).
using files::keepUnderName;
using files::renameNoReplace;
using files::simulateFileSystemWithoutLinks;

// Which dated copies to keep: the newest copy of each of the 7 newest days
// that have one, and the newest copy of each of the 4 newest weeks (Monday
// to Sunday) that have one. A copy dated after `today` (made before the
// clock was set back) is kept and counts for none of them, so it never
// pushes out the copies made since.
std::vector<Date> copiesToKeep(std::vector<Date> dates, Date today);

struct CopyInfo {
    Date date;
    fs::path file;
    std::uintmax_t size = 0;
};
// The library's dated copies, oldest first.
std::vector<CopyInfo> listCopies(const fs::path& folder);

struct DailyResult {
    enum Kind { Made, AlreadyToday, Failed } kind = Failed;
    fs::path file;
    std::string error;
};
// Once a day: today's copy of `library` under root, unless it is there, then
// the retention. A failure is written to falha.txt in the library's folder
// (when that can be written) and returned, never thrown.
DailyResult dailyBackup(const fs::path& library, const fs::path& root, Date today,
                        const std::atomic<bool>* stop = nullptr);

// The parts of dailyBackup, for the window's copy. The library's folder under
// root, made and named, with what killed copies left in it removed:
fs::path prepareCopiesFolder(const fs::path& library, const fs::path& root);
// Removes the dated copies the retention does not keep, and the failure record.
void applyRetention(const fs::path& folder, Date today);
// Records a failed automatic copy in falha.txt; never throws.
void recordFailure(const fs::path& folder, const std::string& error);

// The failure record of the library's folder, if any: its first line is the
// date and time, the rest the message.
std::optional<std::string> lastFailure(const fs::path& folder);

// The window's automatic backup, driven by a timer of the window. Each turn
// checks whether the day's copy of the open library is due and, while it is
// made, copies a few pages through the window's own connection (so a save
// never waits for the copy, and never starts it over); the end of the copy
// (the count, the sync, the rename, the retention) runs on a thread of its own.
class AutomaticBackup {
public:
    // root: where the copies go; by default backupRoot() at each check.
    AutomaticBackup();
    explicit AutomaticBackup(fs::path root);
    // Abandons a copy in the making (nothing is left of it) and waits for its end.
    ~AutomaticBackup();
    AutomaticBackup(const AutomaticBackup&) = delete;
    AutomaticBackup& operator=(const AutomaticBackup&) = delete;

    // One turn, on the thread that uses `table`. Returns how long to wait for
    // the next: no time while pages remain, an hour at most otherwise.
    std::chrono::milliseconds advance(SnippetTable& table, Date day);
    // Whether a copy is in the making or ending.
    bool busy() const;
    // Turns until the day's copy is made (or failed): for tests.
    void runToEnd(SnippetTable& table, Date day);

    static constexpr int kPagesPerStep = 64;
    static constexpr std::chrono::minutes kCheckEvery{15};

private:
    struct Copy;
    std::optional<fs::path> root_;
    std::unique_ptr<Copy> copy_;
    std::thread ending_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> stop_{false};
};

}  // namespace korvana::backup
