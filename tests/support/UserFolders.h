// Shared by the backup and reading tests: the user's data folder and library folder point
// into a temporary folder for the whole run, so no test writes into the real
// home; commands run in-process with their output captured.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "backup/Backup.h"
#include "support/CapturedRun.h"
#include "support/TestTable.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {

// A copy's day, as the backups name them.
inline backup::Date day(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return backup::Date(year_month_day{year(y), month(m), std::chrono::day(d)});
}

inline CommandResult korvanaDb(std::vector<std::string> args) {
    return runCaptured(std::move(args), [](int argc, char** argv, std::FILE* out, std::FILE* err) {
        return tools::runKorvanaDb(argc, argv, {out, err});
    });
}

// A per-run folder standing in for $XDG_DATA_HOME and $KORVANA_LIBRARY.
class UserFolders : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = new TempDir();
        setenv("XDG_DATA_HOME", dir_->file("data").c_str(), 1);
        setenv("KORVANA_LIBRARY", dir_->file("Korvana").c_str(), 1);
        setenv("HOME", dir_->file("home").c_str(), 1);
    }
    void TearDown() override { delete dir_; }

private:
    TempDir* dir_ = nullptr;
};

inline std::string dataHome() { return std::getenv("XDG_DATA_HOME"); }

}  // namespace korvana::testing
