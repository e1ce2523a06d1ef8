// Fuzzes the VS Code reader (JSONC): any bytes give a plan that passes the
// checks, or an ImportError.
#include <cstdint>

#include "ImportFuzzSupport.h"
#include "importers/Readers.h"

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    using namespace korvana;
    return fuzzing::readerRun([&](importers::Plan& plan, const importers::Limits& limits) {
        importers::readVsCodeBytes(fuzzing::bytesOf(data, size), "in.json", plan, limits);
    });
}
