// The Markdown export: the library read once into private working files,
// the tree rebuilt from them, and one file per snippet in a folder per
// category, moved into place only when every file is written.
#include "interchange/MarkdownExport.h"

#include "highlight/Languages.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/NewFile.h"
#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/OutputFiles.h"
#include "interchange/RecordPipe.h"
#include "interchange/SafeNames.h"
#include "interchange/TextSpool.h"
#include "store/RecordStream.h"

namespace korvana::interchange {

namespace fs = std::filesystem;

namespace {

// Appends the text with LF line ends, whatever the memo stored: CR LF and a
// lone CR become LF. Runs without a CR are copied whole.
void appendWithLf(std::string& out, std::string_view text) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t cr = text.find('\r', from);
        if (cr == std::string_view::npos) break;
        out.append(text, from, cr - from);
        out += '\n';
        from = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    out.append(text, from, std::string_view::npos);
}

// The heading shows the name as typed: characters with a meaning in a
// heading are escaped, line breaks become spaces.
void appendHeadingText(std::string& out, std::string_view name) {
    if (name.empty()) {
        out += "(sem nome)";
        return;
    }
    for (char c : name) {
        if (c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        if (std::strchr("\\`*_[]<>#&~", c) && c != '\0') out += '\\';
        out += c;
    }
}

// The length of a fence longer than any run of backticks in the text, so
// nothing in it can close the block. Line ends do not touch backtick runs,
// so the text before or after their conversion gives the same length.
std::size_t fenceLength(std::string_view text) {
    std::size_t longest = 0;
    for (std::size_t at = text.find('`'); at != std::string_view::npos; at = text.find('`', at)) {
        std::size_t end = at;
        while (end < text.size() && text[end] == '`') ++end;
        longest = std::max(longest, end - at);
        at = end;
    }
    return std::max<std::size_t>(3, longest + 1);
}

void appendFenced(std::string& out, std::string_view text, std::string_view language = {}) {
    const std::size_t fence = fenceLength(text);
    out.append(fence, '`');
    out += language;
    out += '\n';
    appendWithLf(out, text);
    // The converted text ends with a line end exactly when the stored one ends with CR or LF.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') out += '\n';
    out.append(fence, '`');
    out += '\n';
}

void appendMarkdownDocument(std::string& out, std::string_view name, std::string_view code, std::string_view notes,
                            std::string_view language) {
    out += "# ";
    appendHeadingText(out, name);
    out += "\n\n";
    appendFenced(out, code, language);
    if (!notes.empty()) {
        out += "\n## Notas\n\n";
        appendFenced(out, notes);
    }
}

// A value as the text the file shows; `digits` holds a number's spelling.
std::string_view textOf(const StoredValue& v, std::string& digits) {
    switch (v.kind) {
        case StoredValue::Kind::Null: return {};
        case StoredValue::Kind::Integer: digits = std::to_string(v.integer); return digits;
        case StoredValue::Kind::Real: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", v.real);
            digits = buf;
            return digits;
        }
        default: return v.bytes;
    }
}

std::string systemError(int err) { return std::strerror(err); }

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Writes the bytes to a new file, open as `fd` (-1: its creation failed
// with errno), and closes it.
void writeNewFile(int fd, const std::string& name, const std::string& bytes, const std::string& shownDir) {
    bool ok = fd >= 0;
    for (std::size_t at = 0; ok && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        ok = n > 0;
        at += ok ? std::size_t(n) : 0;
    }
    const int err = errno;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok)
        throw InterchangeError("Não foi possível gravar o arquivo " + inQuotes(name) + " na pasta " +
                               inQuotes(shownDir) + " (" + systemError(err ? err : EIO) + "). Nada foi gravado.");
}

// Whether a folder holds nothing but `except`.
bool holdsOnly(int folderFd, const std::string& except) {
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool only = true;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != except) only = false;
    }
    ::closedir(d);
    return only;
}

// The export's folders, each reached from an open folder: only each name's
// own 255 bytes bind, never the length of the whole path.
class Folders {
public:
    Folders(int rootFd, std::string shownDir) : root_(rootFd), shownDir_(std::move(shownDir)) {}
    ~Folders() {
        for (auto& [i, open] : open_) ::close(open.fd);
    }

    // Makes a folder in `parent` (-1: the root) and returns its index.
    int make(int parent, const std::string& name) {
        const int at = folderFd(parent);
        if (::mkdirat(at, name.c_str(), 0777) != 0)
            throw InterchangeError("Não foi possível criar a pasta " + inQuotes(name) + " dentro de " +
                                   inQuotes(shownDir_) + " (" + systemError(errno) + "). Nada foi gravado.");
        // The path below the root only while it is short: each folder of a
        // tree nested a million deep holding its whole path would take
        // terabytes.
        Entry entry{parent, name, {}, false};
        if (parent < 0) {
            entry.path = name;
            entry.pathKnown = true;
        } else if (const Entry& above = entries_[std::size_t(parent)];
                   above.pathKnown && above.path.size() + 1 + name.size() < kPathBytes) {
            entry.path = above.path + "/" + name;
            entry.pathKnown = true;
        }
        entries_.push_back(std::move(entry));
        return int(entries_.size()) - 1;
    }

    // Creates the file `name` in folder `folder` (-1: the root) and writes
    // the bytes. A file in a folder whose path is short enough is created
    // with one call, by its path below the root, where no link may be
    // followed nor the root left; the descriptors of the folders are the
    // way otherwise, and on any failure, whose message they then give.
    void writeNewFile(int folder, const std::string& name, const std::string& bytes) {
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = -1;
        if (folder >= 0 && byPath_ && entries_[std::size_t(folder)].pathKnown) {
            path_ = entries_[std::size_t(folder)].path;
            path_ += '/';
            path_ += name;
            if (path_.size() < kPathBytes) {
                open_how how{};
                how.flags = flags;
                how.mode = 0666;
                how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
                fd = int(::syscall(SYS_openat2, root_, path_.c_str(), &how, sizeof how));
                if (fd < 0 && (errno == ENOSYS || errno == EPERM)) byPath_ = false;  // an older kernel, a filter
            }
        }
        if (fd < 0) fd = ::openat(folderFd(folder), name.c_str(), flags, 0666);
        interchange::writeNewFile(fd, name, bytes, shownDir_);
    }

    // An open descriptor of folder i (-1: the root), valid until the next call.
    int folderFd(int i) {
        if (i < 0) return root_;
        ++uses_;
        if (auto it = open_.find(i); it != open_.end()) {
            it->second.lastUse = uses_;
            return it->second.fd;
        }
        if (open_.size() >= kKeptOpen) {
            // The one used longest ago goes: the folders just above the
            // ones being made stay open, so a deep tree is never walked
            // down from its root again.
            auto oldest = open_.begin();
            for (auto it = open_.begin(); it != open_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            ::close(oldest->second.fd);
            open_.erase(oldest);
        }
        // Down from the nearest folder already open.
        std::vector<int> chain;
        int from = i;
        while (from >= 0 && !open_.count(from)) {
            chain.push_back(from);
            from = entries_[std::size_t(from)].parent;
        }
        Fd at(-1);
        int atFd = from < 0 ? root_ : open_[from].fd;
        for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
            Fd next(::openat(atFd, entries_[std::size_t(*c)].name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.get() < 0)
                throw InterchangeError("Não foi possível abrir a pasta " + inQuotes(entries_[std::size_t(*c)].name) +
                                       " dentro de " + inQuotes(shownDir_) + " (" + systemError(errno) +
                                       "). Nada foi gravado.");
            at = std::move(next);
            atFd = at.get();
        }
        const int fd = ::dup(atFd);
        if (fd < 0)
            throw InterchangeError("Não foi possível abrir uma pasta da exportação (" + systemError(errno) + ").");
        open_[i] = {fd, uses_};
        return fd;
    }

private:
    static constexpr std::size_t kKeptOpen = 64;
    static constexpr std::size_t kPathBytes = 2048;  // well within PATH_MAX
    struct Entry {
        int parent;
        std::string name;
        std::string path;  // below the root, when pathKnown
        bool pathKnown;
    };
    struct Open {
        int fd;
        std::uint64_t lastUse;
    };
    int root_;
    bool byPath_ = true;
    std::string path_;
    std::string shownDir_;
    std::vector<Entry> entries_;
    std::unordered_map<int, Open> open_;
    std::uint64_t uses_ = 0;
};

struct SnippetFile {
    int folder = -1;
    std::string fileName;
    std::string name;
    // Its language by its name or its categories; its first lines come first.
    const highlight::Language* language = nullptr;
};

// Reads the library once, under one read transaction: one state of the
// file, whatever the open Korvana writes meanwhile. The short fields go into
// `copy`, a library the program's own rebuild reads for the tree; each
// record's code and notes, as the files show them, into the spool `spool`
// inside the open working folder, read back in record order.
void takeSnapshot(const std::string& library, const std::string& copy, int workFd, const std::string& spool,
                  const std::string& shownDir) {
    auto cannotWrite = [&](const std::string& why) {
        return InterchangeError("Não foi possível gravar na pasta " + inQuotes(shownDir) + " (" + why +
                                "). Nada foi gravado.");
    };
    RecordReader reader(library);  // read-only; never changes the file
    RecordWriter writer(copy);
    try {
        SpoolWriter texts(workFd, spool);
        std::string digits;
        // The copy and the spool are written on a second thread while
        // SQLite reads the library, which is then held for less time.
        RecordPipe copies([&](int, StoredRecord& r) {
            try {
                writer.append(r, false);
            } catch (const StoreError& e) {
                throw cannotWrite(e.what());
            }
            texts.add(textOf(r[4], digits));
            texts.add(textOf(r[5], digits));
        });
        reader.forEach([&](int recordNumber, StoredRecord& r) { copies.push(recordNumber, r); });
        copies.finish();
        texts.finish();
    } catch (const std::system_error& e) {
        throw cannotWrite(systemError(e.code().value()));
    }
    try {
        // Not flushed: the copy is read back at once and removed at the end;
        // after a crash, a later run removes it with the rest of the work.
        writer.finish(false);
    } catch (const StoreError& e) {
        throw cannotWrite(e.what());
    }
}

using files::moveWithoutReplacing;

// The name of the hidden working folder a run makes inside DIR.
constexpr const char* kWorkName = "korvana-export";

}  // namespace

std::string markdownDocument(const std::string& name, const std::string& code, const std::string& notes,
                             const std::string& language) {
    std::string out;
    appendMarkdownDocument(out, name, code, notes, language);
    return out;
}

MarkdownResult exportMarkdown(const std::string& library, const std::string& folder,
                              const std::function<void()>& afterSnapshot, const highlight::LanguageTable* languages) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    bool created = false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw InterchangeError(inQuotes(dir) + " já existe e não é uma pasta; nada foi gravado.");
    } else if (errno != ENOENT || ::mkdir(dir.c_str(), 0777) != 0) {
        throw InterchangeError("Não foi possível criar a pasta " + inQuotes(dir) + " (" + systemError(errno) +
                               "). Nada foi gravado.");
    } else {
        created = true;
    }
    const Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.get() < 0)
        throw InterchangeError("Não foi possível abrir a pasta " + inQuotes(dir) + " (" + systemError(errno) +
                               "). Nada foi gravado.");
    // Only a folder this run made is taken away again, and only while empty.
    auto undoCreated = [&] {
        if (created) ::rmdir(dir.c_str());
    };

    MarkdownResult result;
    std::string work;  // the hidden working folder's name inside DIR
    try {
        removeDeadTemporariesAt(dirFd.get(), kWorkName);
        if (!holdsOnly(dirFd.get(), std::string()))
            throw InterchangeError("A pasta " + inQuotes(dir) +
                                   " não está vazia; escolha uma pasta nova ou vazia. Nada foi gravado.");
        // Everything is made in a hidden folder inside DIR, so DIR itself
        // (its permissions, owner, group, a mount on it) stays as it is.
        // A name taken by what a dead process of our number left is skipped.
        int made = -1;
        for (int tries = 0; tries < 1000; ++tries) {
            work = temporaryName(kWorkName);
            made = ::mkdirat(dirFd.get(), work.c_str(), 0700);
            if (made == 0 || errno != EEXIST) break;
        }
        if (made != 0) {
            const int err = errno;
            work.clear();
            throw InterchangeError("Não foi possível gravar na pasta " + inQuotes(dir) + " (" + systemError(err) +
                                   "). Nada foi gravado.");
        }
        const Fd workFd(::openat(dirFd.get(), work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (workFd.get() < 0 || ::flock(workFd.get(), LOCK_EX | LOCK_NB) != 0)
            throw InterchangeError("Não foi possível gravar na pasta " + inQuotes(dir) + " (" + systemError(errno) +
                                   "). Nada foi gravado.");

        const std::string copy = dir + "/" + work + "/.biblioteca.db";
        const std::string spool = ".textos";
        try {
            takeSnapshot(library, copy, workFd.get(), spool, dir);
        } catch (const StoreError& e) {
            throw InterchangeError(libraryOpenError(library, e.what()));
        }
        if (afterSnapshot) afterSnapshot();

        Folders folders(workFd.get(), dir);
        std::vector<SnippetFile> files;  // by record number
        std::vector<std::string> topLevel;
        try {
            LibraryTree built(copy);
            result.tree = built.report();
            if (!result.tree.rebuildError.empty())
                throw InterchangeError("A biblioteca " + inQuotes(library) +
                                       " não pode ser exportada: o Korvana não consegue montar a árvore dela (" +
                                       result.tree.rebuildError + "). Nada foi gravado.");
            files.resize(std::size_t(result.tree.records) + 1);
            Tree& tree = built.tree();
            std::unordered_map<const Node*, int> folderOf;          // each category's folder
            std::unordered_map<const Node*, SiblingNames> namesIn;  // by parent (nullptr: the root)
            // Each category's language: its own name's, else the nearest above it that names one.
            std::unordered_map<const Node*, const highlight::Language*> languageOf;
            for (Node* n = tree.firstTopLevel(); n; n = tree.nextInOrder(n)) {
                const int parent = n->parent ? folderOf[n->parent] : -1;
                SiblingNames& names = namesIn[n->parent];
                if (n->data.EhCategoria) {
                    const std::string name = names.claim(n->text, "");
                    folderOf[n] = folders.make(parent, name);
                    if (languages) {
                        const highlight::Language* own = languages->fromCategory(n->text);
                        languageOf[n] = own ? own : (n->parent ? languageOf[n->parent] : nullptr);
                    }
                    if (parent < 0) topLevel.push_back(name);
                    ++result.folders;
                } else if (n->data.Registro > 0 && std::size_t(n->data.Registro) < files.size()) {
                    const highlight::Language* byName = languages ? languages->fromFileName(n->text) : nullptr;
                    files[std::size_t(n->data.Registro)] = {parent, names.claim(n->text, ".md"), n->text,
                                                            byName || !n->parent ? byName : languageOf[n->parent]};
                }
                // The last of its siblings: their names are no longer needed
                // (in a deep tree, every level would keep its own).
                if (std::size_t(n->row) + 1 == tree.parentOrRoot(n->parent)->children.size()) namesIn.erase(n->parent);
            }
        } catch (const StoreError& e) {
            throw InterchangeError("A biblioteca " + inQuotes(library) + " não pode ser exportada (" +
                                   aboutTarget(e.what(), copy, library) + "). Nada foi gravado.");
        }
        // The long texts come back from the spool one record at a time, never all at once.
        try {
            SpoolReader texts(workFd.get(), spool);
            std::string document, code, notes;  // kept from file to file
            for (std::size_t recordNumber = 1; recordNumber < files.size(); ++recordNumber) {
                texts.next(code);
                texts.next(notes);
                const SnippetFile& f = files[recordNumber];
                if (f.fileName.empty()) continue;
                document.clear();
                const highlight::Language* lang = languages ? languages->fromFirstLines(code) : nullptr;
                if (!lang) lang = f.language;
                appendMarkdownDocument(document, f.name, code, notes, lang ? std::string_view(lang->id) : "");
                folders.writeNewFile(f.folder, f.fileName, document);
                ++result.files;
            }
        } catch (const std::system_error& e) {
            throw InterchangeError("Não foi possível ler o trabalho da exportação na pasta " + inQuotes(dir) + " (" +
                                   systemError(e.code().value()) + "). Nada foi gravado.");
        }
        // No flush to disk: syncing a whole file system (syncfs) or every one
        // of a hundred thousand files costs more than the export itself, and
        // an export can be made again.

        // The finished tree moves into DIR, one top-level folder at a time;
        // DIR must still hold nothing else, and a name taken meanwhile undoes
        // the moves already made.
        if (!holdsOnly(dirFd.get(), work))
            throw InterchangeError("A pasta " + inQuotes(dir) +
                                   " recebeu outros arquivos durante a exportação. Nada foi gravado.");
        std::vector<std::string> moved;
        for (const std::string& name : topLevel) {
            if (moveWithoutReplacing(workFd.get(), dirFd.get(), name)) {
                moved.push_back(name);
                continue;
            }
            const int err = errno;
            for (const std::string& back : moved) moveWithoutReplacing(dirFd.get(), workFd.get(), back);
            throw InterchangeError("Não foi possível pôr a pasta " + inQuotes(name) + " em " + inQuotes(dir) + " (" +
                                   systemError(err) + "). Nada foi gravado.");
        }
        removeTreeAt(dirFd.get(), work);
        ::fsync(dirFd.get());
    } catch (...) {
        if (!work.empty()) removeTreeAt(dirFd.get(), work);
        undoCreated();
        throw;
    }
    return result;
}

}  // namespace korvana::interchange
