// Deterministic generator of large, realistic snippet libraries for the
// benchmarks and for reliability runs on very large files.
#pragma once

#include <cstdint>
#include <string>

namespace korvana::bench {

inline constexpr std::uint64_t kDefaultSeed = 0x4b6f7276616e61ULL;

// Name of the top-level category that holds the many snippets used by the
// add, remove and rename benchmarks. No other category gets this name.
inline constexpr const char* kBigCategoryName = "Diversos";

// A term that no generated name, code or note contains.
inline constexpr const char* kAbsentTerm = "qzxjwv";

struct LibraryOptions {
    int records = 1000;
    std::uint64_t seed = kDefaultSeed;
    // Snippets filed directly under the big category; -1: min(5000, records / 2).
    int bigCategorySnippets = -1;
};

struct LibraryInfo {
    int records = 0;
    int categories = 0;
    int snippets = 0;
    int maxDepth = 0;
    int bigCategoryId = 0;
    int bigCategoryRecord = 0;  // record number of the big category's record
    int bigCategorySnippets = 0;
    std::int64_t codeBytes = 0;
    std::int64_t notesBytes = 0;
};

int defaultBigCategorySnippets(int records);

// Writes a new table file at `path` (refused when it exists), in one
// transaction with bound values. The same options always give the same rows.
// The file appears under its name only once it is complete.
LibraryInfo generateLibrary(const std::string& path, const LibraryOptions& options);

}  // namespace korvana::bench
