/*
 * Runs SQL on a library file over a separate connection and turns failures into the caller's own
 * error. LibraryReader opens the file read-only and begins a transaction, and its checks, counts
 * and window rules then all run on that one connection. Failed statements go through
 * LibraryConnection::fail, which adds SQLite's message and ends in the Raise function given at
 * construction. A Query holds a reference to its connection, so it must be destroyed first.
 */
#include "store/LibraryReader.h"

#include <sqlite3.h>

#include "store/LibraryRead.h"
#include "store/SchemaRules.h"
#include "store/SnippetTableImpl.h"

namespace korvana::store {

namespace {
std::string quoted(const std::string& text) { return "\"" + text + "\""; }
}  // namespace

void raiseStoreError(const std::string& message) { throw StoreError(message); }

// Unlike sqlite3_close, the v2 call accepts a connection with unfinalized statements and frees it
// once the last one is finalized.
LibraryConnection::~LibraryConnection() { sqlite3_close_v2(db_); }

void LibraryConnection::open(const std::string& path, int flags, const std::string& what) {
    what_ = what;
    path_ = path;
    // Even a failed open normally leaves a handle, which fail() needs for the message and the
    // destructor closes. With NOMUTEX, two threads must not use the connection at the same time.
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail("Não foi possível abrir " + what + ".");
    if (!distrustFileSchema(db_)) raise("Não foi possível configurar a conexão com " + what + ".");
    // Korvana's own connection waits as long for the file's lock.
    sqlite3_busy_timeout(db_, 2000);
}

bool LibraryConnection::close() {
    // SQLite refuses while a statement is still unfinalized; db_ then stays set, so the caller can
    // try again.
    if (sqlite3_close(db_) != SQLITE_OK) return false;
    db_ = nullptr;
    return true;
}

void LibraryConnection::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("Erro ao ler " + what_ + ".");
}

void LibraryConnection::raise(const std::string& message) const {
    raise_(message);
    throw StoreError(message);  // a Raise that returned
}

void LibraryConnection::fail(const std::string& sentence) const {
    if (!db_) raise(sentence + "\nSem memória.");
    const std::string note = unfinishedWriteNote(db_, path_);
    raise(sentence + (note.empty() ? "" : "\n" + note) + "\n" + sqlite3_errmsg(db_));
}

Query::Query(const LibraryConnection& db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db.get(), sql.data(), int(sql.size()), &st_, nullptr) != SQLITE_OK)
        db.fail("Erro ao ler " + db.what() + ".");
}

Query::~Query() { sqlite3_finalize(st_); }

bool Query::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fail("Erro ao ler " + db_.what() + ".");
}

// The result is ignored because it only repeats an error step() has already raised. Bound values
// survive a reset.
void Query::reset() { sqlite3_reset(st_); }
void Query::bindInt(int i, std::int64_t v) { sqlite3_bind_int64(st_, i, v); }
void Query::bindText(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end before step().
    sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
// In ID or PARENTID, a stored real 3.0 comes back as the integer 3, while 2.5 comes back as the
// text "2.5".
Value Query::field(int c, int f) const { return table_detail::readColumn(st_, c, f); }
int Query::type(int c) const { return sqlite3_column_type(st_, c); }
std::int64_t Query::integer(int c) const { return sqlite3_column_int64(st_, c); }
double Query::real(int c) const { return sqlite3_column_double(st_, c); }

// The view points into SQLite's memory and is valid only until the next step, reset or finalize.
std::string_view Query::bytes(int c) const {
    const void* p = sqlite3_column_type(st_, c) == SQLITE_BLOB ? sqlite3_column_blob(st_, c)
                                                               : static_cast<const void*>(sqlite3_column_text(st_, c));
    // The length is asked after the pointer, since fetching text may convert the value and change
    // its size.
    const int n = sqlite3_column_bytes(st_, c);
    return p ? std::string_view(static_cast<const char*>(p), std::size_t(n)) : std::string_view();
}

LibraryReader::LibraryReader(const std::string& path, const std::string& what, Raise raise) : path_(path), db_(raise) {
    db_.open(path, SQLITE_OPEN_READONLY, what);
    // One read transaction: the first read takes the snapshot that every
    // later read sees.
    db_.exec("BEGIN");
    reading_ = true;
}

LibraryReader::~LibraryReader() { release(); }

void LibraryReader::release() {
    // Makes a second call harmless, as when the destructor follows an explicit release.
    if (!reading_) return;
    reading_ = false;
    sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
}

void LibraryReader::requireLibraryLayout() {
    {
        // Asked of SQLite: a schema row's type may be spelled in any case.
        Query kind(db_, "SELECT 1 FROM pragma_table_list('snippets') WHERE schema = 'main' "
                        "AND type IN ('table', 'view')");
        if (!kind.step()) db_.raise(quoted(path_) + " não é uma biblioteca do Korvana: não tem a tabela \"snippets\".");
    }
    LayoutGap gap;
    try {
        gap = layoutGap(db_.get());
    } catch (const StoreError&) {
        // Drops the caught text and reports the connection's last SQLite error instead.
        db_.fail("Erro ao ler " + db_.what() + ".");
    }
    if (gap.kind == LayoutGap::Kind::Table)
        db_.raise(quoted(path_) + " não é uma biblioteca do Korvana: não tem a tabela \"snippets\".");
    if (gap.kind == LayoutGap::Kind::Field)
        db_.raise(quoted(path_) + " não é uma biblioteca do Korvana: falta o campo \"" + gap.field + "\".");
}

void LibraryReader::readAsTheWindowDoes() {
    try {
        // The store:: prefix is needed: the member of the same name hides the free function.
        store::readAsTheWindowDoes(db_.get(), path_);
    } catch (const StoreError& e) {
        db_.raise(e.what());
    }
}

std::int64_t LibraryReader::countRecords() {
    try {
        return store::countRecords(db_.get(), path_);
    } catch (const StoreError& e) {
        db_.raise(e.what());
    }
}

}  // namespace korvana::store
