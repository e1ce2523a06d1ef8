// The Paradox fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzParadox
#include "../../fuzz/fuzz_paradox.cpp"
