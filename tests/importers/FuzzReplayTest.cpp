// Replays the import fuzzers' seeds and every input a fuzzer ever failed on
// (fuzz/regressions/<target>/) through the targets' own checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/FuzzReplay.h"

// Each entry point comes from a FuzzTarget file, which sets KORVANA_FUZZ_ENTRY to one of these
// names before including the fuzzer's source. Distinct names let all the targets live in one test
// program.
extern "C" int korvanaFuzzImportVsCode(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportPet(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportMarkdown(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportMassCode(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportCherryTree(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportSqlite(const std::uint8_t* data, std::size_t size);
extern "C" int korvanaFuzzImportVault(const std::uint8_t* data, std::size_t size);

namespace {

using korvana::testing::Prefixes;

// Both names derive from the short one: "pet" gives "import-pet" and "fuzz_import_pet". A new
// target therefore needs its declaration above, its FuzzTarget file and a test line below, with
// the short name spelled as in those two.
void replay(const std::string& name, korvana::testing::FuzzEntry entry) {
    korvana::testing::replayFuzzInputs("import-" + name, "fuzz_import_" + name, entry, Prefixes::Too);
}

TEST(ImportFuzzReplay, VsCodeInputs) { replay("vscode", korvanaFuzzImportVsCode); }
TEST(ImportFuzzReplay, PetInputs) { replay("pet", korvanaFuzzImportPet); }
TEST(ImportFuzzReplay, MarkdownInputs) { replay("markdown", korvanaFuzzImportMarkdown); }
TEST(ImportFuzzReplay, MassCodeInputs) { replay("masscode", korvanaFuzzImportMassCode); }
TEST(ImportFuzzReplay, CherryTreeInputs) { replay("cherrytree", korvanaFuzzImportCherryTree); }
TEST(ImportFuzzReplay, SqliteInputs) { replay("sqlite", korvanaFuzzImportSqlite); }
TEST(ImportFuzzReplay, VaultInputs) { replay("vault", korvanaFuzzImportVault); }

}  // namespace
