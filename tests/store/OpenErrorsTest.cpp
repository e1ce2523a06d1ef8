// Table errors say in Portuguese which file and what happened, in front of
// the store's own message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "store/OpenErrors.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

namespace fs = std::filesystem;

// Makes opening or writing a library fail in a known way and compares the text of the StoreError
// with the Portuguese sentence expected. Each test works on a banco.db in a temporary folder of
// its own. Open failures go through openError, which turns the outcome into one string, with
// execOn preparing databases through plain SQLite where the table must be unusual. The write
// failure needs a table that is already open, so that test drives SnippetTable itself. The last
// test passes result codes and errno values straight to classifySqliteFailure and describeFailure.
void execOn(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Reduces an attempt to open to one comparable string: the error text, or "(opened)" when nothing
// was thrown. Only StoreError is caught, so an exception of another type still fails the calling
// test.
std::string openError(const std::string& path) {
    SnippetTable table(path);
    try {
        table.open();
    } catch (const StoreError& e) {
        // A failed open must leave the table inactive. EXPECT is needed here because ASSERT
        // returns without a value, which does not compile in a function returning a string.
        EXPECT_FALSE(table.active());
        return e.what();
    }
    return "(opened)";
}

TEST(OpenErrors, EachUsualCaseAtOpenNamesTheFileAndKeepsTheStoresMessage) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // nullptr: no file at all
        // A "%d", found only in the missing file case, stands for the folder that holds the file.
        std::string sentence;                          // "%s" stands for the full path
        std::string storeMessage;
    };
    const Case cases[] = {
        {"missing file", nullptr,
         "A biblioteca \"%s\" não existe. Para começar uma biblioteca vazia, rode o comando \"korvana-db new "
         "banco.db\" na pasta \"%d\".",
         "unable to open database file"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); },
         "A biblioteca \"%s\" não pode ser aberta: esse nome é de uma pasta, não de um arquivo.",
         "unable to open database file"},
        {"not SQLite", [](const std::string& p) { writeBytes(p, std::string(4096, 'Z') + "not a database"); },
         "O arquivo \"%s\" não é uma biblioteca do Korvana: não é um banco de dados SQLite.", "file is not a database"},
        {"another program's SQLite file", [](const std::string& p) { execOn(p, "CREATE TABLE clientes (nome TEXT)"); },
         "O arquivo \"%s\" não é uma biblioteca do Korvana: é um banco de dados SQLite de outro programa, sem a "
         "tabela \"snippets\" com os seus seis campos.",
         "Table 'snippets' not found"},
        {"a snippets table without the six fields",
         [](const std::string& p) { execOn(p, "CREATE TABLE snippets (ID INTEGER, PARENTID INTEGER, NOME TEXT)"); },
         "O arquivo \"%s\" não é uma biblioteca do Korvana: é um banco de dados SQLite de outro programa, sem a "
         "tabela \"snippets\" com os seus seis campos.",
         "Field 'CATEGORIA' not found"},
        {"a table without row keys",
         [](const std::string& p) {
             // All six columns are present, so this case gets past the field check and fails on
             // the row key alone. SQLite accepts WITHOUT ROWID only on a table with a declared
             // PRIMARY KEY, hence the key over two columns.
             execOn(p, "CREATE TABLE snippets (ID INTEGER, PARENTID INTEGER, CATEGORIA TEXT, DESCRICAO TEXT, "
                       "CODIGO TEXT, NOTAS TEXT, PRIMARY KEY (ID, DESCRICAO)) WITHOUT ROWID");
         },
         "A biblioteca \"%s\" não pode ser aberta: a tabela \"snippets\" foi criada sem a chave interna das "
         "linhas (WITHOUT ROWID), e é por ela que o Korvana acha cada registro.",
         "no such column: rowid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the directory or database made by one case from
        // standing in the way of the next, which uses the same file name.
        TempDir dir;
        const std::string path = dir.file("banco.db");
        // An empty make leaves the path without a file; calling it unchecked would throw
        // std::bad_function_call.
        if (c.make) c.make(path);
        std::string sentence = c.sentence;
        // Each sentence has a "%s", so the result of find is used unchecked; a new case without
        // one would make replace throw std::out_of_range. The "%d" is optional and is therefore
        // tested first.
        sentence.replace(sentence.find("%s"), 2, path);
        if (auto at = sentence.find("%d"); at != std::string::npos) sentence.replace(at, 2, dir.path().string());
        // The full text is the sentence, an empty line, then the store's message, so a change in
        // any of the three parts fails the case.
        EXPECT_EQ(openError(path), sentence + "\n\n" + c.storeMessage);
    }
}

TEST(OpenErrors, ARelativePathIsShownInFull) {
    TempDir dir;
    // The working directory belongs to the whole process. It is put back right after the call,
    // before the check and before the temporary folder goes away, so later tests do not start in a
    // folder that no longer exists.
    const fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    const std::string message = openError("banco.db");
    fs::current_path(saved);
    // Searching backwards from position 0 can match only at the start, so 0 means the message
    // begins with this text and npos means it does not. The rest of the sentence is covered by the
    // missing file case.
    EXPECT_EQ(message.rfind("A biblioteca \"" + dir.file("banco.db") + "\" não existe.", 0), 0u) << message;
}

TEST(OpenErrors, AFileLockedByAnotherConnectionAtOpen) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    writeTable(path, {category(1, 0, "A")});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would take none until the first statement
    // that needs one, and the open below would succeed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(openError(path), "A biblioteca \"" + path +
                                   "\" está bloqueada por outro programa. Espere o outro programa terminar (ou "
                                   "feche-o) e tente de novo.\n\ndatabase is locked");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the lock is gone the same file opens, which shows that the refusal came from the lock
    // and did not outlast it.
    EXPECT_EQ(openError(path), "(opened)");
}

// Permission bits bind this thread even when it runs as root (as in CI).
class WithoutDacCapabilities {
public:
    // Clears two bits in the effective set and leaves the permitted set alone, since the kernel
    // lets a thread raise again only what is still permitted. CAP_DAC_OVERRIDE is 1 and
    // CAP_DAC_READ_SEARCH is 2, so the mask is 0b110, all in the first 32-bit word.
    WithoutDacCapabilities() {
        hdr_.version = _LINUX_CAPABILITY_VERSION_3;
        // When the current sets cannot be read, dropped_ stays false and the destructor leaves the
        // thread as it is instead of applying the zeroed saved_.
        if (syscall(SYS_capget, &hdr_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = syscall(SYS_capset, &hdr_, reduced) == 0;
    }
    ~WithoutDacCapabilities() {
        if (dropped_) syscall(SYS_capset, &hdr_, saved_);
    }
    // A copy would restore the saved sets a second time, perhaps after another object had lowered
    // them again.
    WithoutDacCapabilities(const WithoutDacCapabilities&) = delete;
    WithoutDacCapabilities& operator=(const WithoutDacCapabilities&) = delete;

private:
    // The zeroed pid means the calling thread, in both capget and capset.
    __user_cap_header_struct hdr_{};
    // Version 3 of the interface splits each 64-bit set over two structures, so capget fills both
    // elements.
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

TEST(OpenErrors, AFileThatCannotBeRead) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    writeTable(path, {category(1, 0, "A")});
    fs::permissions(path, fs::perms::none);
    // Declared after dir, so it is destroyed first and the capabilities are back before the folder
    // is cleaned up. The file is written earlier, while its permission bits still allow it.
    WithoutDacCapabilities caps;
    // AT_EACCESS asks about the effective identity, the one that open uses, where plain access()
    // would ask about the real one. If the file can still be read, the failure cannot be staged
    // and the test is skipped.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) GTEST_SKIP() << "permission bits do not bind";
    EXPECT_EQ(openError(path), "A biblioteca \"" + path +
                                   "\" não pode ser aberta: não há permissão para ler o arquivo.\n\nunable to open "
                                   "database file");
}

// Another file renamed over the library while it was open: the write is
// refused by SQLite as "readonly", but the reason is the swap.
TEST(OpenErrors, ALibraryReplacedWhileOpenSaysSo) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    writeTable(path, {category(1, 0, "A")});
    writeTable(dir.file("other.db"), {category(1, 0, "B")});
    SnippetTable table(path);
    table.open();
    // The rename gives the name to the other file, while the open connection keeps the old one,
    // which now has no name.
    fs::rename(dir.file("other.db"), path);
    // Stays as it is if the append throws nothing, so the comparison below then fails with a
    // readable value.
    std::string message = "(written)";
    try {
        table.appendRecord({std::int64_t(2), std::int64_t(0), std::string("C"), std::string("-")});
    } catch (const StoreError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Não foi possível gravar na biblioteca \"" + path +
                           "\": o arquivo foi trocado, movido ou apagado por outro programa desde que foi aberto. "
                           "Atualize a árvore para abrir o arquivo que está agora com esse nome.\n\nattempt to "
                           "write a readonly database");
    // Opening again follows the name to the replacement. One record with "B" shows both that the
    // new file is read and that the refused append did not reach it.
    table.close();
    table.open();
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.textField("CATEGORIA"), "B");
}

// The causes a test cannot stage (a full disk, read-only media) are told
// apart by SQLite's code and the system's error alone.
TEST(OpenErrors, CausesFromTheCodesAlone) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    // A sound library at the path, so that the file itself offers no reason for a failure.
    writeTable(path, {category(1, 0, "A")});
    struct Case {
        int code;
        int sysErrno;
        store::FileProblem problem;
    };
    // The code alone is not enough: SQLITE_IOERR_WRITE gives DiskFull with ENOSPC, FileTooLarge
    // with EFBIG and ReadOnlyMedia with EROFS. Rows with errno 0 are decided by the code, and the
    // extended SQLITE_BUSY_SNAPSHOT must count as Locked just like plain SQLITE_BUSY.
    const Case cases[] = {
        {SQLITE_FULL, ENOSPC, store::FileProblem::DiskFull},
        {SQLITE_IOERR_WRITE, ENOSPC, store::FileProblem::DiskFull},
        {SQLITE_IOERR_FSYNC, EDQUOT, store::FileProblem::DiskFull},
        {SQLITE_IOERR_WRITE, EFBIG, store::FileProblem::FileTooLarge},
        {SQLITE_IOERR_WRITE, EROFS, store::FileProblem::ReadOnlyMedia},
        {SQLITE_IOERR_READ, EIO, store::FileProblem::Unknown},
        {SQLITE_BUSY, 0, store::FileProblem::Locked},
        {SQLITE_BUSY_SNAPSHOT, 0, store::FileProblem::Locked},
        {SQLITE_LOCKED, 0, store::FileProblem::Locked},
        {SQLITE_NOTADB, 0, store::FileProblem::NotSqlite},
        {SQLITE_CORRUPT, 0, store::FileProblem::Unknown},
        {SQLITE_CONSTRAINT, 0, store::FileProblem::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.sysErrno));
        EXPECT_EQ(store::classifySqliteFailure(path, c.code, c.sysErrno), c.problem);
    }
    // The store's message is passed in and repeated unchanged after the empty line; only the
    // sentence before it depends on the problem.
    EXPECT_EQ(store::describeFailure(store::FileProblem::DiskFull, path, "database or disk is full"),
              "Não foi possível gravar na biblioteca \"" + path +
                  "\": o disco está cheio.\n\ndatabase or disk is full");
    EXPECT_EQ(store::describeFailure(store::FileProblem::ReadOnlyMedia, path, "disk I/O error"),
              "Não foi possível gravar na biblioteca \"" + path +
                  "\": o disco onde ele está é somente leitura.\n\ndisk I/O error");
    // Nothing to add: the store's message alone.
    EXPECT_EQ(store::describeFailure(store::FileProblem::Unknown, path, "database disk image is malformed"),
              "database disk image is malformed");
}

}  // namespace
