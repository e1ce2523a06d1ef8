/*
 * Stores a sequence of texts in one file and reads them back in order. Each record is the text's
 * length as 8 raw bytes in the machine's own byte order, then the text itself. The writer gathers
 * records in a 1 MiB buffer; finish must follow the last add, because the destructor closes the
 * file without writing what is still buffered. The reader takes the file's size once and counts it
 * down as records are consumed.
 */
#include "interchange/TextSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace korvana::interchange {

namespace {

constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

// An error code of 0 would read as success, so EIO stands in for it.
[[noreturn]] void fail(int err) { throw std::system_error(err ? err : EIO, std::generic_category()); }

}  // namespace

SpoolWriter::SpoolWriter(int folderFd, const std::string& name) : buffer_(kBufferBytes) {
    fd_ = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) fail(errno);
}

SpoolWriter::~SpoolWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void SpoolWriter::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        // write may accept only part of the data, so the loop goes on from the first byte not
        // taken.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : EIO);
        data += n;
        size -= std::size_t(n);
    }
}

void SpoolWriter::drain() {
    writeAll(buffer_.data(), used_);
    used_ = 0;
}

void SpoolWriter::add(std::string_view text) {
    const std::uint64_t size = text.size();
    // Makes room for the whole length field: with 5 bytes free the buffer is emptied first, so the
    // copy below fits.
    if (buffer_.size() - used_ < sizeof size) drain();
    std::memcpy(buffer_.data() + used_, &size, sizeof size);
    used_ += sizeof size;
    if (text.empty()) return;  // an empty view may have no data pointer at all
    if (text.size() <= buffer_.size() - used_) {
        std::memcpy(buffer_.data() + used_, text.data(), text.size());
        used_ += text.size();
        return;
    }
    // The length is already in the buffer, so draining here puts it in the file ahead of its text,
    // even when the text bypasses the buffer below.
    drain();
    if (text.size() < buffer_.size()) {
        std::memcpy(buffer_.data(), text.data(), text.size());
        used_ = text.size();
    } else {
        writeAll(text.data(), text.size());
    }
}

void SpoolWriter::finish() {
    drain();
    const int fd = fd_;
    // Cleared before close, so the destructor does not close the same descriptor again when fail
    // throws.
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
}

SpoolReader::SpoolReader(int folderFd, const std::string& name) : buffer_(kBufferBytes) {
    fd_ = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) fail(errno);
    left_ = std::uint64_t(st.st_size);
}

SpoolReader::~SpoolReader() {
    if (fd_ >= 0) ::close(fd_);
}

void SpoolReader::take(char* to, std::size_t size) {
    // A length the file cannot hold means it was cut or changed: an error,
    // never an allocation of that size.
    if (size > left_) fail(EIO);
    left_ -= size;
    while (size > 0) {
        if (at_ == end_) {
            if (size >= buffer_.size()) {  // a long text straight into its place
                const ssize_t n = ::read(fd_, to, size);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) fail(n < 0 ? errno : EIO);
                to += n;
                size -= std::size_t(n);
                continue;
            }
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            // Zero bytes here means the file ended before the size seen at opening, which is an
            // error too.
            if (n <= 0) fail(n < 0 ? errno : EIO);
            at_ = 0;
            end_ = std::size_t(n);
        }
        const std::size_t part = std::min(size, end_ - at_);
        std::memcpy(to, buffer_.data() + at_, part);
        at_ += part;
        to += part;
        size -= part;
    }
}

void SpoolReader::next(std::string& out) {
    std::uint64_t size = 0;
    take(reinterpret_cast<char*>(&size), sizeof size);
    // Checked before resize: take would notice only after the memory had been asked for.
    if (size > left_) fail(EIO);
    out.resize(std::size_t(size));
    take(out.data(), out.size());
}

}  // namespace korvana::interchange
