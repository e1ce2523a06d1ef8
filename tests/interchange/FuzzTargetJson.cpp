// The JSON fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzJson
#include "../../fuzz/fuzz_json.cpp"
