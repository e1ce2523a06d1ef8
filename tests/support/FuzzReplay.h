// Replays a fuzz target's seeds (fuzz/corpus/<corpus>/) and every input a
// fuzzer ever failed on (fuzz/regressions/<target>/) through the target's
// own checks, so each past finding stays fixed in the ordinary test run. A
// failed check aborts. The fuzz folder comes from the build (KORVANA_FUZZ_DIR),
// not __FILE__, which a compiler cache may make relative.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"

namespace korvana::testing {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

enum class Prefixes { No, Too };

inline void replayFuzzInputs(const std::string& corpus, const std::string& target, FuzzEntry entry,
                             Prefixes prefixes = Prefixes::No) {
    namespace fs = std::filesystem;
    const fs::path fuzz = KORVANA_FUZZ_DIR;
    std::vector<fs::path> files;
    for (const fs::path& dir : {fuzz / "corpus" / corpus, fuzz / "regressions" / target}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no inputs under " << fuzz;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string b = bytesOf(f.string());
        entry(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
        // Every prefix of a seed too, where asked: a cut file is the commonest broken one.
        if (prefixes == Prefixes::Too)
            for (std::size_t n = 0; n < b.size(); n += 1 + b.size() / 64)
                entry(reinterpret_cast<const std::uint8_t*>(b.data()), n);
    }
    ::testing::Test::RecordProperty("inputs", int(files.size()));
}

}  // namespace korvana::testing
