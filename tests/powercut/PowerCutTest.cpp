// Every writing command survives a power cut at any moment: the disk keeps
// only what was synced, plus a random part of what was written since, and
// of the folder changes since their last sync none, a prefix, or a subset
// in any order. Afterwards the library, opened through the real VFS, passes
// PRAGMA integrity_check and holds exactly the state before the command or
// the state after it; once the command has returned, the state after it.
// Commands known to be unsafe must be caught by the same test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "powercut/Harness.h"
#include "powercut/SimulatedDisk.h"

namespace korvana::testing::powercut {
namespace {

namespace fs = std::filesystem;

void install() { powercut::install((fs::temp_directory_path() / "korvana-test-").string()); }

TEST(PowerCut, EveryCommandLeavesTheStateBeforeOrAfterItAndKeepsWhatItReported) {
    install();
    Tally all;
    int index = 0;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        const Tally t = exercise(scenario, index++);
        for (const std::string& f : t.modelFaults) ADD_FAILURE() << "the test went wrong: " << f;
        for (std::size_t i = 0; i < t.violations.size() && i < 5; ++i) ADD_FAILURE() << t.violations[i];
        if (t.violations.size() > 5) ADD_FAILURE() << t.violations.size() << " violations in all";
        std::printf("%s: %zu events, %d cut points, %d runs, %d failed syncs, %d cuts during recovery\n",
                    scenario.name.c_str(), t.events, t.cutPoints, t.runs, t.failedSyncs, t.recoveryCuts);
        all.cutPoints += t.cutPoints;
        all.runs += t.runs;
        all.before += t.before;
        all.after += t.after;
        all.failedSyncs += t.failedSyncs;
        all.recoveryCuts += t.recoveryCuts;
    }
    std::printf("power cuts: %d scenarios, %d cut points, %d runs (the state before the command %d times, after it "
                "%d times), %d runs with a failed sync, %d second cuts during recovery\n",
                index, all.cutPoints, all.runs, all.before, all.after, all.failedSyncs, all.recoveryCuts);
}

// The negative control: if the model or the checks stopped finding these,
// the test above would prove nothing.
TEST(PowerCut, CommandsKnownToBeUnsafeAreCaught) {
    install();
    int index = 0;
    for (const Scenario& scenario : controls()) {
        SCOPED_TRACE(scenario.name);
        const Tally t = exercise(scenario, index++);
        for (const std::string& f : t.modelFaults) ADD_FAILURE() << "the test went wrong: " << f;
        EXPECT_FALSE(t.violations.empty()) << "a command known to be unsafe passed";
        if (std::getenv("POWERCUT_VERBOSE"))
            for (const auto& v : t.violations) std::printf("  %s\n", v.substr(0, v.find('\n')).c_str());
        std::printf("%s: caught %zu times in %d runs and %d failed syncs\n", scenario.name.c_str(), t.violations.size(),
                    t.runs, t.failedSyncs);
    }
}

}  // namespace
}  // namespace korvana::testing::powercut
