// What both fuzz targets need: a check that aborts, and a scratch directory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__);                                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace korvana::fuzzing {

// A directory of our own, on a memory file system when there is one;
// removed when the process ends.
struct WorkDir {
    std::string path;
    explicit WorkDir(const std::string& name) {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        path = base + "/korvana-fuzz-" + name + "-" + std::to_string(getpid());
        std::filesystem::create_directories(path);
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace korvana::fuzzing
