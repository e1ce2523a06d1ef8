// Recognising an old Paradox table file by its header, so the program can say
// how to convert it instead of showing SQLite's "file is not a database".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvana::store {

// Bytes a header check needs from the start of the file.
inline constexpr std::size_t kParadoxProbeSize = 0x78;

// Whether `head` (the first bytes of a file of `fileSize` bytes) is the
// header of a Paradox data table (.DB, indexed or not).
bool isParadoxDataHeader(std::string_view head, std::uint64_t fileSize);

// Reads the start of the file at `path`; false when it cannot be read.
bool isParadoxTableFile(const std::string& path);

}  // namespace korvana::store
