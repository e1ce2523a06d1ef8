// The parent's side of the Paradox reading: starts the child, checks every
// frame it sends and turns a crash or a hang into an error.
#include "interchange/ParadoxReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "interchange/InterchangeError.h"
#include "interchange/ParadoxFrames.h"

namespace korvana::interchange {

namespace {

// Buffered reading from the child's pipe. It tells two failures apart: a silent child throws from
// fill(), while a closed pipe makes read() return false and leaves the caller to decide what that
// means.
class ChildReader {
public:
    ChildReader(int fd, int stallSeconds, std::string tableName)
        : fd_(fd), stallMs_(stallSeconds * 1000), tableName_(std::move(tableName)) {}

    // False at the end of the stream before n bytes.
    bool read(void* out, std::size_t n) {
        char* p = static_cast<char*>(out);
        // A value may span several fills: a text of 100000 bytes needs at least two, as the buffer
        // holds 65536. On false, part of the output may already be written.
        while (n > 0) {
            if (at_ == end_ && !fill()) return false;
            const std::size_t take = std::min(n, end_ - at_);
            std::memcpy(p, buf_.data() + at_, take);
            at_ += take;
            p += take;
            n -= take;
        }
        return true;
    }

private:
    bool fill() {
        pollfd pfd{fd_, POLLIN, 0};
        for (;;) {
            // The time limit applies to one wait, not to the whole table: with 60 seconds, a long
            // reading goes on as long as some bytes arrive within each 60000 ms.
            const int r = ::poll(&pfd, 1, stallMs_);
            if (r == 0)
                throw InterchangeError("A leitura da tabela " + inQuotes(tableName_) +
                                       " parou de avançar; o arquivo parece danificado. Nada foi gravado.");
            if (r < 0 && errno == EINTR) continue;
            break;
        }
        ssize_t n;
        do n = ::read(fd_, buf_.data(), buf_.size());
        while (n < 0 && errno == EINTR);
        // The end of the stream and a read error are treated alike. The old buffer positions stay
        // equal, so no stale bytes can be handed out.
        if (n <= 0) return false;
        at_ = 0;
        end_ = std::size_t(n);
        return true;
    }

    int fd_;
    int stallMs_;
    std::string tableName_;
    std::vector<char> buf_ = std::vector<char>(1 << 16);
    std::size_t at_ = 0, end_ = 0;
};

// A missing file, or the empty path of a table without a blob, counts as 0 bytes.
long long fileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// Takes the raw status from waitpid. A child that exited with 3 gives "(código 3)", one ended by a
// signal gives its number and name, and -1 stands for neither case.
std::string endOfChild(int status, const std::string& table) {
    const std::string base = "A leitura da tabela " + inQuotes(table) + " falhou";
    if (WIFSIGNALED(status))
        return base + " (a biblioteca pxlib parou com o sinal " + std::to_string(WTERMSIG(status)) + " " +
               strsignal(WTERMSIG(status)) + "): o arquivo parece danificado. Nada foi gravado.";
    return base + " (código " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
           "): o arquivo parece danificado. Nada foi gravado.";
}

}  // namespace

bool looksLikeSqlite(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    // The 16 bytes compared are the 15 visible characters and the terminating zero of the literal.
    // A file that is shorter or cannot be opened gives false.
    return in.gcount() == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

// Forks a child that runs pxlib and checks its frames here, calling onRecord in this process as
// each record is complete. Records already delivered are not taken back when a later frame fails,
// so the caller must discard its output on a throw. The table counts as whole only if the closing
// frame arrives with the number of records delivered.
int readParadoxTable(const ParadoxSource& source, const std::function<void(int, const ParadoxRecord&)>& onRecord,
                     int stallSeconds) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw InterchangeError(std::string("Não foi possível iniciar a leitura (") + std::strerror(errno) + ").");
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw InterchangeError(std::string("Não foi possível iniciar a leitura (") + std::strerror(errno) + ").");
    }
    if (child == 0) {
        ::close(fds[0]);
        // Does not return, so everything below runs in the parent only. The parent then closes its
        // copy of the write end, or it would never see the end of the stream when the child dies.
        detail::readInChild(fds[1], source);
    }
    ::close(fds[1]);

    auto reap = [&](bool kill) {
        // A child blocked on a full pipe would not exit by itself, because the read end is closed
        // only after the wait. Leaving before the closing frame therefore needs the kill, or
        // waitpid could hang.
        if (kill) ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(fds[0]);
        return status;
    };

    // No text can be longer than the blob file or a record.
    const std::uint64_t maxText = std::uint64_t(fileSize(source.blob)) + std::uint64_t(fileSize(source.table));
    int count = 0;
    try {
        ChildReader in(fds[0], stallSeconds, source.table);
        ParadoxRecord record;
        for (;;) {
            char tag = 0;
            if (!in.read(&tag, 1)) break;
            if (tag == frames::kDone) {
                std::uint32_t n = 0;
                if (!in.read(&n, sizeof n)) break;
                reap(false);
                if (int(n) != count) throw InterchangeError(endOfChild(0, source.table));
                return count;
            }
            if (tag == frames::kError) {
                std::uint32_t n = 0;
                // A length above 65536 is taken for garbage and ends as the general damage error,
                // before memory is set aside for it.
                if (!in.read(&n, sizeof n) || n > (1u << 16)) break;
                std::string message(n, '\0');
                if (!in.read(message.data(), n)) break;
                reap(false);
                throw InterchangeError(message + " Nada foi gravado.");
            }
            if (tag != frames::kRecord) break;
            bool complete = true;
            for (ParadoxValue& v : record) {
                char kind = 0;
                if (!in.read(&kind, 1)) {
                    complete = false;
                    break;
                }
                v.kind = ParadoxValue::Kind(kind);
                // The record is reused, so text from the previous one is cleared. The integer and
                // number members are not reset; only the member that kind selects has meaning.
                v.bytes.clear();
                bool ok = true;
                switch (v.kind) {
                    case ParadoxValue::Kind::Null: break;
                    case ParadoxValue::Kind::Integer: ok = in.read(&v.integer, sizeof v.integer); break;
                    case ParadoxValue::Kind::Number: ok = in.read(&v.number, sizeof v.number); break;
                    case ParadoxValue::Kind::Text: {
                        std::uint32_t n = 0;
                        // The limit is tested before the resize, so a garbage length cannot ask
                        // for up to 4 GiB.
                        ok = in.read(&n, sizeof n) && n <= maxText;
                        if (ok) {
                            v.bytes.resize(n);
                            ok = in.read(v.bytes.data(), n);
                        }
                        break;
                    }
                    // The kind byte was cast without a check, so values outside the enum end here.
                    default: ok = false;
                }
                if (!ok) {
                    complete = false;
                    break;
                }
            }
            if (!complete) break;
            // Numbers start at 1 and count delivered records. The reference is valid for this call
            // only in content: the next frame overwrites the same record, so onRecord must copy or
            // convert what it keeps.
            onRecord(++count, record);
        }
    } catch (...) {
        reap(true);
        throw;
    }
    // The stream ended without its closing frame: the child died or wrote garbage.
    const int status = reap(true);
    throw InterchangeError(endOfChild(status, source.table));
}

}  // namespace korvana::interchange
