// The sqlite import fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzImportSqlite
#include "../../fuzz/fuzz_import_sqlite.cpp"
