// Fuzzes the massCode db.json and SnippetsLab readers over their one
// emitter: any bytes give a plan that passes the checks, or an ImportError.
#include <cstdint>

#include "ImportFuzzSupport.h"
#include "importers/Jsonc.h"
#include "importers/MoreReaders.h"
#include "importers/SourceText.h"

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    using namespace korvana;
    return fuzzing::readerRun([&](importers::Plan& plan, const importers::Limits& limits) {
        const auto doc =
            importers::parseJsonc(importers::decodeFile(fuzzing::bytesOf(data, size), "db.json"), "db.json", limits);
        if (importers::looksLikeSnippetsLab(doc))
            importers::readSnippetsLab(doc, "export.json", plan, limits);
        else
            importers::readMassCodeJson(doc, "db.json", plan);
    });
}
