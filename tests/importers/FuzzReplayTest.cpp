// Replays the import fuzzers' seeds and every input a fuzzer ever failed on
// (fuzz/regressions/<target>/) through the targets' own checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"

extern "C" int korvanaFuzzImportVsCode(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportPet(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportMarkdown(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportMassCode(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportCherryTree(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportSqlite(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportVault(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = KORVANA_FUZZ_DIR;

void replay(const std::string& name, int (*entry)(const std::uint8_t*, std::size_t)) {
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {kFuzzDir / "corpus" / ("import-" + name), kFuzzDir / "regressions" / ("fuzz_import_" + name)}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no inputs under " << kFuzzDir;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string b = korvana::testing::bytesOf(f.string());
        entry(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
        // Every prefix of a seed too: a cut source is the commonest broken one.
        for (std::size_t n = 0; n < b.size(); n += 1 + b.size() / 64)
            entry(reinterpret_cast<const std::uint8_t*>(b.data()), n);
    }
}

TEST(ImportFuzzReplay, VsCodeInputs) { replay("vscode", korvanaFuzzImportVsCode); }
TEST(ImportFuzzReplay, PetInputs) { replay("pet", korvanaFuzzImportPet); }
TEST(ImportFuzzReplay, MarkdownInputs) { replay("markdown", korvanaFuzzImportMarkdown); }
TEST(ImportFuzzReplay, MassCodeInputs) { replay("masscode", korvanaFuzzImportMassCode); }
TEST(ImportFuzzReplay, CherryTreeInputs) { replay("cherrytree", korvanaFuzzImportCherryTree); }
TEST(ImportFuzzReplay, SqliteInputs) { replay("sqlite", korvanaFuzzImportSqlite); }
TEST(ImportFuzzReplay, VaultInputs) { replay("vault", korvanaFuzzImportVault); }

}  // namespace
