// A hand-made Paradox table header, for tests of how the program recognises
// an old library file. Only the header: no records, no blob file.
#pragma once

#include <cstdint>
#include <string>

namespace korvana::testing {

struct ParadoxHeaderFields {
    std::uint16_t recordSize = 2 * 4 + 2 * 64 + 2 * 42;  // ID, PARENTID, two alphas, two memos
    std::uint16_t headerSize = 0x0800;
    std::uint8_t fileType = 2;  // table without a primary index
    std::uint8_t blockKiB = 2;
    std::uint32_t recordCount = 0;
    std::uint16_t fieldCount = 6;
    std::uint8_t version = 0x0C;    // Paradox 7
    std::size_t fileSize = 0x0800;  // header only: an empty table
};

inline std::string paradoxFile(const ParadoxHeaderFields& h = {}) {
    std::string b(h.fileSize, '\0');
    auto put8 = [&](std::size_t at, unsigned v) {
        if (at < b.size()) b[at] = char(v & 0xff);
    };
    auto put16 = [&](std::size_t at, unsigned v) {
        put8(at, v);
        put8(at + 1, v >> 8);
    };
    put16(0x00, h.recordSize);
    put16(0x02, h.headerSize);
    put8(0x04, h.fileType);
    put8(0x05, h.blockKiB);
    put16(0x06, h.recordCount & 0xffff);
    put16(0x08, h.recordCount >> 16);
    put16(0x21, h.fieldCount);
    put8(0x39, h.version);
    // Field types and sizes after the fixed header: two long integers, two
    // alphas, two memos (type, size).
    const unsigned fields[6][2] = {{0x04, 4}, {0x04, 4}, {0x01, 64}, {0x01, 64}, {0x0C, 42}, {0x0C, 42}};
    const std::size_t at = h.version >= 4 ? 0x78 : 0x58;
    for (unsigned i = 0; i < 6 && i < h.fieldCount; ++i) {
        put8(at + 2 * i, fields[i][0]);
        put8(at + 2 * i + 1, fields[i][1]);
    }
    return b;
}

}  // namespace korvana::testing
