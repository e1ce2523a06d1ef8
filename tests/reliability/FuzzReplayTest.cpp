// Replays the fuzzers' seed corpus and every input a fuzzer ever failed on
// (fuzz/regressions/<target>/) through the fuzz targets' own checks, so each
// past finding stays fixed in the ordinary test run. A failed check aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"

extern "C" int korvanaFuzzSettings(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzDatabase(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// From the build, not __FILE__, which a compiler cache may make relative.
const fs::path kFuzzDir = KORVANA_FUZZ_DIR;

std::vector<fs::path> inputs(const std::string& corpus, const std::string& target) {
    std::vector<fs::path> out;
    for (const fs::path& dir : {kFuzzDir / "corpus" / corpus, kFuzzDir / "regressions" / target}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void replay(const std::string& corpus, const std::string& target, int (*entry)(const std::uint8_t*, std::size_t)) {
    const auto files = inputs(corpus, target);
    ASSERT_FALSE(files.empty()) << "no inputs under " << kFuzzDir;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string b = korvana::testing::bytesOf(f.string());
        entry(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    }
    ::testing::Test::RecordProperty("inputs", int(files.size()));
}

TEST(FuzzReplay, SettingsInputs) { replay("settings", "fuzz_settings", korvanaFuzzSettings); }
TEST(FuzzReplay, DatabaseInputs) { replay("database", "fuzz_database", korvanaFuzzDatabase); }

}  // namespace
