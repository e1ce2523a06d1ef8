// The fixed part of a Paradox table header, little-endian:
//   0x00 record size (u16)        0x02 header size (u16)
//   0x04 file type (u8)           0x05 block size in KiB (u8)
//   0x06 record count (u32)       0x21 field count (u16)
//   0x39 file version (u8)
// with the field descriptions right after the fixed part (0x58, or 0x78 from
// version 4 on). A check of these fields together is specific enough that no
// SQLite file, text or random data passes it.
#include "store/ParadoxHeader.h"

#include <sys/stat.h>

#include <fstream>

namespace korvana::store {

namespace {

unsigned byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
unsigned word(std::string_view b, std::size_t i) { return byteAt(b, i) | (byteAt(b, i + 1) << 8); }

}  // namespace

bool isParadoxDataHeader(std::string_view head, std::uint64_t fileSize) {
    if (head.size() < kParadoxProbeSize) return false;
    const unsigned recordSize = word(head, 0x00);
    const unsigned headerSize = word(head, 0x02);
    const unsigned fileType = byteAt(head, 0x04);
    const unsigned blockKiB = byteAt(head, 0x05);
    const unsigned fieldCount = word(head, 0x21);
    const unsigned version = byteAt(head, 0x39);

    // 0: indexed table, 2: table without a primary index. Index files (.PX, .Xnn) are not tables.
    if (fileType != 0 && fileType != 2) return false;
    // Paradox 3.0 (3) up to 7 (12).
    if (version < 3 || version > 12) return false;
    if (!(blockKiB >= 1 && blockKiB <= 4) && blockKiB != 8 && blockKiB != 16 && blockKiB != 32) return false;
    // The header is whole blocks of 2 KiB and the file holds all of it.
    if (headerSize == 0 || headerSize % 0x800 != 0 || fileSize < headerSize) return false;
    if (fieldCount == 0 || fieldCount > 255) return false;
    // Every record fits in a data block after its 6-byte block header, and
    // each field takes at least one byte.
    if (recordSize < fieldCount || recordSize > blockKiB * 1024u - 6) return false;
    const unsigned fieldsStart = version >= 4 ? 0x78 : 0x58;
    if (fieldsStart + 2 * fieldCount > headerSize) return false;
    return true;
}

bool isParadoxTableFile(const std::string& path) {
    // Only a regular file is read: a FIFO would block the window.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < std::streamoff(kParadoxProbeSize)) return false;
    std::string head(kParadoxProbeSize, '\0');
    in.seekg(0);
    if (!in.read(head.data(), std::streamsize(head.size()))) return false;
    return isParadoxDataHeader(head, std::uint64_t(size));
}

}  // namespace korvana::store
