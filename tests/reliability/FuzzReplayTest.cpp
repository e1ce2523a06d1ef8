// Replays the fuzzers' seed corpus and every input a fuzzer ever failed on
// (fuzz/regressions/<target>/) through the fuzz targets' own checks, so each
// past finding stays fixed in the ordinary test run. A failed check aborts.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/FuzzReplay.h"

extern "C" int korvanaFuzzSettings(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzDatabase(const std::uint8_t* data, std::size_t size);

namespace {

using korvana::testing::replayFuzzInputs;

TEST(FuzzReplay, SettingsInputs) { replayFuzzInputs("settings", "fuzz_settings", korvanaFuzzSettings); }
TEST(FuzzReplay, DatabaseInputs) { replayFuzzInputs("database", "fuzz_database", korvanaFuzzDatabase); }

}  // namespace
