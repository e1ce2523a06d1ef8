/*
 * Runs a scenario's command over and over on the simulated disk, cuts the power at chosen events
 * and compares what is left with the states around an uncut run. exercise() drives it: the uncut
 * run gives the events and both states, then come the cuts, second cuts during journal recovery,
 * and runs where one sync fails. States are plain text, so comparing them is comparing strings. In
 * each run the model is armed before the command, and the run is closed and the cut applied before
 * the state is read.
 */
#include "powercut/Harness.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

#include "powercut/SimulatedDisk.h"
#include "support/Files.h"

namespace korvana::testing::powercut {

namespace fs = std::filesystem;

std::string show(const State& s) {
    std::string out;
    for (const auto& [name, content] : s) out += "[" + name + "]\n" + content + "\n";
    return out;
}

// Errors become part of the text instead of being thrown, so a damaged library simply compares
// unequal. A file without SQLite's header is given as its bytes: one holding "abc" gives
// "bytes:abc".
std::string stateOf(const std::string& path) {
    if (!fs::exists(path)) return "absent";
    if (bytesOf(path).rfind("SQLite format 3", 0) != 0) return "bytes:" + bytesOf(path);
    sqlite3* db = nullptr;
    std::string out;
    // Read-write, because a read-only connection could not roll back a hot journal. Naming the
    // "unix" VFS keeps the reading independent of whichever VFS is the default.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
        out = std::string("cannot open: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return out;
    }
    auto rows = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(db);
        std::string text;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* p = sqlite3_column_text(st, c);
                // Each cell is its type code, a colon, its text and a bar, so null ("5:|") and
                // empty text ("3:|") stay apart. The byte count keeps text after a NUL.
                text += std::to_string(sqlite3_column_type(st, c)) + ":" +
                        (p ? std::string(reinterpret_cast<const char*>(p), std::size_t(sqlite3_column_bytes(st, c)))
                           : std::string()) +
                        "|";
            }
            text += "\n";
        }
        // A read that breaks off keeps its rows and adds the error, so it cannot pass for a
        // shorter table.
        if (rc != SQLITE_DONE) text += std::string("error: ") + sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return text;
    };
    const std::string integrity = rows("PRAGMA integrity_check");
    // A sound database answers with the single text cell "ok". Otherwise the report takes the
    // place of the rows.
    if (integrity != "3:ok|\n")
        out = "integrity: " + integrity;
    else
        out = rows("SELECT rowid, ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM snippets ORDER BY rowid");
    // The trash and the earlier versions, when there are any: they change
    // with the records or not at all. Their dates differ from run to run.
    if (integrity == "3:ok|\n" && rows("SELECT 1 FROM sqlite_schema WHERE name = 'korvana_trash'") == "1:1|\n")
        out += "trash:\n" +
               rows("SELECT entry, bytes, is_category, root_id, parent_id, snippets, categories, what, parent_path "
                    "FROM korvana_trash ORDER BY entry") +
               rows("SELECT rowid, * FROM korvana_trash_rows ORDER BY rowid") + "versions:\n" +
               rows("SELECT version, row_key, kind, bytes, first, second FROM korvana_versions ORDER BY version") +
               rows("SELECT bytes FROM korvana_history_totals");
    // A journal whose header never reached the disk may be left: it is not
    // hot, SQLite ignores it and deletes it at the next write.
    sqlite3_close(db);
    return out;
}

std::string Run::library() const { return (fs::path(folders().front()) / "banco.db").string(); }

// Judges each file by itself, so one file new and another still old is accepted.
bool eachFileOldOrNew(const State& s, const State& before, const State& after) {
    std::set<std::string> names;
    for (const State* m : {&s, &before, &after})
        for (const auto& [name, content] : *m) names.insert(name);
    for (const std::string& name : names) {
        const auto at = s.find(name), b = before.find(name), a = after.find(name);
        if (at == s.end()) {
            // A file missing from s is wrong only if it exists both before and after; otherwise
            // its absence is one of the two states.
            if (b != before.end() && a != after.end()) return false;
        } else if (!(b != before.end() && b->second == at->second) && !(a != after.end() && a->second == at->second)) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr int kRandomWrites = 6;  // write events cut at, per scenario, besides every sync and entry
constexpr int kPatterns = 3;      // drop patterns per cut point: the three ways of folder entries
constexpr int kRecoveryWrites = 2;

// A folder's files and sub-folders, to put back as they were.
using Tree = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A folder is stored with nullopt and an empty file with an empty string, so both come back as
// they were.
Tree readTree(const fs::path& root) {
    Tree t;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string at = fs::relative(e.path(), root).string();
        if (e.is_directory())
            t.emplace_back(at, std::nullopt);
        else if (e.is_regular_file())
            t.emplace_back(at, bytesOf(e.path().string()));
    }
    return t;
}

void writeTree(const fs::path& root, const Tree& t) {
    // Emptying the root first also removes files that an earlier recovery added.
    for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
    for (const auto& [at, content] : t) {
        if (!content) {
            fs::create_directories(root / at);
        } else {
            fs::create_directories((root / at).parent_path());
            writeBytes((root / at).string(), *content);
        }
    }
}

// What the window does first on opening the library: a hot journal is
// rolled back.
void recover(const std::string& library) {
    sqlite3* db = nullptr;
    // Opening alone reads nothing; the SELECT makes SQLite look for a hot journal and roll it
    // back. EXTRA comes first so that it already governs the rollback.
    if (sqlite3_open_v2(library.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA synchronous = EXTRA; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Which events to cut before: every one but the writes, some writes.
std::set<long> cutPoints(const std::vector<EventKind>& events, int writes, std::uint64_t seed) {
    std::set<long> points;
    std::vector<long> w;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i] == EventKind::Write || events[i] == EventKind::Truncate)
            w.push_back(long(i));
        else
            points.insert(long(i));
    }
    std::mt19937_64 pick(seed);
    // The same write can be drawn twice and the set keeps it once, so writes is an upper limit.
    // The fixed seed gives the same cuts in every run.
    for (int i = 0; i < writes && !w.empty(); ++i) points.insert(w[pick() % w.size()]);
    return points;
}

}  // namespace

// Returns two kinds of trouble: modelFaults, where the model or scenario did not work as the
// checks require, and violations, where the command left an unacceptable state. A fault in the
// uncut run ends the exercise early, as its events and states are the measure for the rest.
Tally exercise(const Scenario& scenario, int index) {
    Tally t;
    auto fault = [&](const std::string& what) { t.modelFaults.push_back(scenario.name + ": " + what); };
    auto broke = [&](const std::string& what, const State& s) {
        // Only the first five violations carry the full state; later ones are still listed by
        // name.
        if (t.violations.size() < 5)
            t.violations.push_back(scenario.name + ": " + what + "\n" + show(s));
        else
            t.violations.push_back(scenario.name + ": " + what);
    };

    // A run without a cut: how many events, the states around it.
    State before, after;
    std::vector<EventKind> events;
    {
        auto run = scenario.make();
        before = run->state();
        arm(run->folders(), -1, 0);
        const bool ok = run->command();
        events = powercut::events();
        const int missed = missedEntries();
        run->close();
        disarmAndApplyCut();
        after = run->state();
        if (!ok) fault("the command failed without a cut");
        if (missed) fault(std::to_string(missed) + " folder changes the model did not see");
        // With equal states, a lost change could not be told from a kept one.
        if (before == after) fault("the command changed nothing");
        if (!t.modelFaults.empty()) return t;
    }
    t.events = events.size();

    std::set<long> points = cutPoints(events, kRandomWrites, 0x5eed0000 + std::uint64_t(index));
    // One point past the last event: the command has returned, so only the state after it is
    // accepted.
    points.insert(long(events.size()));
    for (long at : points) {
        ++t.cutPoints;
        for (int pattern = 0; pattern < kPatterns; ++pattern) {
            const std::string where = "cut before event " + std::to_string(at) + " of " +
                                      std::to_string(events.size()) + ", pattern " + std::to_string(pattern);
            auto run = scenario.make();
            // The seed leaves the pattern as its remainder by 3: event 2 with pattern 1 gives 3 *
            // 2001 + 1 = 6004, remainder 1.
            arm(run->folders(), at,
                kPatterns * (1000 * std::uint64_t(at) + std::uint64_t(pattern)) + std::uint64_t(pattern));
            const bool ok = run->command();
            // No event has the number events.size(), so at that point the cut has to be made here.
            cutNow();
            const int missed = missedEntries();
            run->close();
            if (!disarmAndApplyCut()) fault(where + ": no cut");
            if (missed) fault(where + ": " + std::to_string(missed) + " folder changes the model did not see");
            ++t.runs;
            const fs::path folder = run->folders().front();
            // Must come before state(), which opens the library and may roll back and delete the
            // very journal the second cut needs.
            const Tree cutImage = readTree(folder);
            const State s = run->state();
            const bool returned = at == long(events.size());
            if (returned && !ok) broke(where + ": the command failed", s);
            if (returned ? s != after : !run->acceptable(s, before, after))
                broke(where + (returned ? ": a command that returned was lost" : ": neither before nor after"), s);
            t.before += s == before;
            t.after += s == after;

            // A second cut while the next start rolls a hot journal back.
            const std::string journal = fs::path(run->library() + "-journal").filename().string();
            // An empty journal cannot be hot, so there would be no rollback to interrupt. One
            // pattern per cut point keeps the number of runs down.
            if (pattern != 0 || std::none_of(cutImage.begin(), cutImage.end(), [&](const auto& e) {
                    return e.first == journal && e.second && !e.second->empty();
                }))
                continue;
            std::vector<EventKind> recovery;
            writeTree(folder, cutImage);
            arm({folder.string()}, -1, 0);
            recover(run->library());
            recovery = powercut::events();
            disarmAndApplyCut();
            if (recovery.empty()) continue;
            for (long k : cutPoints(recovery, kRecoveryWrites, std::uint64_t(at))) {
                // Each recovery changes the folder, so every second cut starts again from the same
                // image.
                writeTree(folder, cutImage);
                arm({folder.string()}, k, std::uint64_t(k) * kPatterns + std::uint64_t(k % kPatterns));
                recover(run->library());
                cutNow();
                disarmAndApplyCut();
                ++t.recoveryCuts;
                // Reading the state finishes any interrupted rollback. The result must equal s,
                // which came from the same image without a second cut.
                const State again = run->state();
                if (again != s)
                    broke(where + ", then before event " + std::to_string(k) +
                              " of the recovery: not what the "
                              "recovery gives",
                          again);
            }
        }
    }

    // Each file sync fails once; the power is cut once the command returns.
    long syncs = 0;
    for (EventKind k : events) syncs += k == EventKind::Sync;
    for (long j = 0; j < syncs; ++j) {
        auto run = scenario.make();
        arm(run->folders(), -1, std::uint64_t(j) * kPatterns, j);
        const bool ok = run->command();
        cutNow();
        const bool failed = syncFailed();
        run->close();
        disarmAndApplyCut();
        ++t.failedSyncs;
        const State s = run->state();
        const std::string where = "sync " + std::to_string(j) + " of " + std::to_string(syncs) + " failed";
        if (!failed) fault(where + ": not reached");
        // A command that reports success after a failed sync must have kept its change; one that
        // reports failure may leave any acceptable state.
        if (ok ? s != after : !run->acceptable(s, before, after))
            broke(where + (ok ? ": the command reported success and lost it" : ": neither before nor after"), s);
    }
    return t;
}

}  // namespace korvana::testing::powercut
