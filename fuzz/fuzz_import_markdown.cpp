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
    return fuzzing::readerRun([&](importers::Plan& plan, const importers::Limits&) {
        const std::string_view bytes = fuzzing::bytesOf(data, size);
        importers::readFolderFile(bytes, "nota.md", "nota.md", importers::Sink::kTop, plan);
        importers::readFolderFile(bytes, "nota.txt", "nota.txt", importers::Sink::kTop, plan);
    });
}
