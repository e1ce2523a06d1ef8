// pet's snippet.toml: [[snippets]] with description, command, tag, output.
#include <toml++/toml.h>

#include <sstream>

#include "importers/Readers.h"
#include "importers/SourceText.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::importers {

// Decodes the bytes, measures the nesting, parses, then turns each table of the list into one
// snippet under kTop. Fields that find no place are reported through sink.note.
void readPetBytes(std::string_view bytes, const std::string& file, Sink& sink, const Limits& limits) {
    const std::string text = decodeFile(bytes, file);
    // toml++ nests tables and arrays by recursion: the nesting is bounded first.
    int depth = 0, deepest = 0;
    bool inText = false;
    for (char c : text) {
        if (c == '"' || c == '\'') inText = !inText;  // a coarse count, on the safe side
        // A quote left open, such as an apostrophe in a comment, affects the count only to the end
        // of its line.
        if (c == '\n') inText = false;
        if (inText) continue;
        // `deepest` keeps the peak while `depth` falls again: "[[snippets]]" raises it to 2 and
        // returns to 0.
        if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        if (c == ']' || c == '}') --depth;
    }
    if (deepest > limits.depth)
        throw ImportError("O arquivo " + inQuotes(file) + " aninha listas e tabelas mais de " +
                          std::to_string(limits.depth) + " níveis.");
    toml::table doc;
    try {
        doc = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        throw ImportError(atLine(file, std::size_t(e.source().begin.line)) +
                          "TOML malformado (toml++: " + std::string(e.description()) + ").");
    }
    // as_array gives null both for a missing key and for another type; contains() below tells the
    // harmless first case from the error.
    const toml::array* list = doc["snippets"].as_array();
    if (!list) {
        if (doc.contains("snippets"))
            throw ImportError("O arquivo " + inQuotes(file) +
                              ": \"snippets\" não é uma lista de tabelas ([[snippets]]).");
        return;  // pet writes no list while it holds no snippet
    }
    std::size_t n = 0;
    for (const toml::node& node : *list) {
        ++n;
        const std::string where = "snippets[" + std::to_string(n) + "]";
        const toml::table* s = node.as_table();
        if (!s) {
            sink.note(where, "não é uma tabela; não importado");
            continue;
        }
        // value() is empty for a missing key and for a value that is not text. Only the second is
        // noted; both give empty text.
        auto text = [&](const char* key) {
            const auto v = (*s)[key].value<std::string>();
            if (!v && s->contains(key)) sink.note(where, std::string("\"") + key + "\" não é um texto; não importado");
            return v.value_or(std::string());
        };
        const std::string name = text("description");
        const std::string command = text("command");
        std::string notes = text("output");
        std::string tags;
        if (const toml::array* t = (*s)["tag"].as_array()) {
            for (const toml::node& tag : *t) {
                if (const auto v = tag.value<std::string>()) {
                    tags += (tags.empty() ? "" : ", ") + *v;
                } else {
                    sink.note(where, "uma etiqueta que não é um texto; não importada");
                }
            }
        }
        // The tags become a last line of the notes: output "ok" with tags a and b gives "ok", then
        // "Etiquetas: a, b". The newline is left out when there is no output.
        if (!tags.empty()) notes += concat({notes.empty() ? "" : "\n", "Etiquetas: ", tags});
        // Reports each key the import does not use, so a field is not dropped silently.
        for (const auto& [key, value] : *s)
            if (key != "description" && key != "command" && key != "output" && key != "tag")
                sink.note(where,
                          "o campo " + inQuotes(std::string(key.str())) + " não tem lugar no Korvana; não importado");
        // The path shows the position and, if there is one, the name, as in snippets[2] "list
        // files".
        sink.snippet(Sink::kTop, name, command, notes, name.empty() ? where : where + " " + inQuotes(name));
    }
}

void readPet(const std::string& file, Sink& sink, const Limits& limits) {
    readPetBytes(readBounded(file, limits.fileBytes), file, sink, limits);
}

}  // namespace korvana::importers
