// The masscode import fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzImportMassCode
#include "../../fuzz/fuzz_import_masscode.cpp"
