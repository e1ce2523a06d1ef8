// The markdown import fuzz target, built into the tests to replay its inputs.
#define KORVANA_FUZZ_ENTRY korvanaFuzzImportMarkdown
#include "../../fuzz/fuzz_import_markdown.cpp"
