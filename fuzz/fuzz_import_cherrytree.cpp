// Fuzzes CherryTree's .ctd reader (XML): a plan that passes the checks, or
// an ImportError.
#include <cstdint>

#include "ImportFuzzSupport.h"
#include "importers/MoreReaders.h"

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    using namespace korvana;
    const auto limits = fuzzing::smallLimits();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        importers::Plan plan(limits);
        try {
            importers::readCherryTreeXml(bytes, "in.ctd", plan, limits);
            fuzzing::checkPlan(plan);
        } catch (const importers::ImportError&) {
        }
    }
    return 0;
}
