#include "importers/Import.h"

#include <sqlite3.h>

#include <filesystem>

#include "importers/Jsonc.h"
#include "importers/MoreReaders.h"
#include "importers/Readers.h"
#include "importers/SourceText.h"
#include "importers/SqliteSource.h"
#include "text/Terminal.h"

namespace korvana::importers {

namespace fs = std::filesystem;

namespace {

struct Known {
    Format format;
    const char* name;
    const char* program;
};
const Known kFormats[] = {
    {Format::VsCode, "vscode", "VS Code"},
    {Format::Folder, "folder", "Pasta"},
    {Format::Pet, "pet", "pet"},
    {Format::MassCode, "masscode", "massCode"},
    {Format::SnippetsLab, "snippetslab", "SnippetsLab"},
    {Format::CherryTree, "cherrytree", "CherryTree"},
};

std::string head(const std::string& file, std::size_t n) {
    std::FILE* f = openRegularFile(file);
    if (!f) return {};
    std::string b(n, '\0');
    b.resize(std::fread(b.data(), 1, n, f));
    std::fclose(f);
    return b;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

[[noreturn]] void encrypted(const std::string& source) {
    throw ImportError("O arquivo " + inQuotes(source) +
                      " é um documento do CherryTree protegido por senha (.ctz ou .ctx, um arquivo 7-Zip "
                      "cifrado), que não se lê sem ela. Abra-o no CherryTree e salve-o como .ctb (SQLite, sem "
                      "senha); depois importe esse arquivo.");
}

}  // namespace

std::optional<Format> formatNamed(std::string_view name) {
    for (const Known& k : kFormats)
        if (name == k.name) return k.format;
    return std::nullopt;
}

std::string formatName(Format f) {
    for (const Known& k : kFormats)
        if (k.format == f) return k.name;
    return "?";
}

std::string programName(Format f) {
    for (const Known& k : kFormats)
        if (k.format == f) return k.program;
    return "?";
}

std::string formatNames() {
    std::string s;
    for (const Known& k : kFormats) s += (s.empty() ? "" : ", ") + std::string(k.name);
    return s;
}

std::string categoryName(Format f, const std::string& date) { return programName(f) + " (importado em " + date + ")"; }

namespace {

bool isFolderWith(const std::string& folder, const char* name) {
    std::error_code ec;
    return fs::exists(fs::path(folder) / name, ec);
}

// CherryTree's multi-file folder: subnodes.lst at its root, or <id>/node.xml.
bool isCherryTreeFolder(const std::string& folder) {
    if (isFolderWith(folder, "subnodes.lst") || isFolderWith(folder, "bookmarks.lst")) return true;
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (++n > 64) break;
        if (e.is_directory(ec) && fs::exists(e.path() / "node.xml", ec)) return true;
    }
    return false;
}

// What a file's bytes are, as far as the start tells.
enum class Shape { Json, Xml, Sqlite, Other };

Shape shapeOf(const std::string& file, std::string& start) {
    start = head(file, 4096);
    if (start.rfind("7z\xBC\xAF\x27\x1C", 0) == 0) encrypted(file);
    if (start.size() >= 16 && start.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0) return Shape::Sqlite;
    start = decodeBytes(start).text;
    const std::size_t first = start.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return Shape::Other;
    if (start[first] == '{' || start.compare(first, 2, "//") == 0 || start.compare(first, 2, "/*") == 0)
        return Shape::Json;
    if (start[first] == '<') return Shape::Xml;
    return Shape::Other;
}

Format jsonFormat(const nlohmann::json& doc) {
    if (looksLikeSnippetsLab(doc)) return Format::SnippetsLab;
    if (looksLikeMassCodeJson(doc)) return Format::MassCode;
    return Format::VsCode;
}

}  // namespace

Format detectFormat(const std::string& source, const Limits& limits) {
    std::error_code ec;
    const fs::file_status st = fs::status(source, ec);
    if (ec || st.type() == fs::file_type::not_found)
        throw ImportError("A origem " + inQuotes(source) + " não existe ou não pôde ser lida" +
                          (ec ? ": " + ec.message() : std::string()) + ".");
    if (fs::is_directory(st)) {
        if (isFolderWith(source, "db.json") || isFolderWith(source, "massCode.db") || isMassCodeVault(source))
            return Format::MassCode;
        if (isCherryTreeFolder(source)) return Format::CherryTree;
        // A folder of VS Code snippet files (its user snippets folder).
        bool any = false, all = true;
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(source, ec)) {
            if (++n > 64) break;  // a look at the first files is enough
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file(ec) || (ext != ".json" && ext != ".code-snippets")) {
                all = false;
                break;
            }
            std::string bytes;
            try {
                bytes = readBounded(e.path().string(), limits.fileBytes);
            } catch (const ImportError&) {
                all = false;
                break;
            }
            if (!looksLikeVsCode(bytes)) {
                all = false;
                break;
            }
            any = true;
        }
        return any && all ? Format::VsCode : Format::Folder;
    }
    if (!fs::is_regular_file(st))
        throw ImportError("A origem " + inQuotes(source) + " não é um arquivo nem uma pasta.");
    const std::string ext = lower(fs::path(source).extension().string());
    if (ext == ".ctz" || ext == ".ctx") encrypted(source);
    std::string start;
    switch (shapeOf(source, start)) {
        case Shape::Sqlite: {
            SqliteSource db(source, limits);
            if (db.hasTable("node") && db.hasTable("children")) return Format::CherryTree;
            if (db.hasTable("snippets") && db.hasTable("snippet_contents")) return Format::MassCode;
            throw ImportError("O arquivo " + inQuotes(source) +
                              " é um banco SQLite, mas nem do CherryTree (.ctb) nem do massCode (massCode.db).");
        }
        case Shape::Json:
            return jsonFormat(parseJsonc(decodeFile(readBounded(source, limits.fileBytes), source), source, limits));
        case Shape::Xml:
            if (start.find("<cherrytree") != std::string::npos || ext == ".ctd") return Format::CherryTree;
            break;
        case Shape::Other: break;
    }
    if (start.find("[[snippets]]") != std::string::npos || ext == ".toml") return Format::Pet;
    if (ext == ".json" || ext == ".code-snippets") return Format::VsCode;  // its parser then names the fault
    throw ImportError("Não reconheço o formato de " + inQuotes(source) + ". Indique-o com --from (" + formatNames() +
                      ").");
}

Prepared prepare(const std::string& source, std::optional<Format> from, const Limits& limits) {
    Prepared p;
    p.source = source;
    p.plan = Plan(limits);
    std::error_code ec;
    const bool folder = fs::is_directory(source, ec);
    std::string start;
    const Shape shape = folder ? Shape::Other : shapeOf(source, start);
    // A JSON file is parsed once, for its format and its reader.
    nlohmann::json doc;
    const bool json = !folder && shape == Shape::Json &&
                      (!from || *from == Format::VsCode || *from == Format::MassCode || *from == Format::SnippetsLab);
    if (json) {
        doc = parseJsonc(decodeFile(readBounded(source, limits.fileBytes), source), source, limits);
        p.format = from ? *from : jsonFormat(doc);
    } else {
        p.format = from ? *from : detectFormat(source, limits);
    }
    auto needFile = [&](const char* what) {
        if (folder) throw ImportError("A origem " + inQuotes(source) + " é uma pasta; " + what);
    };
    switch (p.format) {
        case Format::VsCode:
            if (json)
                readVsCodeDoc(doc, source, p.plan);
            else
                readVsCode(source, p.plan, limits);
            break;
        case Format::Folder:
            if (!folder) throw ImportError("A origem " + inQuotes(source) + " não é uma pasta.");
            readFolder(source, p.plan, limits);
            break;
        case Format::Pet:
            needFile("o pet guarda seus snippets em snippet.toml.");
            readPet(source, p.plan, limits);
            break;
        case Format::MassCode: {
            if (folder && isMassCodeVault(source)) {
                readMassCodeVault(source, p.plan, limits);
                break;
            }
            std::string file = source;
            if (folder)
                file = (fs::path(source) / (isFolderWith(source, "massCode.db") ? "massCode.db" : "db.json")).string();
            if (json)
                readMassCodeJson(doc, file, p.plan);
            else if (isSqliteFile(file))
                readMassCodeDb(file, p.plan, limits);
            else
                readMassCodeJson(parseJsonc(decodeFile(readBounded(file, limits.fileBytes), file), file, limits), file,
                                 p.plan);
            break;
        }
        case Format::SnippetsLab:
            needFile("o SnippetsLab exporta um arquivo JSON.");
            readSnippetsLab(
                json ? doc : parseJsonc(decodeFile(readBounded(source, limits.fileBytes), source), source, limits),
                source, p.plan, limits);
            break;
        case Format::CherryTree:
            if (folder) {
                readCherryTreeFolder(source, p.plan, limits);
                break;
            }
            if (lower(fs::path(source).extension().string()) == ".ctz" ||
                lower(fs::path(source).extension().string()) == ".ctx")
                encrypted(source);
            if (shape == Shape::Sqlite)
                readCherryTreeDb(source, p.plan, limits);
            else
                readCherryTreeXml(readBounded(source, limits.fileBytes), source, p.plan, limits);
            break;
    }
    return p;
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string contents(const Plan& plan) {
    return counted(std::size_t(plan.categories()), "categoria", "categorias") + " e " +
           counted(std::size_t(plan.snippets()), "snippet", "snippets");
}

std::vector<std::string> reportLines(const Prepared& p) {
    std::vector<std::string> lines;
    lines.push_back("Formato: " + programName(p.format) + " (" + formatName(p.format) + "), de " + inQuotes(p.source) +
                    ".");
    lines.push_back("A importar: " + contents(p.plan) + ".");
    if (p.plan.notes().empty()) {
        lines.push_back("Tudo vem exatamente como está na origem.");
    } else {
        lines.push_back("Itens que não vêm exatamente como estão (" + std::to_string(p.plan.notes().size()) + "):");
        for (const Note& n : p.plan.notes()) lines.push_back("  " + n.where + ": " + n.why);
    }
    return lines;
}

}  // namespace korvana::importers
