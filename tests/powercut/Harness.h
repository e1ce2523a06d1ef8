// Runs one command again and again, cutting the power at each of its
// moments, and checks what the folders hold afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvana::testing::powercut {

// What each named file holds, as the next start would read it.
using State = std::map<std::string, std::string>;
std::string show(const State& s);

// A library read through the real VFS (a hot journal rolled back first):
// "absent", the bytes of a file that is not SQLite, the integrity check's
// complaint, or the rows.
std::string stateOf(const std::string& path);

// One run of a command on fresh folders.
class Run {
public:
    virtual ~Run() = default;
    virtual std::vector<std::string> folders() const = 0;  // watched, the library's first
    virtual std::string library() const;                   // banco.db in the first folder
    virtual State state() const { return {{"banco.db", stateOf(library())}}; }
    virtual bool command() = 0;  // true when it reported success
    virtual void close() {}      // lets go of every file
    // Whether a cut before the command returned may leave `s`.
    virtual bool acceptable(const State& s, const State& before, const State& after) const {
        return s == before || s == after;
    }
};

// Every file whole, either as it was or as the command left it; a file
// missing before or after may be missing.
bool eachFileOldOrNew(const State& s, const State& before, const State& after);

struct Scenario {
    std::string name;
    std::function<std::unique_ptr<Run>()> make;
};

struct Tally {
    int cutPoints = 0, runs = 0, before = 0, after = 0;
    int failedSyncs = 0, recoveryCuts = 0;
    std::size_t events = 0;
    std::vector<std::string> violations;   // the command broke a promise
    std::vector<std::string> modelFaults;  // the test itself went wrong
};

// Cuts at every sync, folder sync and folder change, at some writes and once
// the command has returned, each with the three patterns of folder entries;
// fails each file sync once; cuts again while a hot journal is rolled back.
Tally exercise(const Scenario& scenario, int index);

std::vector<Scenario> scenarios();  // the program's commands
std::vector<Scenario> controls();   // commands known to be unsafe

}  // namespace korvana::testing::powercut
