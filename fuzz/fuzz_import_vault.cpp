// Fuzzes massCode's Markdown vault reader: the bytes as one snippet file of a
// vault (YAML front matter, fragments in fences); a plan that passes the
// checks, or an ImportError.
#include <cstdint>
#include <filesystem>

#include "ImportFuzzSupport.h"
#include "importers/MoreReaders.h"
#include "support/Files.h"

#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {
const std::string& vault() {
    static const korvana::fuzzing::WorkDir dir("import-vault");
    static const bool made = std::filesystem::create_directories(dir.path + "/code/.masscode/trash") &&
                             std::filesystem::create_directories(dir.path + "/code/Pasta");
    (void)made;
    return dir.path;
}
}  // namespace

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    using namespace korvana;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    testing::writeBytes(vault() + "/code/Pasta/snippet.md", bytes);
    testing::writeBytes(vault() + "/code/Pasta/.meta.yaml", bytes);
    return fuzzing::readerRun([&](importers::Plan& plan, const importers::Limits& limits) {
        importers::readMassCodeVault(vault(), plan, limits);
    });
}
