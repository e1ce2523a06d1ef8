/*
 * Carries SQLite connections and statements for the safety commands and turns SQLite's failures
 * into SafetyError. A connection's description and path, stored on opening, feed the messages of
 * later failures, including those of its statements, so a Stmt must not outlive its Db.
 */
#include "safety/Db.h"

#include "store/LibraryRead.h"

namespace korvana::safety {

void Db::open(const std::string& path, int flags, const std::string& what) {
    // Set before the open, since fail() already needs the path if it does not succeed.
    what_ = what;
    path_ = path;
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail("Não foi possível abrir " + what + ".");
    if (!store::distrustFileSchema(db_))
        throw SafetyError("Não foi possível configurar a conexão com " + what + ".");
    // Korvana's own connection waits as long for the file's lock.
    sqlite3_busy_timeout(db_, 2000);
}

void Db::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("Erro ao ler " + what_ + ".");
}

void Db::fail(const std::string& sentence) const {
    // A failed open normally still leaves a handle that holds the error; without one there is no
    // message to ask for.
    if (!db_) throw SafetyError(sentence + "\nSem memória.");
    const std::string note = store::unfinishedWriteNote(db_, path_);
    throw SafetyError(sentence + (note.empty() ? "" : "\n" + note) + "\n" + sqlite3_errmsg(db_));
}

Stmt::Stmt(const Db& db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db.get(), sql.data(), int(sql.size()), &st_, nullptr) != SQLITE_OK)
        db.fail("Erro ao ler " + db.what() + ".");
}

bool Stmt::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fail("Erro ao ler " + db_.what() + ".");
}

// The length is asked after the pointer, because reading as text may convert the value. NULL gives
// an empty view, and the view lasts only until the next step, reset or finalize.
std::string_view Stmt::bytes(int c) const {
    const void* p = sqlite3_column_type(st_, c) == SQLITE_BLOB
                        ? sqlite3_column_blob(st_, c)
                        : static_cast<const void*>(sqlite3_column_text(st_, c));
    const int n = sqlite3_column_bytes(st_, c);
    return p ? std::string_view(static_cast<const char*>(p), std::size_t(n)) : std::string_view();
}

}  // namespace korvana::safety
