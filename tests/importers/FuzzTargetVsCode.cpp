// The vscode import fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzImportVsCode
#include "../../fuzz/fuzz_import_vscode.cpp"
