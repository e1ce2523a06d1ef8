// Fuzzes the JSON import: any bytes end as a library that exports and
// imports back to equal rows, or as an error that wrote nothing.
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "store/RecordStream.h"
#include "support/Files.h"

using namespace korvana;

namespace {
const std::string& workDir() {
    // Built on the first call and kept for every later input in the process, so files from one
    // input are still there when the next begins.
    static const fuzzing::WorkDir dir("json");
    return dir.path;
}
// Keeps the order in which the reader delivers the records, so comparing two results also compares
// row order.
std::vector<StoredRecord> rows(const std::string& path) {
    std::vector<StoredRecord> out;
    RecordReader(path).forEach([&](int, const StoredRecord& r) { out.push_back(r); });
    return out;
}
}  // namespace

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    // A banco.db left by the previous input would otherwise fail the check below that a rejected
    // import leaves no library.
    for (const auto& e : std::filesystem::directory_iterator(workDir())) std::filesystem::remove_all(e.path());
    const std::string in = workDir() + "/in.json", library = workDir() + "/banco.db";
    testing::writeBytes(in, std::string(reinterpret_cast<const char*>(data), size));
    const interchange::ImportLimits limits{1 << 20, 1 << 16};
    try {
        interchange::importJson(in, library, limits);
    } catch (const interchange::InterchangeError&) {
        CHECK(!std::filesystem::exists(library));
        return 0;
    }
    const std::string again = workDir() + "/again.json", back = workDir() + "/back.db";
    interchange::exportJson(library, again);
    // Both limits are four times those of the first import (4194304 against 1048576, 262144
    // against 65536), leaving room for exported text larger than the input. This runs outside the
    // try, so a rejection here escapes as a failure.
    interchange::importJson(again, back, {1 << 22, 1 << 18});
    CHECK(rows(library) == rows(back));
    return 0;
}
