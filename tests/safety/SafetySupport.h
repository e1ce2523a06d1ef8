// Shared by the safety tests: the user's data folder and library folder point
// into a temporary folder for the whole run, so no test writes into the real
// home; commands run in-process with their output captured.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/TestTable.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {

struct CommandResult {
    int code = -1;
    std::string out, err;
};

inline std::string readAll(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Runs run(argc, argv, out, err) on "korvana-db" and args, its output captured.
template <class Run>
CommandResult runCaptured(std::vector<std::string> args, Run run) {
    args.insert(args.begin(), "korvana-db");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CommandResult r;
    r.code = run(int(args.size()), argv.data(), out, err);
    r.out = readAll(out);
    r.err = readAll(err);
    return r;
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
