#include "importers/Import.h"

#include <sqlite3.h>

#include <filesystem>

#include "importers/Readers.h"
#include "importers/SourceText.h"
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
    std::FILE* f = std::fopen(file.c_str(), "rb");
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

Format detectFormat(const std::string& source, const Limits& limits) {
    std::error_code ec;
    const fs::file_status st = fs::status(source, ec);
    if (ec || st.type() == fs::file_type::not_found)
        throw ImportError("A origem " + inQuotes(source) + " não existe ou não pôde ser lida" +
                          (ec ? ": " + ec.message() : std::string()) + ".");
    if (fs::is_directory(st)) {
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
    const std::string start = head(source, 4096);
    if (start.rfind("7z\xBC\xAF\x27\x1C", 0) == 0 || ext == ".ctz" || ext == ".ctx") encrypted(source);
    const std::string text = decodeBytes(start).text;
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text.compare(first, 1, "{") == 0) {
        if (looksLikeVsCode(readBounded(source, limits.fileBytes))) return Format::VsCode;
    }
    if (text.find("[[snippets]]") != std::string::npos) return Format::Pet;
    if (ext == ".json" || ext == ".code-snippets") return Format::VsCode;  // its parser then names the fault
    if (ext == ".toml") return Format::Pet;
    throw ImportError("Não reconheço o formato de " + inQuotes(source) + ". Indique-o com --from (" + formatNames() +
                      ").");
}

Prepared prepare(const std::string& source, std::optional<Format> from, const Limits& limits) {
    Prepared p;
    p.source = source;
    p.format = from ? *from : detectFormat(source, limits);
    p.plan = Plan(limits);
    std::error_code ec;
    const bool folder = fs::is_directory(source, ec);
    switch (p.format) {
        case Format::VsCode: readVsCode(source, p.plan, limits); break;
        case Format::Folder:
            if (!folder) throw ImportError("A origem " + inQuotes(source) + " não é uma pasta.");
            readFolder(source, p.plan, limits);
            break;
        case Format::Pet:
            if (folder) throw ImportError("A origem " + inQuotes(source) + " é uma pasta; o pet guarda snippet.toml.");
            readPet(source, p.plan, limits);
            break;
        default: throw ImportError("Este Korvana ainda não importa do " + programName(p.format) + ".");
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
