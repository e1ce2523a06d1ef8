// The pet import fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzImportPet
#include "../../fuzz/fuzz_import_pet.cpp"
