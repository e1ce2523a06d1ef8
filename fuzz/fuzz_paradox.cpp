// Fuzzes the conversion of an old Paradox table: the input is split into
// "banco.db" and "banco.mb". Whatever pxlib does with them in the reading
// child, the conversion must end as a library or as an error that left the
// folder exactly as it was.
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "interchange/InterchangeError.h"
#include "interchange/ParadoxConversion.h"
#include "store/SnippetTable.h"
#include "support/Files.h"

using namespace korvana;
using korvana::testing::bytesOf;
using korvana::testing::writeBytes;

namespace {
const std::string& workDir() {
    static const fuzzing::WorkDir dir("paradox");
    return dir.path;
}
}  // namespace

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif
// Some inputs make pxlib loop forever (regressions/fuzz_paradox/pxlib-endless-loop).
#ifndef KORVANA_STALL_SECONDS
#define KORVANA_STALL_SECONDS 10
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes say where the table ends and the blob file begins.
    const std::size_t split = std::min<std::size_t>(size - 2, std::size_t(data[0]) << 8 | data[1]);
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string db = bytes.substr(0, split), mb = bytes.substr(split);
    for (const auto& e : std::filesystem::directory_iterator(workDir())) std::filesystem::remove_all(e.path());
    const std::string table = workDir() + "/banco.db";
    writeBytes(table, db);
    if (!mb.empty()) writeBytes(workDir() + "/banco.mb", mb);
    const auto entries = [] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(workDir())) n += e.exists();
        return n;
    };
    const std::size_t before = entries();
    try {
        const auto result = interchange::convertParadox(table, KORVANA_STALL_SECONDS);
        CHECK(bytesOf(result.names.keptTable) == db);
        CHECK(mb.empty() || bytesOf(result.names.keptBlob) == mb);
        SnippetTable library(table);
        library.open();
        CHECK(library.recordCount() == result.tree.records);
        CHECK(result.tree.categories + result.tree.snippets == result.tree.records);
    } catch (const interchange::InterchangeError&) {
        CHECK(bytesOf(table) == db);
        CHECK(mb.empty() || bytesOf(workDir() + "/banco.mb") == mb);
        CHECK(entries() == before);
    }
    return 0;
}
