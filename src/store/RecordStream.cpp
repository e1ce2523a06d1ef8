#include "store/RecordStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "files/NewFile.h"
#include "store/LibraryRead.h"
#include "store/LibraryReader.h"
#include "store/SchemaRules.h"
#include "store/Sqlite.h"
#include "text/Terminal.h"

namespace korvana {

using store::Connection;
using store::Statement;

namespace {

const char* const kSelectAll = "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM snippets ORDER BY rowid";

// Fills `v` in place: its text buffer is kept from record to record, so a
// scan allocates only when a text is longer than any before it.
void readColumn(sqlite3_stmt* s, int c, StoredValue& v) {
    const int type = sqlite3_column_type(s, c);
    v.integer = 0;
    v.real = 0;
    switch (type) {
        case SQLITE_INTEGER:
            v.kind = StoredValue::Kind::Integer;
            v.integer = sqlite3_column_int64(s, c);
            v.bytes.clear();
            return;
        case SQLITE_FLOAT:
            v.kind = StoredValue::Kind::Real;
            v.real = sqlite3_column_double(s, c);
            v.bytes.clear();
            return;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            v.kind = type == SQLITE_TEXT ? StoredValue::Kind::Text : StoredValue::Kind::Blob;
            const void* p =
                type == SQLITE_BLOB ? sqlite3_column_blob(s, c) : static_cast<const void*>(sqlite3_column_text(s, c));
            const int n = sqlite3_column_bytes(s, c);
            if (p)
                v.bytes.assign(static_cast<const char*>(p), std::size_t(n));
            else
                v.bytes.clear();
            return;
        }
        default:
            v.kind = StoredValue::Kind::Null;
            v.bytes.clear();
            return;
    }
}

void bindValue(Statement& st, int i, const StoredValue& v) {
    sqlite3_stmt* s = st.get();
    switch (v.kind) {
        case StoredValue::Kind::Null: sqlite3_bind_null(s, i); break;
        case StoredValue::Kind::Integer: sqlite3_bind_int64(s, i, v.integer); break;
        case StoredValue::Kind::Real: sqlite3_bind_double(s, i, v.real); break;
        case StoredValue::Kind::Text:
            sqlite3_bind_text64(s, i, v.bytes.data(), v.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case StoredValue::Kind::Blob: sqlite3_bind_blob64(s, i, v.bytes.data(), v.bytes.size(), SQLITE_STATIC); break;
    }
}

}  // namespace

struct RecordReader::Impl {
    explicit Impl(const std::string& path) : reader(path, "a biblioteca " + inQuotes(path)) {}
    store::LibraryReader reader;
};

RecordReader::RecordReader(const std::string& path) : d_(std::make_unique<Impl>(path)) {
    // Read-only, as untrusted as the window takes it, one snapshot from here
    // on; a view or a column hiding the row key is read as the window
    // numbers its records, through a bounded copy, never a hang.
    d_->reader.requireLibraryLayout();
    d_->reader.readAsTheWindowDoes();
}

RecordReader::~RecordReader() = default;

int RecordReader::recordCount() {
    store::Query st(d_->reader.connection(), "SELECT count(*) FROM snippets");
    st.step();
    return int(st.integer(0));
}

void RecordReader::forEach(const std::function<void(int, StoredRecord&)>& visit) {
    store::Query st(d_->reader.connection(), kSelectAll);
    StoredRecord record;
    int n = 0;
    while (st.step()) {
        for (int c = 0; c < 6; ++c) readColumn(st.get(), c, record[c]);
        visit(++n, record);
    }
}

struct RecordWriter::Impl {
    Connection db;
    Statement insert;
    bool finished = false;
};

RecordWriter::RecordWriter(std::string path) : path_(std::move(path)) {
    SnippetTable::createEmpty(path_);
    try {
        d_ = std::make_unique<Impl>();
        d_->db.open(path_);
        // The file has no name a reader knows until it is complete, so its
        // journal need not survive a crash: a failure throws the whole file
        // away. In memory, not OFF, which defensive mode ignores.
        d_->db.exec("PRAGMA journal_mode = MEMORY");
        d_->db.exec("PRAGMA synchronous = OFF");
        d_->db.exec("BEGIN IMMEDIATE");
        d_->insert = Statement(d_->db.get(), "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    } catch (...) {
        d_.reset();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        throw;
    }
}

RecordWriter::~RecordWriter() {
    if (d_ && !d_->finished) {
        d_.reset();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        std::filesystem::remove(path_ + "-journal", ec);
    }
}

void RecordWriter::append(const StoredRecord& record, bool longTexts) {
    if (!d_ || d_->finished) throw StoreError("The new library is already closed");
    const int fields = longTexts ? 6 : 4;
    for (int i = 0; i < fields; ++i) bindValue(d_->insert, i + 1, record[i]);
    for (int i = fields; i < 6; ++i) sqlite3_bind_null(d_->insert.get(), i + 1);
    d_->insert.run();
    ++written_;
}

void RecordWriter::finish(bool flushToDisk) {
    if (!d_ || d_->finished) return;
    d_->db.exec("COMMIT");
    d_->insert = Statement();
    d_.reset(new Impl{});  // closes the connection
    d_->finished = true;
    if (!flushToDisk) return;
    // SQLite did not sync (synchronous = OFF): the whole file goes to disk
    // now, before anyone gives it a name.
    if (files::syncFile(path_) != 0)
        throw StoreError("Não foi possível levar o arquivo " + inQuotes(path_) + " ao disco.\n" + std::strerror(errno));
}

}  // namespace korvana
