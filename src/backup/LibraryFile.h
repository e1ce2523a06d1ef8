// A library file looked at from outside SQLite, for a restore that must work
// when SQLite cannot read the file at all: the lock SQLite's unix VFS takes,
// taken without reading the file; what the header says about the file; and
// whether a leftover journal beside it still holds an unfinished write.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace korvana::backup {

// SQLite's lock bytes (PENDING, RESERVED and the SHARED range), all locked
// for writing, or for reading when the file cannot be opened for writing:
// while it is held, no SQLite connection of any process can read (or write)
// the file. Open-file-description locks, so they also stand against the
// connections of this process.
class LibraryLock {
public:
    // Throws BackupError when the file cannot be opened or a lock is held.
    explicit LibraryLock(const std::filesystem::path& library);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    int fd() const { return fd_; }
    // The locked file, as it was when the lock was taken.
    const struct stat& status() const { return st_; }

private:
    int fd_ = -1;
    struct stat st_ {};
};

// What is wrong with the file as its header tells, in Portuguese ("estava
// vazia", "o cabeçalho estava zerado"...); empty when it looks whole.
std::string headerDamage(int fd, off_t size);

enum class Leftover { Cold, Hot };

// A rollback journal beside a library of `librarySize` bytes, as SQLite
// judges it with no RESERVED lock held: hot when it is not empty, its header
// is not zeroed, the library is not empty, and any super-journal it names
// exists. A hot journal would be played back into whatever file has the
// library's name.
Leftover journalState(const std::filesystem::path& journal, off_t librarySize);

// A write-ahead log that holds frames of its own header: SQLite would read
// them into whatever file has the library's name. An empty log, or one that
// is only a header, is cold.
Leftover walState(const std::filesystem::path& wal);

}  // namespace korvana::backup
