/*
 * Reads files within a byte limit and turns their bytes into UTF-8 for the readers. readBounded
 * opens through openRegularFile and returns raw bytes; decodeFile passes bytes to decodeBytes,
 * which picks the encoding, and throws if marked UTF-16 is broken. The remaining helpers work on
 * raw bytes or text, or build pieces of messages, and keep no state.
 */
#include "importers/SourceText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "importers/Source.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::importers {

// The caller owns the returned FILE and must close it. On null, errno tells why, with EINVAL
// standing for something that is not a regular file.
std::FILE* openRegularFile(const std::string& path) {
    // Non-blocking, so that opening a named pipe does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Checks the open descriptor and not the path, so the file tested is the one that will be
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds; on failure it would leak without
    // this.
    if (!f) ::close(fd);
    return f;
}

std::string readBounded(const std::string& path, std::uint64_t limit) {
    const std::string who = "O arquivo " + inQuotes(path);
    std::FILE* f = openRegularFile(path);
    if (!f && errno == EINVAL) throw ImportError(who + " não é um arquivo comum.");
    if (!f) throw ImportError(who + " não pôde ser lido: " + std::strerror(errno) + ".");
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        throw ImportError(who + " não é um arquivo comum.");
    }
    // Refuses by the reported size before any content is read.
    if (std::uint64_t(st.st_size) > limit) {
        std::fclose(f);
        throw ImportError(who + " tem " + std::to_string(st.st_size) + " bytes, mais que o limite de " +
                          std::to_string(limit) + " bytes.");
    }
    std::string bytes;
    char buf[1 << 16];
    std::size_t n;
    // Read to the end, not to the size seen: a file that grows still stops at the limit.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before the append, so `bytes` never holds more than `limit`.
        if (bytes.size() + n > limit) {
            std::fclose(f);
            throw ImportError(who + " passa do limite de " + std::to_string(limit) + " bytes.");
        }
        bytes.append(buf, n);
    }
    // Must be read before fclose, after which `f` may not be used. fread returns 0 both at the end
    // and on an error, and only this tells them apart.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) throw ImportError(who + " não pôde ser lido até o fim.");
    return bytes;
}

// A UTF-16 byte order mark decides first; otherwise the bytes are taken as UTF-8 if they are valid
// as such, and as Windows-1252 if not.
Decoded decodeBytes(std::string_view b) {
    Decoded d;
    if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
    const bool le = b.size() >= 2 && b.substr(0, 2) == "\xFF\xFE";
    const bool be = b.size() >= 2 && b.substr(0, 2) == "\xFE\xFF";
    if (le || be) {
        d.from = Decoded::From::Utf16;
        b.remove_prefix(2);
        d.text.reserve(b.size());
        auto unit = [&](std::size_t i) -> unsigned {
            // Little-endian has the low byte first: 41 00 gives 0x0041, and in big-endian 00 41
            // gives the same.
            const unsigned lo = static_cast<unsigned char>(b[i + (le ? 0 : 1)]);
            const unsigned hi = static_cast<unsigned char>(b[i + (le ? 1 : 0)]);
            return hi << 8 | lo;
        };
        std::size_t i = 0;
        for (; i + 1 < b.size(); i += 2) {
            const unsigned u = unit(i);
            // A high surrogate needs a whole second unit, hence i + 3. D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. The extra step of 2 skips the second unit.
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
                const unsigned v = unit(i + 2);
                if (v >= 0xDC00 && v < 0xE000) {
                    appendUtf8(d.text, char32_t(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
                    i += 2;
                    continue;
                }
            }
            // A surrogate that formed no pair above ends the decoding; `text` then holds only what
            // came before it.
            if (u >= 0xD800 && u < 0xE000) {
                d.from = Decoded::From::Bad;
                return d;
            }
            appendUtf8(d.text, char32_t(u));
        }
        if (i < b.size()) d.from = Decoded::From::Bad;  // an odd byte at the end
        return d;
    }
    if (isUtf8(b)) {
        d.text.assign(b);
        return d;
    }
    d.from = Decoded::From::Cp1252;
    d.text = cp1252ToUtf8(b);
    return d;
}

std::string decodeFile(std::string_view bytes, const std::string& file) {
    Decoded d = decodeBytes(bytes);
    if (d.from == Decoded::From::Bad)
        throw ImportError("O arquivo " + inQuotes(file) +
                          " começa com a marca do UTF-16, mas não é UTF-16 válido (um substituto sem par).");
    return std::move(d.text);
}

bool looksBinary(std::string_view bytes) {
    // UTF-16 is let through first, because plain Latin text in it is full of zero bytes.
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) return false;
    return bytes.substr(0, 8192).find('\0') != std::string_view::npos;
}

std::size_t lineAt(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

std::string sizeText(std::uint64_t bytes) {
    // Uses MB only for exact multiples: 67108864 gives "64 MB", while 1048577 stays in bytes, so
    // no size is rounded.
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

// Ends in a colon and a space, so callers append the reason directly.
std::string atLine(const std::string& file, std::size_t line) {
    return "O arquivo " + inQuotes(file) + ", linha " + std::to_string(line) + ": ";
}

}  // namespace korvana::importers
