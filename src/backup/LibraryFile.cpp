#include "backup/LibraryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "backup/BackupError.h"

namespace korvana::backup {

namespace fs = std::filesystem;

namespace {

// os_unix.c: PENDING_BYTE, then RESERVED_BYTE, then the 510 SHARED bytes.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kLockBytes = 2 + 510;

std::uint32_t bigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Reads up to n bytes at offset; the count read, -1 on an error.
ssize_t readAt(int fd, void* buf, std::size_t n, off_t at) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, static_cast<char*>(buf) + done, n - done, at + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return ssize_t(done);
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

int openPlain(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); }

}  // namespace

LibraryLock::LibraryLock(const fs::path& library) {
    const std::string name = inQuotes(library.string());
    bool forWriting = true;
    fd_ = ::open(library.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A file this user may not write still gets the lock that keeps writers out.
        forWriting = false;
        fd_ = openPlain(library);
    }
    if (fd_ < 0)
        throw BackupError("Não foi possível abrir a biblioteca " + name + " para bloqueá-la; nada foi restaurado.\n" +
                          std::strerror(errno));
    if (::fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode)) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw BackupError(name + " não é um arquivo comum; nada foi restaurado." +
                          (error ? "\n" + std::string(std::strerror(error)) : std::string()));
    }
    struct flock lock {};
    lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kPendingByte;
    lock.l_len = kLockBytes;
    int rc = ::fcntl(fd_, F_OFD_SETLK, &lock);
    if (rc != 0 && errno == EINVAL) {
        // A kernel without open-file-description locks: the process's own.
        lock.l_pid = 0;
        rc = ::fcntl(fd_, F_SETLK, &lock);
    }
    if (rc != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (error == EAGAIN || error == EACCES)
            throw BackupError("A biblioteca " + name +
                              " está bloqueada por outro programa. Feche-o e tente de novo; nada foi restaurado.");
        throw BackupError("Não foi possível bloquear a biblioteca " + name + "; nada foi restaurado.\n" +
                          std::strerror(error));
    }
}

LibraryLock::~LibraryLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string headerDamage(int fd, off_t size) {
    if (size == 0) return "estava vazia (0 bytes)";
    unsigned char h[100] = {0};
    const ssize_t n = readAt(fd, h, sizeof h, 0);
    if (n < 0) return std::string("não pôde ser lida (") + std::strerror(errno) + ")";
    const bool zeroed = std::all_of(h, h + n, [](unsigned char c) { return c == 0; });
    if (zeroed) return "tinha o cabeçalho zerado (o SQLite não podia lê-la)";
    if (std::memcmp(h, "SQLite format 3", std::size_t(std::min<ssize_t>(n, 16))) != 0)
        return "não era um banco de dados SQLite (o começo do arquivo é outro)";
    if (n < 100) return "estava cortada: " + std::to_string(size) + " bytes, menos que os 100 do cabeçalho do SQLite";
    const std::uint32_t raw = std::uint32_t(h[16]) << 8 | h[17];
    const std::uint32_t page = raw == 1 ? 65536 : raw;
    if (page < 512 || page > 65536 || (page & (page - 1)) != 0)
        return "tinha o cabeçalho danificado (tamanho de página " + std::to_string(raw) + " inválido)";
    // The header's page count counts only when written by a version that keeps it.
    const std::uint32_t pages = bigEndian32(h + 28);
    if (pages != 0 && bigEndian32(h + 24) == bigEndian32(h + 92) && off_t(pages) * page > size)
        return "estava cortada: " + std::to_string(size) + " bytes, e o cabeçalho indica " +
               std::to_string(off_t(pages) * page);
    if (size % page != 0)
        return "estava cortada no meio de uma página (" + std::to_string(size) + " bytes, páginas de " +
               std::to_string(page) + ")";
    return "";
}

Leftover journalState(const fs::path& journal, off_t librarySize) {
    // pager.c, hasHotJournal(): an empty library's journal is deleted, not played back.
    if (librarySize == 0) return Leftover::Cold;
    const Fd f{openPlain(journal)};
    // One that cannot be read is taken as hot, as SQLite takes it.
    if (f.fd < 0) return Leftover::Hot;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return Leftover::Hot;
    unsigned char first = 0;
    if (st.st_size == 0) return Leftover::Cold;
    if (readAt(f.fd, &first, 1, 0) != 1) return Leftover::Hot;
    if (first == 0) return Leftover::Cold;
    // pager.c, readSuperJournal(): a journal naming a super-journal that
    // is gone is deleted, not played back.
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    unsigned char tail[16];
    if (st.st_size >= 16 && readAt(f.fd, tail, 16, st.st_size - 16) == 16 && std::memcmp(tail + 8, magic, 8) == 0) {
        const std::uint32_t length = bigEndian32(tail);
        // Unix paths are at most 512 bytes; the name's checksum is its bytes' sum.
        if (length > 0 && length <= 512 && off_t(length) <= st.st_size - 16) {
            std::string super(length, '\0');
            std::uint32_t sum = bigEndian32(tail + 4);
            if (readAt(f.fd, super.data(), length, st.st_size - 16 - off_t(length)) == ssize_t(length)) {
                for (const char c : super) sum -= std::uint32_t(c);  // char, as SQLite sums it
                if (sum != 0) super.clear();
                super.resize(std::strlen(super.c_str()));
                std::error_code ec;
                if (!super.empty() && !fs::exists(super, ec) && !ec) return Leftover::Cold;
            }
        }
    }
    return Leftover::Hot;
}

Leftover walState(const fs::path& wal) {
    const Fd f{openPlain(wal)};
    if (f.fd < 0) return Leftover::Hot;
    unsigned char h[32 + 24];
    const ssize_t n = readAt(f.fd, h, sizeof h, 0);
    if (n < 0) return Leftover::Hot;
    if (n < ssize_t(sizeof h)) return Leftover::Cold;  // no frame
    const std::uint32_t magic = bigEndian32(h);
    if (magic != 0x377f0682 && magic != 0x377f0683) return Leftover::Cold;  // SQLite ignores the log
    // A frame belongs to the log when it carries the header's salts.
    return std::memcmp(h + 16, h + 32 + 8, 8) == 0 ? Leftover::Hot : Leftover::Cold;
}

}  // namespace korvana::backup
