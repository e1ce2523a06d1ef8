// Whole records streamed in and out of a library file, each value exactly as
// SQLite stores it (storage class and bytes). For copying a library to and
// from other formats without holding every text at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvana {

struct StoredValue {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;  // Text and Blob

    static StoredValue null() { return {}; }
    static StoredValue ofInteger(std::int64_t v) { return {Kind::Integer, v, 0, {}}; }
    static StoredValue ofReal(double v) { return {Kind::Real, 0, v, {}}; }
    static StoredValue ofText(std::string s) { return {Kind::Text, 0, 0, std::move(s)}; }
    static StoredValue ofBlob(std::string s) { return {Kind::Blob, 0, 0, std::move(s)}; }
    bool operator==(const StoredValue&) const = default;
};

// The six fields, in table order.
using StoredRecord = std::array<StoredValue, 6>;

// Reads a library read-only, in table order, under one read transaction.
// Throws StoreError with SQLite's message.
class RecordReader {
public:
    explicit RecordReader(const std::string& path);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    int recordCount();
    // visit(recordNumber, record); the record is only valid during the call.
    // A visitor may swap its values out: the reader refills whatever it gets
    // back, so buffers handed in are reused.
    void forEach(const std::function<void(int, StoredRecord&)>& visit);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Fills a new library file, created by SnippetTable::createEmpty so the
// layout is the store's own. Everything goes in one transaction; finish()
// commits and flushes the file to disk. A writer destroyed before finish()
// removes its file.
class RecordWriter {
public:
    explicit RecordWriter(std::string path);  // refuses an existing file
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Without the long texts, CODIGO and NOTAS are stored empty (NULL): for
    // a working copy whose tree is wanted while the texts travel apart.
    void append(const StoredRecord& record, bool longTexts = true);
    // Commits; with flushToDisk false, leaves the flush to the system: for
    // a working copy that is thrown away after use and never given a name.
    void finish(bool flushToDisk = true);
    int written() const { return written_; }

private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> d_;
    int written_ = 0;
};

}  // namespace korvana
