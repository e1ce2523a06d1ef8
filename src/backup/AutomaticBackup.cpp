// The window's day's copy: the pages read on the window's thread through its
// own connection, a few at a time between the window's events; the end on a
// thread of its own.
#include <sys/resource.h>
#include <unistd.h>

#include "backup/Backup.h"
#include "store/SnippetTable.h"

namespace korvana::backup {

using std::chrono::milliseconds;

struct AutomaticBackup::Copy {
    sqlite3* source = nullptr;
    std::string library;
    fs::path folder;
    Date day;
    std::unique_ptr<IncrementalCopy> copy;
};

namespace {
// While the table is closed, or between checks.
constexpr milliseconds kNoTable{60 * 1000};
// While the window writes, or the end runs.
constexpr milliseconds kShortWait{100};
}  // namespace

AutomaticBackup::AutomaticBackup() = default;
AutomaticBackup::AutomaticBackup(fs::path root) : root_(std::move(root)) {}

AutomaticBackup::~AutomaticBackup() {
    stop_ = true;
    if (ending_.joinable()) ending_.join();
    copy_.reset();  // on the window's thread: the source is still open
}

bool AutomaticBackup::busy() const { return copy_ != nullptr || ending_.joinable(); }

milliseconds AutomaticBackup::advance(SnippetTable& table, Date day) {
    if (ending_.joinable()) {
        if (!ended_) return kShortWait;
        ending_.join();
        ended_ = false;
        return kCheckEvery;
    }
    sqlite3* source = table.active() ? table.connectionForBackup() : nullptr;
    if (copy_) {
        // The table was closed or opened again meanwhile: the old connection
        // stays allocated for the copy until it is let go here, so a new one
        // never has its address. The copy starts over on the new one.
        if (source != copy_->source || libraryIdentity(table.path()).string() != copy_->library || copy_->day != day) {
            copy_.reset();
            return source ? milliseconds(0) : kNoTable;
        }
        try {
            // The window's thread never waits for another program's lock here.
            switch (copy_->copy->step(kPagesPerStep, false)) {
                case IncrementalCopy::Progress::More: return milliseconds(0);
                case IncrementalCopy::Progress::Busy: return kShortWait;
                case IncrementalCopy::Progress::Done: break;
            }
        } catch (const std::exception& e) {
            recordFailure(copy_->folder, e.what());
            copy_.reset();
            return kCheckEvery;
        }
        ended_ = false;
        ending_ = std::thread([this, copy = std::shared_ptr<Copy>(std::move(copy_))] {
            // Behind the window: a lower priority for this thread only.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
            try {
                copy->copy->complete(true, &stop_);
                applyRetention(copy->folder, copy->day);
            } catch (const std::exception& e) {
                if (!stop_) recordFailure(copy->folder, e.what());
            }
            copy->copy.reset();
            ended_ = true;
        });
        return kShortWait;
    }
    if (!source) return kNoTable;
    const std::optional<fs::path> root = root_ ? root_ : backupRoot();
    if (!root) return kCheckEvery;
    const fs::path library = libraryIdentity(table.path());
    fs::path folder = *root / backupFolderName(library);
    try {
        folder = prepareCopiesFolder(library, *root);
        const fs::path target = folder / (dateText(day) + ".db");
        std::error_code ec;
        if (fs::exists(target, ec)) {
            applyRetention(folder, day);
            return kCheckEvery;
        }
        auto copy = std::make_unique<Copy>();
        copy->source = source;
        copy->library = library.string();
        copy->folder = folder;
        copy->day = day;
        copy->copy = std::make_unique<IncrementalCopy>(source, library.string(), target.string());
        copy_ = std::move(copy);
        return milliseconds(0);
    } catch (const std::exception& e) {
        recordFailure(folder, e.what());
        return kCheckEvery;
    }
}

void AutomaticBackup::runToEnd(SnippetTable& table, Date day) {
    do {
        const milliseconds wait = advance(table, day);
        if (!busy()) break;
        if (wait.count() > 0) std::this_thread::sleep_for(std::min(wait, milliseconds(5)));
    } while (true);
}

}  // namespace korvana::backup
