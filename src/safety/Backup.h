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
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvana::safety {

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
std::string dateText(Date d);  // AAAA-MM-DD
std::optional<Date> parseCopyName(const std::string& fileName);  // "AAAA-MM-DD.db"

// Copies `source` into the new file `target` (refused when it exists) through
// a temporary file beside it, renamed once complete and on disk. Returns the
// number of records in the copy. `stop`, when set, abandons the copy.
int copyLibrary(const std::string& source, const std::string& target, bool replace = false,
                const std::atomic<bool>* stop = nullptr);

// Which dated copies to keep: the newest copy of each of the 7 newest days
// that have one, and the newest copy of each of the 4 newest weeks (Monday
// to Sunday) that have one.
std::vector<Date> copiesToKeep(std::vector<Date> dates);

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

// The failure record of the library's folder, if any: its first line is the
// date and time, the rest the message.
std::optional<std::string> lastFailure(const fs::path& folder);

// The window's automatic backup: a thread of its own, at a low priority, with
// its own connection. Destroying it asks a running copy to stop and waits.
class AutomaticBackup {
public:
    AutomaticBackup() = default;
    ~AutomaticBackup();
    AutomaticBackup(const AutomaticBackup&) = delete;
    AutomaticBackup& operator=(const AutomaticBackup&) = delete;

    // Starts once; later calls do nothing.
    void start(const std::string& library);
    bool started() const { return thread_.joinable(); }
    // Waits for the copy to end, without stopping it.
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace korvana::safety
