// The JSON export: SQLite's scan on the calling thread, the escaping and the
// writing on a second one, the file flushed before it gets its name.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "files/NewFile.h"
#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/JsonFormat.h"
#include "interchange/OutputFiles.h"
#include "interchange/RecordPipe.h"
#include "store/RecordStream.h"
#include "store/SnippetTable.h"

namespace korvana::interchange {

namespace {

void appendValue(std::string& out, const StoredValue& v) {
    switch (v.kind) {
        case StoredValue::Kind::Null: out += "null"; break;
        case StoredValue::Kind::Integer: {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, v.integer).ptr;
            out.append(digits, std::size_t(end - digits));
            break;
        }
        case StoredValue::Kind::Real:
            if (std::isfinite(v.real))
                out += "{\"real\":" + nlohmann::json(v.real).dump() + "}";
            else
                out += v.real > 0 ? "{\"real\":\"Infinity\"}" : "{\"real\":\"-Infinity\"}";
            break;
        case StoredValue::Kind::Text:
            if (!json::appendQuotedText(out, v.bytes)) out += "{\"bytes\":\"" + json::base64Encode(v.bytes) + "\"}";
            break;
        case StoredValue::Kind::Blob: out += "{\"blob\":\"" + json::base64Encode(v.bytes) + "\"}"; break;
    }
}

class OutputFile {
public:
    // Writes `path`; messages name `shown`, the file the user asked for.
    OutputFile(std::string path, std::string shown) : path_(std::move(path)), shown_(std::move(shown)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw InterchangeError("Não foi possível criar " + inQuotes(shown_) + " (" + std::strerror(errno) +
                                   "). Nada foi gravado.");
        ::flock(fd_, LOCK_EX | LOCK_NB);  // a later run leaves this file alone while we live
    }
    ~OutputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
        }
    }
    void write(const std::string& s) {
        if (const int error = files::writeAll(fd_, s); error != 0) fail(error);
        // The disk starts on these bytes now, so the flush at the end has
        // little left to wait for; errors show at that flush.
        ::sync_file_range(fd_, off64_t(written_), off64_t(s.size()), SYNC_FILE_RANGE_WRITE);
        written_ += s.size();
    }
    // Flushes and syncs; the file stays, under its temporary name.
    void close() {
        if (::fsync(fd_) != 0) fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(errno);
    }

private:
    [[noreturn]] void fail(int err) {
        throw InterchangeError("Não foi possível gravar " + inQuotes(shown_) + " (" + std::strerror(err) +
                               "). Nada foi gravado.");
    }
    std::string path_, shown_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

}  // namespace

std::string libraryOpenError(const std::string& library, const std::string& storeMessage) {
    // SQLite's words, after the store's sentence, go on the next line, after
    // what the user can do.
    const std::size_t nl = storeMessage.find('\n');
    std::string m = "Não foi possível ler a biblioteca " + inQuotes(library) + ": " + storeMessage.substr(0, nl) +
                    " Nada foi gravado.";
    if (storeMessage.find("not a database") != std::string::npos)
        m += " Se for uma tabela Paradox antiga, converta-a antes com: korvana-db convert-paradox " + library;
    if (nl != std::string::npos) m += storeMessage.substr(nl);
    return m;
}

int exportJson(const std::string& library, const std::string& jsonFile) {
    // A killed run's leftovers go first, also when its file was made.
    removeDeadTemporaries(std::filesystem::path(jsonFile).parent_path().string(),
                          std::filesystem::path(jsonFile).filename().string());
    if (existsAtAll(jsonFile))
        throw InterchangeError("O arquivo " + inQuotes(jsonFile) + " já existe; nada foi gravado.");
    const std::string temporary = temporaryBeside(jsonFile);
    int count = 0;
    try {
        RecordReader reader(library);  // read-only, one read of the records
        OutputFile out(temporary, jsonFile);
        std::string chunk = std::string("{\"format\":\"") + json::kFormatName +
                            "\",\"version\":" + std::to_string(json::kVersion) + ",\n\"fields\":[";
        for (int f = 0; f < 6; ++f) chunk += std::string(f ? "," : "") + "\"" + SnippetTable::kFieldNames[f] + "\"";
        chunk += "],\n\"records\":[";
        // What goes before each field's value: its key, after a comma from the second on.
        std::string keys[6];
        for (int f = 0; f < 6; ++f) keys[f] = std::string(f ? "," : "") + "\"" + SnippetTable::kFieldNames[f] + "\":";
        chunk.reserve(2 * kChunkBytes);
        auto writeRecord = [&](int recordNumber, StoredRecord& r) {
            chunk += recordNumber == 1 ? "\n{" : ",\n{";
            for (int f = 0; f < 6; ++f) {
                std::int64_t ignored = 0;
                if (f < 2 && r[f].kind == StoredValue::Kind::Text &&
                    json::classifyIdentifierText(r[f].bytes, ignored) == json::IdentifierText::Refused)
                    throw InterchangeError("O campo " + std::string(SnippetTable::kFieldNames[f]) + " do registro " +
                                           std::to_string(recordNumber) + " guarda o texto " + inQuotes(r[f].bytes) +
                                           ", que uma biblioteca do Korvana guardaria como número; a importação o "
                                           "recusaria. Nada foi gravado.");
                chunk += keys[f];
                const std::size_t before = chunk.size();
                appendValue(chunk, r[f]);
                // What the import would refuse is not written either.
                if (chunk.size() - before > json::kMaxValueBytes)
                    throw InterchangeError("O campo " + std::string(SnippetTable::kFieldNames[f]) + " do registro " +
                                           std::to_string(recordNumber) + " é grande demais para o formato JSON (" +
                                           std::to_string(chunk.size() - before) + " bytes). Nada foi gravado.");
            }
            chunk += "}";
            if (chunk.size() > kChunkBytes) {
                out.write(chunk);
                chunk.clear();
            }
        };

        // SQLite's reading and the escaping and writing take about as long
        // as each other, so each has a thread of its own.
        RecordPipe pipe(writeRecord);
        reader.forEach([&](int recordNumber, StoredRecord& r) {
            pipe.push(recordNumber, r);
            count = recordNumber;
        });
        pipe.finish();
        chunk += "\n]}\n";
        out.write(chunk);
        out.close();
        publishFile(temporary, jsonFile);
    } catch (const StoreError& e) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw InterchangeError(libraryOpenError(library, e.what()));
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw;
    }
    return count;
}

}  // namespace korvana::interchange
