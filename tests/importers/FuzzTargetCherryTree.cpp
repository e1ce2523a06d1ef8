// The cherrytree import fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzImportCherryTree
#include "../../fuzz/fuzz_import_cherrytree.cpp"
