#include "interchange/OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "interchange/InterchangeError.h"

namespace korvana::interchange {

namespace fs = std::filesystem;

namespace {
std::string systemMessage(int err) { return std::strerror(err); }

std::string folderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}
}  // namespace

std::string temporaryBeside(const std::string& target) {
    static std::atomic<int> counter{0};
    const fs::path p(target);
    // The dot as a character: GCC 12 at -O3 takes a text put in front of a
    // temporary string for an overlapping copy (-Wrestrict, GCC bug 105329).
    const std::string name = '.' + p.filename().string() + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter) + ".parcial";
    return (p.parent_path() / name).string();
}

bool existsAtAll(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void syncFolderOf(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // nothing more we can do; the data itself is synced
    ::fsync(fd);
    ::close(fd);
}

void publishFile(const std::string& from, const std::string& to) {
    // A link fails when the name exists, decided by the system at once; a
    // rename would silently replace it.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
    } else {
        const int err = errno;
        if (err == EEXIST) throw InterchangeError("O arquivo " + inQuotes(to) + " já existe; nada foi gravado.");
        if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EXDEV)
            throw InterchangeError("Não foi possível criar " + inQuotes(to) + " (" + systemMessage(err) + ").");
        // A file system without hard links: check, then rename.
        if (existsAtAll(to)) throw InterchangeError("O arquivo " + inQuotes(to) + " já existe; nada foi gravado.");
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw InterchangeError("Não foi possível criar " + inQuotes(to) + " (" + systemMessage(errno) + ").");
    }
    syncFolderOf(to);
}

void keepCopy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return;
    const int err = errno;
    if (err == EEXIST) throw InterchangeError("O arquivo " + inQuotes(to) + " já existe.");
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EXDEV)
        throw InterchangeError("Não foi possível criar " + inQuotes(to) + " (" + systemMessage(err) + ").");
    const std::string temporary = temporaryBeside(to);
    std::error_code ec;
    if (!fs::copy_file(from, temporary, fs::copy_options::none, ec)) {
        fs::remove(temporary, ec);
        throw InterchangeError("Não foi possível copiar " + inQuotes(from) + " para " + inQuotes(to) + " (" +
                               ec.message() + ").");
    }
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    try {
        publishFile(temporary, to);
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
}

}  // namespace korvana::interchange
