// The database fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzDatabase
#include "../../fuzz/fuzz_database.cpp"
