// Shared by the import tests: korvana-db run in-process, the user's folders
// inside a temporary folder, and a library read back through list and show.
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
#include "text/Terminal.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {

inline CommandResult korvanaDb(std::vector<std::string> args) {
    return runCaptured(std::move(args), [](int argc, char** argv, std::FILE* out, std::FILE* err) {
        return tools::runKorvanaDb(argc, argv, {out, err});
    });
}

class ImportFolders : public ::testing::Environment {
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
