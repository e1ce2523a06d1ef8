// Fuzzes the folder reader's files (a Markdown file's fences, the encodings):
// any bytes give a plan that passes the checks.
#include <cstdint>

#include "ImportFuzzSupport.h"
#include "importers/Readers.h"

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    using namespace korvana;
    const auto limits = fuzzing::smallLimits();
    importers::Plan plan(limits);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        importers::readFolderFile(bytes, "nota.md", "nota.md", importers::Sink::kTop, plan);
        importers::readFolderFile(bytes, "nota.txt", "nota.txt", importers::Sink::kTop, plan);
    } catch (const importers::ImportError&) {
        return 0;
    }
    fuzzing::checkPlan(plan);
    return 0;
}
