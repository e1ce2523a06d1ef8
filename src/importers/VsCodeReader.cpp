// VS Code's user snippets: {"name": {"prefix", "body", "description", "scope"}}.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "importers/Jsonc.h"
#include "importers/MoreReaders.h"
#include "importers/Readers.h"
#include "importers/SourceText.h"
#include "text/Terminal.h"

namespace korvana::importers {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The comparison is exact, case included. readVsCode notes the files it turns down here.
bool snippetFileName(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".json" || ext == ".code-snippets";
}

// A string, or a list of strings joined by `joint`; false for anything else.
bool joined(const Json& v, const char* joint, std::string& out) {
    // {"a", "b"} joined by a newline gives two lines, and an empty list gives an empty text and
    // true. After a false, out may hold the elements before the bad one, so callers must not use
    // it.
    if (v.is_string()) {
        out = v.get<std::string>();
        return true;
    }
    if (!v.is_array()) return false;
    out.clear();
    bool first = true;
    for (const Json& e : v) {
        if (!e.is_string()) return false;
        // A flag rather than out.empty(), since the first string may itself be empty: "" and "x"
        // must give a newline and then x.
        if (!first) out += joint;
        out += e.get<std::string>();
        first = false;
    }
    return true;
}

}  // namespace

// A probe, so a parse failure is an answer and not an error; that is why the file name passed on
// is empty.
bool looksLikeVsCode(std::string_view bytes) {
    try {
        return looksLikeVsCodeDoc(parseJsonc(decodeBytes(bytes).text, "", Limits{}));
    } catch (const std::exception&) {
        return false;
    }
}

// One top-level value that is not an object rules the document out, and at least one must have
// "body". So {"a": {"body": "x"}, "b": {}} passes and {"a": {}} does not. An empty object passes,
// as a snippets file with nothing in it yet.
bool looksLikeVsCodeDoc(const nlohmann::json& doc) {
    if (!doc.is_object()) return false;
    bool body = false;
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_object()) return false;
        body = body || value.contains("body");
    }
    return body || doc.empty();
}

void readVsCodeBytes(std::string_view bytes, const std::string& file, Sink& sink, const Limits& limits, int parent) {
    readVsCodeDoc(parseJsonc(decodeFile(bytes, file), file, limits), file, sink, parent);
}

// Makes one category per file, named by the stem, and one snippet per key. A bad entry is noted
// and skipped so the rest of the file still comes in; only a document that is not an object stops
// the import.
void readVsCodeDoc(const nlohmann::json& doc, const std::string& file, Sink& sink, int parent) {
    if (!doc.is_object())
        throw ImportError("O arquivo " + inQuotes(file) +
                          " não é um arquivo de snippets do VS Code: o valor principal não é um objeto.");
    const std::string base = fs::path(file).stem().string();
    const int category = sink.category(parent, base, fs::path(file).filename().string());
    for (const auto& [key, value] : doc.items()) {
        // Says where a note belongs: key "For" in python.json gives "python.json/For".
        const std::string where = fs::path(file).filename().string() + "/" + key;
        std::string code;
        if (!value.is_object() || !value.contains("body")) {
            sink.note(where, "não é um snippet (falta \"body\"); não importado");
            continue;
        }
        if (!joined(value["body"], "\n", code)) {
            sink.note(where, "\"body\" não é um texto nem uma lista de textos; não importado");
            continue;
        }
        // The notes start with the description and gain one labelled line for each field that has
        // a text. Description "Loop", prefixes "for" and "fori" and scope "python" give "Loop",
        // "Prefixo: for, fori" and "Escopo: python" on three lines.
        std::string notes = textOf(value, "description");
        std::string list;
        auto line = [&](const char* label, const std::string& text) {
            if (text.empty()) return;
            // The newline goes in front, and only after earlier text, so notes without a
            // description do not start with a blank line.
            if (!notes.empty()) notes += '\n';
            notes += label + text;
        };
        if (value.contains("prefix")) {
            if (joined(value["prefix"], ", ", list))
                line("Prefixo: ", list);
            else
                sink.note(where, "\"prefix\" não é um texto nem uma lista de textos; não importado");
        }
        line("Escopo: ", textOf(value, "scope"));
        // Only the JSON value true counts; the text "true" does not equal it.
        if (value.contains("isFileTemplate") && value["isFileTemplate"] == true) line("Modelo de arquivo: ", "sim");
        // A field added to the handling above must join this list as well, or it would be imported
        // and also reported as having no place.
        for (const auto& [field, v] : value.items())
            if (field != "body" && field != "prefix" && field != "description" && field != "scope" &&
                field != "isFileTemplate")
                sink.note(where, "o campo " + inQuotes(field) + " não tem lugar no Korvana; não importado");
        if (value.contains("description") && !value["description"].is_string())
            sink.note(where, "\"description\" não é um texto; não importado");
        sink.snippet(category, key, code, notes, where);
    }
}

// A path that is not a folder, a missing one included, goes to readBounded, which reports what it
// cannot read. For a folder, the names are gathered first and the files read afterwards, so
// exceeding the item limit throws before any file is parsed.
void readVsCode(const std::string& source, Sink& sink, const Limits& limits) {
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        readVsCodeBytes(readBounded(source, limits.fileBytes), source, sink, limits);
        return;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(source, ec)) {
        if (files.size() >= limits.items)
            throw ImportError("A pasta " + inQuotes(source) + " tem mais de " + std::to_string(limits.items) +
                              " arquivos.");
        if (snippetFileName(e.path()) && e.is_regular_file(ec))
            files.push_back(e.path());
        else
            sink.note(e.path().filename().string(), "não é um arquivo de snippets do VS Code; não importado");
    }
    if (ec) throw ImportError("A pasta " + inQuotes(source) + " não pôde ser lida: " + ec.message() + ".");
    // Directory order is unspecified; sorting makes the categories come out in the same order on
    // each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files)
        readVsCodeBytes(readBounded(f.string(), limits.fileBytes), f.string(), sink, limits);
}

}  // namespace korvana::importers
