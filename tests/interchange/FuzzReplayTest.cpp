// Replays the interchange fuzzers' seeds and every input a fuzzer ever failed
// on (fuzz/regressions/<target>/) through the targets' own checks.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/FuzzReplay.h"

// Each target's source is compiled into the tests with its entry renamed through
// KORVANA_FUZZ_ENTRY, so both can be linked into one program.
extern "C" int korvanaFuzzParadox(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzJson(const std::uint8_t* data, std::size_t size);

namespace {

using korvana::testing::replayFuzzInputs;

TEST(InterchangeFuzzReplay, ParadoxInputs) { replayFuzzInputs("paradox", "fuzz_paradox", korvanaFuzzParadox); }
TEST(InterchangeFuzzReplay, JsonInputs) { replayFuzzInputs("json", "fuzz_json", korvanaFuzzJson); }

}  // namespace
