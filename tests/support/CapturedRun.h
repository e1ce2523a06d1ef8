// A command line run in-process as "korvana-db ARGS", its exit code and
// both output streams captured.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace korvana::testing
