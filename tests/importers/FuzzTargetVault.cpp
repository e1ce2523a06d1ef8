// The vault import fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzImportVault
#include "../../fuzz/fuzz_import_vault.cpp"
