// Long texts parked in a private file while a library is read once, and read
// back later in the same order: the texts of a whole library never sit in
// memory together, and the library is read under one transaction only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvana::interchange {

// Errors throw std::system_error with the system's error code.
class SpoolWriter {
public:
    // Creates `name` in the open folder; refuses an existing entry or a link.
    SpoolWriter(int folderFd, const std::string& name);
    ~SpoolWriter();
    SpoolWriter(const SpoolWriter&) = delete;
    SpoolWriter& operator=(const SpoolWriter&) = delete;

    void add(std::string_view text);
    // Writes what is buffered and closes; not flushed to disk: the spool is
    // read back at once and removed with its folder.
    void finish();

private:
    void drain();
    void writeAll(const char* data, std::size_t size);
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

class SpoolReader {
public:
    SpoolReader(int folderFd, const std::string& name);
    ~SpoolReader();
    SpoolReader(const SpoolReader&) = delete;
    SpoolReader& operator=(const SpoolReader&) = delete;

    // The next text, in the order they were added. Its buffer is reused.
    void next(std::string& out);

private:
    void take(char* to, std::size_t size);
    int fd_ = -1;
    std::uint64_t left_ = 0;  // bytes of the file not yet consumed
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
};

}  // namespace korvana::interchange
