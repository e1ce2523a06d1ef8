#include "interchange/MarkdownExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/OutputFiles.h"
#include "interchange/SafeNames.h"
#include "store/RecordStream.h"

namespace korvana::interchange {

namespace fs = std::filesystem;

namespace {

// Markdown files use LF line ends, whatever the memo stored.
std::string withLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The heading shows the name as typed: characters with a meaning in a
// heading are escaped, line breaks become spaces.
std::string headingText(const std::string& name) {
    if (name.empty()) return "(sem nome)";
    std::string out;
    for (char c : name) {
        if (c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        if (std::strchr("\\`*_[]<>#&~", c) && c != '\0') out += '\\';
        out += c;
    }
    return out;
}

// A fence longer than any run of backticks in the text, so nothing in it
// can close the block.
std::string fenceFor(std::string_view text) {
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

void appendFenced(std::string& out, const std::string& text) {
    const std::string body = withLf(text);
    const std::string fence = fenceFor(body);
    out += fence + "\n" + body;
    if (!body.empty() && body.back() != '\n') out += '\n';
    out += fence + "\n";
}

std::string textOf(const StoredValue& v) {
    switch (v.kind) {
        case StoredValue::Kind::Null: return {};
        case StoredValue::Kind::Integer: return std::to_string(v.integer);
        case StoredValue::Kind::Real: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", v.real);
            return buf;
        }
        default: return v.bytes;
    }
}

void writeNewFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (std::size_t at = 0; ok && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        ok = n > 0;
        at += ok ? std::size_t(n) : 0;
    }
    const int err = errno;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) throw InterchangeError("Não foi possível gravar " + inQuotes(path) + " (" + std::strerror(err) + ").");
}

bool isEmptyFolder(const std::string& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec) && !ec;
}

struct SnippetFile {
    std::string path;  // relative to the export's root
    std::string name;
};

}  // namespace

std::string markdownDocument(const std::string& name, const std::string& code, const std::string& notes) {
    std::string out = "# " + headingText(name) + "\n\n";
    appendFenced(out, code);
    if (!notes.empty()) {
        out += "\n## Notas\n\n";
        appendFenced(out, notes);
    }
    return out;
}

MarkdownResult exportMarkdown(const std::string& library, const std::string& folder) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    struct stat st;
    if (::lstat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw InterchangeError(inQuotes(dir) + " já existe e não é uma pasta; nada foi gravado.");
        if (!isEmptyFolder(dir))
            throw InterchangeError("A pasta " + inQuotes(dir) + " não está vazia; escolha uma pasta nova ou vazia. Nada foi gravado.");
    }
    const std::string temporary = temporaryBeside(dir);
    MarkdownResult result;
    try {
        if (::mkdir(temporary.c_str(), 0755) != 0)
            throw InterchangeError("Não foi possível criar a pasta " + inQuotes(temporary) + " (" +
                                   std::strerror(errno) + ").");
        std::vector<SnippetFile> files;  // by record number
        {
            LibraryTree built(library);
            result.tree = built.report();
            files.resize(std::size_t(result.tree.records) + 1);
            Tree& tree = built.tree();
            std::unordered_map<const Node*, std::string> folderOf;  // relative path of each category
            std::unordered_map<const Node*, SiblingNames> namesIn;  // by parent (nullptr: the root)
            for (Node* n = tree.firstTopLevel(); n; n = tree.nextInOrder(n)) {
                const std::string parentPath = n->parent ? folderOf[n->parent] : std::string();
                SiblingNames& names = namesIn[n->parent];
                const std::string prefix = parentPath.empty() ? std::string() : parentPath + "/";
                if (n->data.EhCategoria) {
                    const std::string path = prefix + names.claim(n->text, "");
                    const std::string full = temporary + "/" + path;
                    if (::mkdir(full.c_str(), 0755) != 0)
                        throw InterchangeError("Não foi possível criar a pasta " + inQuotes(full) + " (" +
                                               std::strerror(errno) + ").");
                    folderOf[n] = path;
                    ++result.folders;
                } else if (n->data.Registro > 0 && std::size_t(n->data.Registro) < files.size()) {
                    files[std::size_t(n->data.Registro)] = {prefix + names.claim(n->text, ".md"), n->text};
                }
            }
        }
        // One pass over the records for the long texts, never all at once.
        RecordReader reader(library);
        reader.forEach([&](int recordNumber, const StoredRecord& r) {
            if (std::size_t(recordNumber) >= files.size() || files[recordNumber].path.empty()) return;
            const SnippetFile& f = files[recordNumber];
            writeNewFile(temporary + "/" + f.path, markdownDocument(f.name, textOf(r[4]), textOf(r[5])));
            ++result.files;
        });
        // No flush to disk: syncing a whole file system (syncfs) or every one
        // of a hundred thousand files costs more than the export itself, and
        // an export can be made again. An interrupted run leaves only the
        // temporary folder.
        // Replaces an empty folder at once; refuses one that filled meanwhile.
        if (::rename(temporary.c_str(), dir.c_str()) != 0)
            throw InterchangeError("Não foi possível dar à exportação o nome " + inQuotes(dir) + " (" +
                                   std::strerror(errno) + "). Nada foi gravado.");
        syncFolderOf(dir);
    } catch (const StoreError& e) {
        std::error_code ec;
        fs::remove_all(temporary, ec);
        throw InterchangeError(libraryOpenError(library, e.what()) + " Nada foi gravado.");
    } catch (...) {
        std::error_code ec;
        fs::remove_all(temporary, ec);
        throw;
    }
    return result;
}

}  // namespace korvana::interchange
