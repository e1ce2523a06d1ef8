// Fuzzes the readers of SQLite sources: the bytes, written to a file, read
// as a CherryTree .ctb and as a massCode.db; a plan that passes the checks,
// or an ImportError, and the file left as it was.
#include <cstdint>

#include "ImportFuzzSupport.h"
#include "importers/MoreReaders.h"
#include "support/Files.h"

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {
const std::string& workDir() {
    static const korvana::fuzzing::WorkDir dir("import-sqlite");
    return dir.path;
}
}  // namespace

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    using namespace korvana;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = workDir() + "/in.ctb";
    testing::writeBytes(file, bytes);
    fuzzing::readerRun(
        [&](importers::Plan& plan, const importers::Limits& l) { importers::readCherryTreeDb(file, plan, l); });
    fuzzing::readerRun(
        [&](importers::Plan& plan, const importers::Limits& l) { importers::readMassCodeDb(file, plan, l); });
    CHECK(testing::bytesOf(file) == bytes);  // only read
    return 0;
}
