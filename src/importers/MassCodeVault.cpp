// massCode 5's Markdown vault: <vault>/code/<Folder>/.../<snippet>.md, each
// folder named by its .meta.yaml, each snippet a YAML front matter and a
// fenced block per fragment under "## Fragment: <label>"; .masscode/inbox
// holds snippets without a folder, .masscode/trash deleted ones.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>

#include "importers/Collection.h"
#include "importers/Jsonc.h"
#include "importers/MoreReaders.h"
#include "importers/SourceText.h"
#include "text/Terminal.h"

namespace korvana::importers {

namespace fs = std::filesystem;

namespace {

// Gives empty text for a node that is not a map, a missing key and a nested value alike, so
// callers need no checks. IsMap is tested first because yaml-cpp throws when a scalar is indexed
// by key.
std::string scalar(const YAML::Node& map, const char* key) {
    if (!map.IsMap()) return {};
    const YAML::Node v = map[key];
    return v && v.IsScalar() ? v.Scalar() : std::string();
}

// Compares the scalar's text with these four spellings only; "TRUE" or "on" reads as false, as
// does a missing key.
bool truth(const YAML::Node& map, const char* key) {
    const std::string v = scalar(map, key);
    return v == "true" || v == "True" || v == "1" || v == "yes";
}

YAML::Node loadYaml(const std::string& text, const std::string& file, std::size_t firstLine) {
    try {
        return YAML::Load(text);
    } catch (const YAML::Exception& e) {
        throw ImportError(atLine(file, firstLine + std::size_t(std::max(e.mark.line, 0))) +
                          "YAML malformado (yaml-cpp: " + e.msg + ").");
    }
}

// A fence line of three or more backticks (or tildes): its length, 0 when none.
std::size_t fence(std::string_view line, char& mark) {
    std::size_t n = 0;
    // The marks must start the line; an indented fence gives 0. `mark` is written only when the
    // first character is a backtick or a tilde.
    if (line.empty() || (line[0] != '`' && line[0] != '~')) return 0;
    mark = line[0];
    while (n < line.size() && line[n] == mark) ++n;
    return n >= 3 ? n : 0;
}

struct SnippetFile {
    YAML::Node front;
    std::vector<std::pair<std::string, std::string>> fragments;  // label, code
};

SnippetFile readSnippetFile(const std::string& file, const Limits& limits) {
    const std::string text = decodeFile(readBounded(file, limits.textBytes), file);
    SnippetFile s;
    // `rest` and the lines cut from it are views into `text`, which must stay alive and unchanged
    // until the parsing ends.
    std::string_view rest = text;
    auto nextLine = [&rest]() {
        // A last line without a newline is returned whole and leaves `rest` empty, which is what
        // ends the loops below.
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        // Without this, files with CR LF line ends would never match "---" or a closing fence.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    std::size_t lineNo = 1;
    if (rest.substr(0, 3) == "---") {
        nextLine();
        std::string yaml;
        bool closed = false;
        while (!rest.empty()) {
            const std::string_view line = nextLine();
            ++lineNo;
            if (line == "---") {
                closed = true;
                break;
            }
            // The newline is put back so that line numbers inside the YAML text keep step with the
            // file.
            yaml.append(line).push_back('\n');
        }
        if (!closed) throw ImportError(atLine(file, 1) + "a seção YAML do início (---) não termina.");
        s.front = loadYaml(yaml, file, 2);
    }
    std::string label;
    bool inFragment = false;
    while (!rest.empty()) {
        std::string_view line = nextLine();
        ++lineNo;
        if (line.rfind("## Fragment:", 0) == 0) {
            // "## Fragment:" is 12 characters long, so "## Fragment: main" leaves " main" and then
            // "main". If only spaces follow, find_first_not_of gives npos and the erase empties
            // the label.
            label = std::string(line.substr(12));
            label.erase(0, label.find_first_not_of(' '));
            inFragment = true;
            continue;
        }
        char mark = 0;
        // A fence counts only after a fragment heading; any other text, before or after the
        // heading, is skipped.
        const std::size_t open = inFragment ? fence(line, mark) : 0;
        if (!open) continue;
        std::string code;
        bool first = true, closed = false;
        while (!rest.empty()) {
            line = nextLine();
            ++lineNo;
            char m = 0;
            const std::size_t n = fence(line, m);
            // The closing fence needs the same mark, at least the opening length and nothing else
            // on the line. In a block opened with four backticks, a line of three is therefore
            // code, and so is a fence followed by a language name.
            if (n >= open && m == mark && line.find_first_not_of(mark) == std::string_view::npos) {
                closed = true;
                break;
            }
            // Newlines go between lines and not after the last, so "a", "" and "b" give "a\n\nb".
            // Testing `first` instead of an empty `code` keeps a blank first line.
            if (!first) code += '\n';
            code.append(line);
            first = false;
        }
        if (!closed)
            throw ImportError(atLine(file, lineNo) + "o bloco de código do fragmento " + inQuotes(label) +
                              " não termina.");
        s.fragments.push_back({label, code});
        // Each heading takes one block; another fence before the next heading is ignored.
        inFragment = false;
    }
    return s;
}

Collection::Snippet snippetOf(const SnippetFile& f, const fs::path& file, const std::string& folder) {
    Collection::Snippet s;
    s.name = scalar(f.front, "name");
    if (s.name.empty()) s.name = file.stem().string();
    s.id = scalar(f.front, "id");
    s.folder = folder;
    s.description = scalar(f.front, "description");
    s.favourite = truth(f.front, "isFavorites");
    s.deleted = truth(f.front, "isDeleted");
    if (const YAML::Node tags = f.front.IsMap() ? f.front["tags"] : YAML::Node(); tags && tags.IsSequence())
        for (const YAML::Node& t : tags)
            if (t.IsScalar()) s.tags.push_back(t.Scalar());
    // Languages are matched to fragments by position. An entry without a language still pushes
    // empty text, so the ones after it do not shift, and fragments beyond the list get none.
    std::vector<std::string> languages;
    if (const YAML::Node c = f.front.IsMap() ? f.front["contents"] : YAML::Node(); c && c.IsSequence())
        for (const YAML::Node& k : c) languages.push_back(scalar(k, "language"));
    for (std::size_t i = 0; i < f.fragments.size(); ++i)
        s.fragments.push_back(
            {f.fragments[i].first, i < languages.size() ? languages[i] : std::string(), f.fragments[i].second, ""});
    return s;
}

}  // namespace

// Accepts either the vault folder, which has code/.masscode, or the code folder itself, which has
// .masscode. An error while looking counts as no.
bool isMassCodeVault(const std::string& folder) {
    std::error_code ec;
    const fs::path root(folder);
    return fs::is_directory(root / "code" / ".masscode", ec) || fs::is_directory(root / ".masscode", ec);
}

void readMassCodeVault(const std::string& folder, Sink& sink, const Limits& limits) {
    std::error_code ec;
    fs::path code(folder);
    if (fs::is_directory(code / "code" / ".masscode", ec)) code /= "code";
    Collection c;
    // Tags from state.json, read by name: a list of objects with "id" and "name".
    const fs::path state = code / ".masscode" / "state.json";
    if (fs::exists(state, ec)) {
        const nlohmann::json doc = parseJsonc(decodeFile(readBounded(state.string(), limits.fileBytes), state.string()),
                                              state.string(), limits);
        if (doc.is_object() && doc.contains("tags") && doc["tags"].is_array())
            for (const nlohmann::json& t : doc["tags"])
                if (t.is_object()) c.tagNames[textOf(t, "id")] = textOf(t, "name");
    }
    struct Pending {
        fs::path path;
        std::string id;
        int depth;
    };
    // The walk starts at the code folder with depth 0 and an empty id: it adds no folder of its
    // own, and snippets lying directly in it have no folder.
    std::vector<Pending> stack{{code, "", 0}};
    // Shared by all the calls of readSnippets, so the limit covers the directory entries of the
    // whole vault, whatever their type, and not of one folder.
    std::size_t seen = 0;
    auto readSnippets = [&](const fs::path& dir, const std::string& folderId, bool deleted) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            if (++seen > limits.items) throw ImportError("O cofre " + inQuotes(folder) + " tem arquivos demais.");
            if (e.is_regular_file(ec) && e.path().extension() == ".md") files.push_back(e.path());
        }
        // Directory iteration has no defined order; sorting makes the result the same from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            Collection::Snippet s = snippetOf(readSnippetFile(f.string(), limits), f, folderId);
            // A snippet is deleted if its front matter says so or if it lies in the trash,
            // whatever the front matter says there.
            s.deleted = s.deleted || deleted;
            if (deleted) s.where = ".masscode/trash/" + f.filename().string();
            c.snippets.push_back(std::move(s));
        }
    };
    while (!stack.empty()) {
        const Pending dir = std::move(stack.back());
        stack.pop_back();
        if (dir.depth > 0) {
            YAML::Node meta;
            for (const char* name : {".meta.yaml", ".masscode-folder.yml"}) {
                const fs::path m = dir.path / name;
                if (fs::exists(m, ec)) {
                    meta = loadYaml(decodeFile(readBounded(m.string(), limits.textBytes), m.string()), m.string(), 1);
                    break;
                }
            }
            std::string name = scalar(meta, "name");
            if (name.empty()) name = dir.path.filename().string();
            // Paths relative to the code folder serve as ids: A/B has the id "A/B" and the parent
            // "A". Depth 1 is handled apart because the relative path of the code folder to itself
            // would be "." and not empty.
            c.folders.push_back(
                {dir.id, name, dir.depth > 1 ? fs::relative(dir.path.parent_path(), code).string() : ""});
        }
        readSnippets(dir.path, dir.id, false);
        std::vector<fs::path> subs;
        for (const auto& e : fs::directory_iterator(dir.path, ec)) {
            const std::string n = e.path().filename().string();
            // Skipping dot names keeps .masscode out of the walk, and skipping symbolic links
            // keeps a link to a parent folder from making it loop.
            if (!n.empty() && n[0] != '.' && e.is_directory(ec) && !e.is_symlink(ec)) subs.push_back(e.path());
        }
        std::sort(subs.begin(), subs.end());
        // With a limit of 256, folders at depth 255 are the deepest read. Their own snippets were
        // taken above; only their subfolders are left out, with a note.
        if (dir.depth + 1 >= limits.depth && !subs.empty()) {
            sink.note(fs::relative(dir.path, code).string(),
                      "pastas a mais de " + std::to_string(limits.depth) + " níveis; não importadas");
            continue;
        }
        // Pushed in reverse, so the stack hands the folders back in sorted order.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back({*it, fs::relative(*it, code).string(), dir.depth + 1});
    }
    if (fs::is_directory(code / ".masscode" / "inbox", ec)) readSnippets(code / ".masscode" / "inbox", "", false);
    // The trash is read with `deleted` set, which also gives each snippet a `where` path under
    // .masscode/trash.
    if (fs::is_directory(code / ".masscode" / "trash", ec)) readSnippets(code / ".masscode" / "trash", "", true);
    emitCollection(c, sink);
}

}  // namespace korvana::importers
