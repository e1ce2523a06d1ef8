// Shared by the import tests: a library and a folder of sources, and a
// library read back through list and show (korvana-db run in-process and the
// user's folders from UserFolders.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/CapturedRun.h"
#include "support/Files.h"
#include "support/TestTable.h"
#include "support/UserFolders.h"
#include "text/Terminal.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {

// A library holding one category of its own, and a folder for sources.
struct Workbench {
    TempDir dir;
    std::string library = dir.file("banco.db");
    Workbench() { writeTable(library, {category(1, 0, "Minha"), snippet(1, "antigo", std::string("x"))}); }
    std::string source(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path p = dir.path() / "origem" / name;
        std::filesystem::create_directories(p.parent_path());
        writeBytes(p.string(), bytes);
        return p.string();
    }
    std::string sourceFolder() const { return (dir.path() / "origem").string(); }
};

// Every snippet path `list` prints, under the given top category (its prefix dropped).
inline std::vector<std::string> listed(const std::string& library, const std::string& top) {
    const CommandResult r = korvanaDb({"list", library});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('\t'));
        if (line.rfind(top + "/", 0) == 0) out.push_back(line.substr(top.size() + 1));
    }
    return out;
}

// The code (or the notes) `show` writes for a path.
inline std::string shown(const std::string& library, const std::string& path, bool notes = false) {
    std::vector<std::string> args{"show", path};
    if (notes) args.push_back("--notes");
    args.push_back(library);
    const CommandResult r = korvanaDb(args);
    EXPECT_EQ(r.code, 0) << path << ": " << r.err;
    return r.out;
}

// The new category's name of today's first import from `program`.
std::string todaysCategory(const std::string& program);

}  // namespace korvana::testing
