#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace korvana::interchange {

// The usual import file, read fast: the same events nlohmann-json's parser
// gives its handler, from a lexer that knows only what an export writes (objects,
// lists, texts, integers, null, true, false, blank space). Anything else
// (a number with a fraction, an escaped surrogate, a byte-order mark, a
// value near the limit) and any error make it give up, and the caller reads
// the file again with nlohmann-json, which says what is wrong exactly as it
// always has.
//
// True when the whole file was read and every event handed to `sax`;
// false, with some events already given, when the file needs the full parser.
bool readExportedJson(std::FILE* f, std::uint64_t valueLimit, nlohmann::json_sax<nlohmann::json>& sax);

}  // namespace korvana::interchange
