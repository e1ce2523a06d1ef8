// Replays the interchange fuzzers' seeds and every input a fuzzer ever failed
// on (fuzz/regressions/<target>/) through the targets' own checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"

extern "C" int korvanaFuzzParadox(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzJson(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = KORVANA_FUZZ_DIR;

void replay(const std::string& corpus, const std::string& target, int (*entry)(const std::uint8_t*, std::size_t)) {
    std::vector<fs::path> files;
    for (const fs::path& dir : {kFuzzDir / "corpus" / corpus, kFuzzDir / "regressions" / target}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no inputs under " << kFuzzDir;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string b = korvana::testing::bytesOf(f.string());
        entry(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    }
}

TEST(InterchangeFuzzReplay, ParadoxInputs) { replay("paradox", "fuzz_paradox", korvanaFuzzParadox); }
TEST(InterchangeFuzzReplay, JsonInputs) { replay("json", "fuzz_json", korvanaFuzzJson); }

}  // namespace
