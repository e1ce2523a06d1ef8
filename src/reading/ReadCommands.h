// korvana-db's commands that check a library and read it from a shell, their
// entries of the tool's one table (tools/ assembles it). Exit codes: 0 done
// (check: the library is whole and every record shows; find: something
// found), 1 refused, failed or (check) problems found, (find) nothing found,
// 2 wrong arguments.
#pragma once

#include <vector>

#include "cli/CommandLine.h"
#include "tree/Tree.h"

namespace korvana::reading {

class Snapshot;

// check, find, show, list, in the order the help lists them.
std::vector<cli::Command> commands();
// The trash and the earlier versions: trash, untrash, versions
// (TrashCommands.cpp). Exit codes: 0 done, 1 refused or failed (untrash:
// nothing written), 2 wrong arguments.
std::vector<cli::Command> historyCommands();
// Both lists, as the tool's help shows them.
std::vector<cli::Command> allCommands();

// Every snippet node at a printed path, in tree order: each category of a
// name is followed, as `list` prints them all. ReadError when there is none.
std::vector<const Node*> nodesAtPath(Snapshot& snapshot, const std::string& path);
// show --version K.
int showVersionCommand(const cli::Invocation& in, const cli::Terminal& io);

}  // namespace korvana::reading
