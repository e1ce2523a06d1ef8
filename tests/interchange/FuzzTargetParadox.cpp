// The Paradox fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzParadox
#define KORVANA_STALL_SECONDS 2
#include "../../fuzz/fuzz_paradox.cpp"
