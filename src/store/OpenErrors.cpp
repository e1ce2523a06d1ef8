// Portuguese explanations of the usual failures of the library file.
#include "store/OpenErrors.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "store/LibraryRead.h"
#include "store/ParadoxHeader.h"

namespace korvana::store {

namespace fs = std::filesystem;

namespace {

// Turns a failure on the library file into a Portuguese message for the user.
// classifySqliteFailure maps SQLite's result code and the system error to a FileProblem, probing
// the path where the code alone is ambiguous, and hands general read-only failures to
// readOnlyCause. describeFailure then takes the wording from sentenceFor and joins the store's
// message to it. describeWriteRefusal is a separate route, for tables whose definition makes a
// write unsafe. No state is kept here, so the probes tell how the path is when they run, which may
// be later than the failure.
std::string folderOf(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// Only the last component: "/data/lib.db" gives "lib.db", and folderOf gives the matching "/data".
// The messages that suggest a command use the two together.
std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

// As the name is: the window decodes it for display, and korvana-db escapes
// the whole message as it prints it (inQuotes escapes at once, for messages
// only a terminal shows).
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Effective access, so a process that gave up its override is judged as it is now.
int accessError(const std::string& path, int mode) {
    // A relative path is resolved against the current directory. errno is read only when the call
    // failed, so 0 can stand for access granted.
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

bool onReadOnlyMount(const std::string& path) {
    // A statvfs that fails, for instance on a missing path, counts as not read-only, and the
    // caller goes on to its other tests.
    struct statvfs vfs {};
    return ::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    // Needs no existing file, since the path is only joined to the current directory and its "."
    // and ".." parts are folded as text: from "/home/data", "../lib.db" becomes "/home/lib.db".
    // Links are not resolved. If the current directory cannot be found, the path comes back as it
    // was given.
    fs::path abs = fs::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

// Goes from the widest cause to the narrowest: the mount, then the file, then its folder. It
// always names some cause and never returns Unknown, so call it only once a write is known to have
// been refused.
FileProblem readOnlyCause(const std::string& path) {
    const std::string folder = folderOf(path);
    if (onReadOnlyMount(path) || onReadOnlyMount(folder)) return FileProblem::ReadOnlyMedia;
    switch (accessError(path, W_OK)) {
        // The file itself may be written, so the cause is looked for in its folder.
        case 0: break;
        case EROFS: return FileProblem::ReadOnlyMedia;
        // EACCES is about permissions, which the user may be able to change, so it is kept apart
        // from the other refusals below.
        case EACCES: return FileProblem::ReadOnlyFile;
        default: return FileProblem::WriteProtected;  // EPERM: an immutable file
    }
    // The rollback journal is created beside the file.
    switch (accessError(folder, W_OK | X_OK)) {
        // File and folder both accept writes, yet SQLite refused: only the general answer is left.
        // Creating a file in a folder takes both write and search permission, hence the two bits
        // tested together.
        case 0: return FileProblem::WriteProtected;
        case EROFS: return FileProblem::ReadOnlyMedia;
        default: return FileProblem::ReadOnlyFolder;
    }
}

FileProblem classifySqliteFailure(const std::string& path, int extendedCode, int systemErrno) {
    // The constraint codes are compared whole, because their low byte is the same for all of them:
    // CHECK is 275 and UNIQUE 2067, and both give 19 under the mask below. Constraints not listed
    // here end as Unknown.
    switch (extendedCode) {
        case SQLITE_CONSTRAINT_CHECK: return FileProblem::RefusedByCheck;
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY: return FileProblem::RefusedByUnique;
        case SQLITE_CONSTRAINT_NOTNULL: return FileProblem::RefusedByNotNull;
        default: break;
    }
    // The low byte of an extended code is its primary code, so each case takes in its whole
    // family: SQLITE_READONLY_DBMOVED, 1032, gives 8, SQLITE_READONLY.
    switch (extendedCode & 0xff) {
        case SQLITE_CANTOPEN: {
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                // ENOTDIR means that a part of the path before the name is not a folder, so no
                // file can exist there either.
                if (errno == ENOENT || errno == ENOTDIR) return FileProblem::Missing;
                // Here the refusal comes from a folder on the way to the file, which may not be
                // searched.
                if (errno == EACCES) return FileProblem::Unreadable;
                return FileProblem::Unknown;
            }
            // Tested before read access, so that a folder without read permission is still
            // reported as a folder.
            if (S_ISDIR(st.st_mode)) return FileProblem::Folder;
            if (accessError(path, R_OK) != 0) return FileProblem::Unreadable;
            return FileProblem::Unknown;
        }
        // SQLite gives this same code for a Paradox table, so the header is read to tell them
        // apart. A file that cannot be read for this counts as NotSqlite.
        case SQLITE_NOTADB: return isParadoxTableFile(path) ? FileProblem::Paradox : FileProblem::NotSqlite;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return FileProblem::Locked;
        case SQLITE_READONLY:
            // The file under the name is no longer the one opened.
            if (extendedCode == SQLITE_READONLY_DBMOVED) return FileProblem::Replaced;
            // This and the case above must come before readOnlyCause, which looks only at mounts
            // and permissions and would name another cause.
            if (extendedCode == SQLITE_READONLY_ROLLBACK) return FileProblem::UnfinishedWrite;
            return readOnlyCause(path);
        case SQLITE_FULL: return FileProblem::DiskFull;
        case SQLITE_IOERR:
            // SQLITE_IOERR does not tell why the system call failed, so the saved errno decides. A
            // used-up quota (EDQUOT) is told as a full disk.
            switch (systemErrno) {
                case ENOSPC:
                case EDQUOT: return FileProblem::DiskFull;
                case EFBIG: return FileProblem::FileTooLarge;
                case EROFS: return FileProblem::ReadOnlyMedia;
                default: return FileProblem::Unknown;
            }
        default: return FileProblem::Unknown;
    }
}

namespace {

// The path goes into the text as given. The switch has no default, so a compiler that warns about
// unhandled enumerators can point out a new FileProblem without a sentence.
std::string sentenceFor(FileProblem problem, const std::string& path) {
    const std::string file = quoted(path);
    const std::string cantWrite = "Não foi possível gravar na biblioteca " + file + ": ";
    const std::string refused = "A biblioteca " + file + " recusou a gravação: uma regra da tabela \"snippets\" ";
    switch (problem) {
        // describeFailure takes the empty string as the sign to show the store's message alone.
        case FileProblem::Unknown: return "";
        case FileProblem::Missing:
            return "A biblioteca " + file + " não existe. Para começar uma biblioteca vazia, rode o comando " +
                   quoted("korvana-db new " + nameOf(path)) + " na pasta " + quoted(folderOf(path)) + ".";
        case FileProblem::Folder:
            return "A biblioteca " + file + " não pode ser aberta: esse nome é de uma pasta, não de um arquivo.";
        case FileProblem::Unreadable:
            return "A biblioteca " + file + " não pode ser aberta: não há permissão para ler o arquivo.";
        case FileProblem::NotSqlite:
            return "O arquivo " + file + " não é uma biblioteca do Korvana: não é um banco de dados SQLite.";
        case FileProblem::OtherDatabase:
            return "O arquivo " + file +
                   " não é uma biblioteca do Korvana: é um banco de dados SQLite de outro programa, sem a "
                   "tabela \"snippets\" com os seus seis campos.";
        case FileProblem::Paradox:
            return "O arquivo " + file +
                   " é uma tabela Paradox, o formato antigo da biblioteca, e precisa ser convertido. Rode o "
                   "comando " +
                   quoted("korvana-db convert-paradox " + nameOf(path)) + " na pasta " + quoted(folderOf(path)) +
                   " e depois atualize a árvore.";
        case FileProblem::Locked:
            return "A biblioteca " + file +
                   " está bloqueada por outro programa. Espere o outro programa terminar (ou feche-o) e tente "
                   "de novo.";
        case FileProblem::ReadOnlyFile:
            return cantWrite + "o arquivo é somente leitura (não há permissão para gravar nele).";
        case FileProblem::ReadOnlyFolder:
            return cantWrite + "a pasta do arquivo é somente leitura, e a gravação precisa criar um arquivo "
                               "temporário nela.";
        case FileProblem::ReadOnlyMedia: return cantWrite + "o disco onde ele está é somente leitura.";
        case FileProblem::WriteProtected: return cantWrite + "o arquivo está protegido contra gravação.";
        case FileProblem::DiskFull: return cantWrite + "o disco está cheio.";
        case FileProblem::FileTooLarge:
            return cantWrite + "o sistema não deixa o arquivo crescer mais (limite de tamanho de arquivo).";
        case FileProblem::Replaced:
            return cantWrite + "o arquivo foi trocado, movido ou apagado por outro programa desde que foi aberto. "
                               "Atualize a árvore para abrir o arquivo que está agora com esse nome.";
        case FileProblem::UnfinishedWrite:
            // SQLite names the rollback journal by adding "-journal" to the whole file name, as in
            // "/data/lib.db-journal". It holds what is needed to undo the broken write.
            return "A biblioteca " + file +
                   " não pode ser lida agora: um programa parou no meio de uma gravação "
                   "(uma queda ou um encerramento forçado) e deixou o arquivo " +
                   quoted(path + "-journal") +
                   " para desfazê-la. Abra a biblioteca uma vez no Korvana, com permissão para gravar no arquivo "
                   "e na sua pasta, e a gravação inacabada será desfeita; nada se perde do que estava salvo.";
        case FileProblem::WithoutRowid:
            return "A biblioteca " + file +
                   " não pode ser aberta: a tabela \"snippets\" foi criada sem a chave interna das linhas "
                   "(WITHOUT ROWID), e é por ela que o Korvana acha cada registro.";
        case FileProblem::EndlessView:
            return "A biblioteca " + file +
                   " não pode ser lida: \"snippets\" é uma visão (view) cuja consulta não termina, ou dá mais "
                   "dados do que a biblioteca poderia guardar.";
        case FileProblem::RefusedByCheck: return refused + "(CHECK) não aceita o valor. Nada foi gravado.";
        case FileProblem::RefusedByUnique:
            return refused + "(UNIQUE) não deixa dois registros terem o mesmo valor, e outro registro já o tem. "
                             "Nada foi gravado.";
        case FileProblem::RefusedByNotNull:
            return refused + "(NOT NULL) exige um valor num campo que ficaria vazio. Nada foi gravado.";
    }
    return "";
}

}  // namespace

// The code read is that of the latest call on the connection, so ask before using db again. A null
// db or any other error gives an empty string.
std::string unfinishedWriteNote(sqlite3* db, const std::string& path) {
    if (!db || sqlite3_extended_errcode(db) != SQLITE_READONLY_ROLLBACK) return "";
    return sentenceFor(FileProblem::UnfinishedWrite, absolutePath(path));
}

std::string describeFailure(FileProblem problem, const std::string& path, const std::string& storeMessage) {
    std::string ours = sentenceFor(problem, path);
    if (ours.empty()) return storeMessage;
    if (problem == FileProblem::Paradox) return ours;
    return ours + "\n\n" + storeMessage;
}

// The meaning of detail depends on the case: a column, a table or SQLite's own words. Cases that
// do not mention it ignore it.
std::string describeWriteRefusal(UnsafeTable why, const std::string& path, const std::string& detail) {
    std::string what;
    switch (why) {
        case UnsafeTable::None: return "";
        case UnsafeTable::Triggers:
            what = "a tabela \"snippets\" tem gatilhos (triggers), comandos do próprio arquivo que rodariam a "
                   "cada alteração";
            break;
        case UnsafeTable::View: what = "\"snippets\" é uma visão (view), e não uma tabela comum"; break;
        case UnsafeTable::Virtual: what = "\"snippets\" é uma tabela virtual, e não uma tabela comum"; break;
        case UnsafeTable::ShadowedKey:
            // In SQLite a real column called rowid takes over that name, so a condition on rowid
            // would compare the column's values and not the row key.
            what = "a coluna " + quoted(detail) +
                   " da tabela \"snippets\" tem o nome da chave interna das linhas e a esconde, e uma gravação "
                   "poderia atingir outro registro";
            break;
        case UnsafeTable::KeyIsField:
            what = "a coluna " + quoted(detail) +
                   " da tabela \"snippets\" é a chave interna das linhas (INTEGER PRIMARY KEY), e mudar o seu "
                   "valor mudaria o registro de lugar";
            break;
        case UnsafeTable::Generated:
            what = "a coluna " + quoted(detail) +
                   " da tabela \"snippets\" é calculada (coluna gerada) e não guarda o que é gravado nela";
            break;
        case UnsafeTable::NumericText:
            // Not passed through quoted: detail already brings the quoted name and the type, and
            // would get a second pair of quotes.
            what = "a coluna " + detail +
                   " da tabela \"snippets\" é de tipo numérico e mudaria o texto gravado (\"1.10\" viraria 1.1)";
            break;
        case UnsafeTable::Unclassified:
            what = "o SQLite não consegue preparar uma gravação na tabela \"snippets\", e o Korvana não tem como "
                   "saber o que ela faria (" +
                   detail + ")";
            break;
        case UnsafeTable::ForeignHistory:
            what = "a tabela " + quoted(detail) +
                   " tem o nome de uma tabela da lixeira do Korvana, mas não foi criada por ele (outras colunas, "
                   "tipos, índices ou gatilhos), e gravar nela misturaria o que foi removido com dados de outro "
                   "programa";
            break;
    }
    // Each text in what is a fragment with no final period, since it is set between the colon and
    // the period here. The ending says nothing was written, so the refusal has to come before any
    // change.
    return "A biblioteca " + quoted(path) + " não pode ser alterada: " + what +
           ". Nada foi gravado; ela só pode ser lida.";
}

}  // namespace korvana::store
