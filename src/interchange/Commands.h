// The commands of korvana-db: one table of names, arguments and handlers,
// what they print and the exit codes (0 done, 1 refused or failed, 2 wrong
// arguments). Everything printed is Portuguese, control characters escaped.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvana::interchange {

// Where a command prints: its report, and the reasons it stopped.
struct Terminal {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    void say(const std::string& line) const;       // a line of the report
    void complain(const std::string& line) const;  // "korvana-db: " + line, on err
};

struct Command {
    const char* name;
    const char* arguments;  // as the usage shows them
    const char* summary;    // one line of help
    int minArguments, maxArguments;
    // Runs with the arguments after the name; returns the exit code. An
    // exception ends it with exit 1 and its message.
    int (*run)(const std::vector<std::string>& arguments, const Terminal& terminal);
};

// Every command of korvana-db, in the order the help lists them.
const std::vector<Command>& commands();

// The whole tool: korvana-db's main.
int runKorvanaDb(int argc, char** argv, const Terminal& terminal = {});

}  // namespace korvana::interchange
