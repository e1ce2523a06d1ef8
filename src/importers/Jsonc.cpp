#include "importers/Jsonc.h"

#include "importers/SourceText.h"
#include "interchange/JsonFormat.h"
#include "text/Terminal.h"

namespace korvana::importers {

nlohmann::json parseJsonc(std::string text, const std::string& file, const Limits& limits) {
    enum { Code, Text, Line, Block } state = Code;
    std::size_t lastSignificant = std::string::npos, blockStart = 0;
    int depth = 0;
    std::uint64_t values = 0;
    const std::uint64_t maxValues = std::uint64_t(limits.items) * 8;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char& c = text[i];
        switch (state) {
            case Text:
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    state = Code;
                break;
            case Line:
                if (c == '\n')
                    state = Code;
                else
                    c = ' ';
                break;
            case Block:
                if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                    c = text[i + 1] = ' ';
                    ++i;
                    state = Code;
                } else if (c != '\n') {
                    c = ' ';
                }
                break;
            case Code:
                if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
                    state = text[i + 1] == '/' ? Line : Block;
                    blockStart = i;
                    c = text[i + 1] = ' ';
                    ++i;
                    break;
                }
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
                if ((c == '}' || c == ']') && lastSignificant != std::string::npos && text[lastSignificant] == ',')
                    text[lastSignificant] = ' ';
                if (c == '{' || c == '[') {
                    if (++depth > limits.depth)
                        throw ImportError(atLine(file, lineAt(text, i)) + "os valores se aninham mais de " +
                                          std::to_string(limits.depth) + " níveis.");
                } else if (c == '}' || c == ']') {
                    --depth;
                } else if (c == ',' || c == ':') {
                    if (++values > maxValues)
                        throw ImportError(atLine(file, lineAt(text, i)) + "há mais de " + std::to_string(maxValues) +
                                          " valores no arquivo.");
                } else if (c == '"') {
                    state = Text;
                }
                lastSignificant = i;
                break;
        }
    }
    if (state == Block) throw ImportError(atLine(file, lineAt(text, blockStart)) + "um comentário /* não termina.");
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw ImportError(atLine(file, lineAt(text, e.byte == 0 ? 0 : e.byte - 1)) +
                          interchange::json::syntaxError(e.what()) + ".");
    } catch (const nlohmann::json::exception& e) {
        // A number beyond a double's range is out_of_range, not a parse error, and tells no place.
        throw ImportError("O arquivo " + inQuotes(file) + ": JSON que não se pode ler (nlohmann-json: " + e.what() +
                          ").");
    }
}

std::string textOf(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace korvana::importers
