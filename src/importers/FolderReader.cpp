// Any folder of files: note folders, cloned gists, hand-kept snippets. The
// walk is iterative, never follows a link to a folder (a loop through one
// would never end) and stops at the item limit.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "importers/Readers.h"
#include "importers/SourceText.h"
#include "text/Terminal.h"

namespace korvana::importers {

namespace fs = std::filesystem;

namespace {

bool isMarkdown(const fs::path& p) {
    std::string ext = p.extension().string();
    // Folds ASCII letters only, whatever the locale, so ".MD" matches ".md".
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".md" || ext == ".markdown";
}

// A fence line: up to three spaces, then three or more ` or ~. Gives the run's length, 0 when none.
std::size_t fenceOf(std::string_view line, char& mark) {
    std::size_t i = 0;
    while (i < 3 && i < line.size() && line[i] == ' ') ++i;
    // A fourth space lands here and gives 0: a line indented that far is not a fence.
    if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return 0;
    const char m = line[i];
    std::size_t n = 0;
    while (i + n < line.size() && line[i + n] == m) ++n;
    if (n < 3) return 0;
    // A backtick later in the line means inline code, as in "```x```", not an opening fence. Tilde
    // fences have no such limit.
    if (m == '`' && line.substr(i + n).find('`') != std::string_view::npos) return 0;
    // Written only on success, so a line that is no fence leaves the caller's mark alone.
    mark = m;
    return n;
}

// The closing run must use the opening mark, be at least as long, and have nothing after it but
// spaces or a carriage return. In a block opened with four backticks, a line of three is therefore
// still code. `length` comes from fenceOf and is 3 or more here; 0 would close on a blank line.
bool closes(std::string_view line, char mark, std::size_t length) {
    std::size_t i = 0;
    while (i < 3 && i < line.size() && line[i] == ' ') ++i;
    std::size_t n = 0;
    while (i + n < line.size() && line[i + n] == mark) ++n;
    if (n < length) return false;
    return line.find_first_not_of(" \r", i + n) == std::string_view::npos;
}

void trimBlankLines(std::string& s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t nl = s.find('\n', start);
        // A newline is not in the skipped set, so on a blank line the search stops exactly at
        // `nl`. Whole blank lines go but the first text line keeps its indent: "\n  \n  a\n"
        // becomes "  a".
        if (nl == std::string::npos || s.find_first_not_of(" \r", start) < nl) break;
        start = nl + 1;
    }
    s.erase(0, start);
}

}  // namespace

void readFolderFile(std::string_view bytes, const std::string& name, const std::string& where, int parent, Sink& sink) {
    const Decoded d = decodeBytes(bytes);
    if (d.from == Decoded::From::Bad) {
        sink.note(where, "começa com a marca do UTF-16 mas não é UTF-16 válido; não importado");
        return;
    }
    // Other files keep their full name, extension included, and their whole text is the code.
    if (!isMarkdown(name)) {
        sink.snippet(parent, name, d.text, "", where);
        return;
    }
    // Fenced blocks are the code, the rest the notes.
    std::string code, notes;
    std::string_view text = d.text;
    char mark = 0;
    std::size_t fence = 0;
    bool inBlock = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        // `line` keeps its newline so that it can be appended unchanged; `bare` is the same line
        // without it, for the fence tests.
        const std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
        text.remove_prefix(line.size());
        std::string_view bare = line;
        if (!bare.empty() && bare.back() == '\n') bare.remove_suffix(1);
        if (inBlock) {
            // Inside a block only its closing fence is looked for, so other fence lines there are
            // code. A block left open runs to the end of the text.
            if (closes(bare, mark, fence))
                inBlock = false;
            else
                code += line;
        } else if ((fence = fenceOf(bare, mark)) > 0) {
            inBlock = true;
            // A blank line parts two blocks: "a\n" and "b\n" are joined as "a\n\nb\n", and the
            // last newline is cut after the loop.
            if (!code.empty()) {
                if (code.back() != '\n') code += '\n';
                code += '\n';
            }
        } else {
            notes += line;
        }
    }
    if (!code.empty() && code.back() == '\n') code.pop_back();
    if (!code.empty() && code.back() == '\r') code.pop_back();
    trimBlankLines(notes);
    // Markdown loses its extension: "notas.md" gives "notas". A file with no fence gives empty
    // code and all its text as notes.
    sink.snippet(parent, fs::path(name).stem().string(), code, notes, where);
}

void readFolder(const std::string& folder, Sink& sink, const Limits& limits) {
    struct Pending {
        fs::path path;
        int category;
        std::string where;
        int depth;
    };
    std::vector<Pending> stack{{fs::path(folder), Sink::kTop, "", 0}};
    std::size_t seen = 0;
    while (!stack.empty()) {
        const Pending dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(dir.path, ec), end; !ec && it != end; it.increment(ec)) {
            // Counts every entry over the whole walk, hidden and skipped ones too, and does so
            // before the entry is stored.
            if (++seen > limits.items)
                throw ImportError("A pasta " + inQuotes(folder) + " tem mais de " + std::to_string(limits.items) +
                                  " arquivos e pastas, o limite de uma importação.");
            entries.push_back(*it);
        }
        // An error partway through the listing drops the entries already read. `where` is empty
        // just for the chosen folder, whose failure ends the import; any other folder is reported
        // and the walk goes on.
        if (ec) {
            if (dir.where.empty())
                throw ImportError("A pasta " + inQuotes(folder) + " não pôde ser lida: " + ec.message() + ".");
            sink.note(dir.where, "a pasta não pôde ser lida (" + ec.message() + "); não importada");
            continue;
        }
        // Directory order is unspecified; sorting makes repeated imports come out in the same
        // order.
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        std::vector<Pending> subfolders;
        for (const fs::directory_entry& e : entries) {
            const std::string name = e.path().filename().string();
            const std::string where = dir.where.empty() ? name : dir.where + "/" + name;
            if (!name.empty() && name[0] == '.') {
                sink.note(where, "arquivo ou pasta oculta; não importado");
                continue;
            }
            // `own` describes the entry itself and `target` what it leads to. Both are needed: a
            // link to a folder is refused, while a link to a regular file is read like one.
            const fs::file_status own = e.symlink_status(ec);
            const fs::file_status target = e.status(ec);
            if (fs::is_directory(target)) {
                if (fs::is_symlink(own)) {
                    sink.note(where, "link simbólico para uma pasta; não seguido");
                    continue;
                }
                // The chosen folder counts as the first level: with a limit of 2, its sub-folders
                // are imported and theirs are reported.
                if (dir.depth + 1 >= limits.depth) {
                    sink.note(where, "pasta a mais de " + std::to_string(limits.depth) + " níveis; não importada");
                    continue;
                }
                // The category is made now, but the folder's contents wait until all files of this
                // one are done.
                subfolders.push_back({e.path(), sink.category(dir.category, name, where), where, dir.depth + 1});
                continue;
            }
            if (!fs::is_regular_file(target)) {
                sink.note(where, fs::is_symlink(own) ? "link simbólico quebrado; não importado"
                                                     : "não é um arquivo comum; não importado");
                continue;
            }
            std::string bytes;
            try {
                bytes = readBounded(e.path().string(), limits.textBytes);
            } catch (const ImportError&) {
                // readBounded throws the same type for a file too large and for one it cannot
                // read, so the size is asked afterwards to pick the message.
                std::error_code sizeError;
                const auto size = fs::file_size(e.path(), sizeError);
                sink.note(where, !sizeError && size > limits.textBytes
                                     ? "arquivo com mais de " + sizeText(limits.textBytes) + "; não importado"
                                     : "o arquivo não pôde ser lido; não importado");
                continue;
            }
            if (looksBinary(bytes)) {
                sink.note(where, "arquivo binário; não importado");
                continue;
            }
            readFolderFile(bytes, name, where, dir.category, sink);
        }
        // The first sub-folder is walked next.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) stack.push_back(std::move(*it));
    }
}

}  // namespace korvana::importers
