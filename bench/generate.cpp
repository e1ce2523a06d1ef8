// generate: writes a large, realistic library file for benchmarks and
// reliability runs. The same arguments always give the same file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LibraryGenerator.h"

namespace {

const char* const kUsage = "Usage: generate RECORDS PATH [--seed N] [--big N]\n"
                           "\n"
                           "Writes a new snippet library of RECORDS records to PATH (never over an\n"
                           "existing file): about 2 % categories nested up to six deep, each written\n"
                           "before its subcategories and snippets, code of realistic lengths (about\n"
                           "600 bytes on average) and notes.\n"
                           "\n"
                           "  --seed N   another deterministic library (default: the benchmarks' seed)\n"
                           "  --big N    snippets in the top-level category \"Diversos\"\n"
                           "             (default: min(5000, RECORDS / 2))\n";

// Base 0 lets strtoll take decimal, 0x hex and leading-zero octal, so "010" gives 8. An empty text
// fails because end stays at text, and "12k" fails because end stops at the k. The out value is
// written even when the result is false, so callers must test the result first.
bool parseNumber(const char* text, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    out = std::strtoll(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

// Exit codes: 0 for success or help, 1 when the generation throws, 2 for a bad command line.
int main(int argc, char** argv) {
    using namespace korvana::bench;
    LibraryOptions options;
    std::string path;
    // Counts the plain arguments taken so far: at 0 the next must be RECORDS, at 1 it is PATH, at
    // 2 both are set.
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long long v = 0;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if ((arg == "--seed" || arg == "--big") && i + 1 < argc && parseNumber(argv[i + 1], v)) {
            if (arg == "--seed")
                options.seed = static_cast<std::uint64_t>(v);
            else
                options.bigCategorySnippets = static_cast<int>(v);
            // The condition has already parsed the option's value into v, so step over it.
            ++i;
        } else if (positional == 0 && parseNumber(argv[i], v) && v >= 1 && v <= 2000000000) {
            // The limit of 2,000,000,000 lies below the largest 32-bit int, 2,147,483,647, so the
            // cast loses nothing.
            options.records = static_cast<int>(v);
            ++positional;
        } else if (positional == 1) {
            path = arg;
            ++positional;
        } else {
            std::fprintf(stderr, "generate: unexpected argument '%s'\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (positional != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        // The steady clock is not moved by changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        const LibraryInfo info = generateLibrary(path, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %d records, %d categories (depth %d), %d snippets, %.1f MB of code, %.1f MB of notes; "
                    "\"%s\" (ID %d, record %d) holds %d snippets; %.1f s\n",
                    path.c_str(), info.records, info.categories, info.maxDepth, info.snippets,
                    double(info.codeBytes) / 1e6, double(info.notesBytes) / 1e6, kBigCategoryName, info.bigCategoryId,
                    info.bigCategoryRecord, info.bigCategorySnippets, seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
