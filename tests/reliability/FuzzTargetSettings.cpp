// The settings fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzSettings
#include "../../fuzz/fuzz_settings.cpp"
