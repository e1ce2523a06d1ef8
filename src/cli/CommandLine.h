// korvana-db's command line: the table of commands (name, arguments,
// options, help line, handler) and the one parser that reads argv against
// it, prints each command's usage and the tool's help. Exit codes: 0 done,
// 1 refused or failed, 2 a command line that is not understood.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvana::cli {

// Where a command prints: its report, and the reasons it stopped. Every
// text but the bytes `show` writes goes out through escapeControls.
struct Terminal {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // One line of the report on `to` (out by default); a TAB between fields
    // passes (list's "path TAB record").
    void line(std::string_view text, std::FILE* to = nullptr) const;
    // "korvana-db: " + text, on err; its own line ends pass.
    void complain(const std::string& text) const;
};

struct Option {
    const char* name;     // "--record"
    const char* value;    // the word after it as the usage shows it ("N"); nullptr for a flag
    const char* missing;  // a missing value as the error names it ("o número")
    const char* help;     // one line
};

// How a word beginning with "-" that is no option of the command is taken.
enum class Dashes {
    Refused,      // refused; a file of such a name is written "./-x"
    FirstIsTerm,  // the first word is an argument whatever it holds (find's TERM); then refused
    PathEscape,   // refused; a snippet's path writes its "-" as "\x2D"
};

// A command's words once read: its arguments in order and the options given.
struct Invocation {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a flag)
    bool has(std::string_view option) const;
    const std::string* value(std::string_view option) const;  // the last one given; null if none
};

struct Command {
    std::string name;
    std::string synopsis;  // the arguments and options as the usage shows them
    std::string help;      // one line
    int minArguments, maxArguments;
    std::vector<Option> options;
    Dashes dashes;
    std::string note;  // a line after the command's own help; may be empty
    // Returns the exit code. A UsageError ends it with exit 2 and its
    // message, any other exception with exit 1 and its message.
    int (*run)(const Invocation& invocation, const Terminal& terminal);
};

// Commands listed together in the tool's help, with a note after them.
struct Group {
    std::string title;
    std::vector<Command> commands;
    std::string note;  // a line after the group's commands; may be empty
};

// A command line a handler does not understand: exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tool's whole table, with the words around the groups in its help.
struct Table {
    std::string intro;  // the paragraph after the usage line
    std::vector<Group> groups;
    std::string outro;  // the paragraph after the commands
};

// "uso: korvana-db NAME SYNOPSIS", then the help line, the options and the
// note: what `korvana-db NAME --help` prints.
std::string commandHelp(const Command& command);

// Every command of the table: what `korvana-db --help` prints.
std::string toolHelp(const Table& table);

// The whole tool: korvana-db's main over `table`.
int run(const Table& table, int argc, char** argv, const Terminal& terminal = {});

}  // namespace korvana::cli
