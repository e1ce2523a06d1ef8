// The JSON form of a library (docs/interchange.md describes it for users):
//
//   {"format": "korvana-library", "version": 1,
//    "fields": ["ID", "PARENTID", "CATEGORIA", "DESCRICAO", "CODIGO", "NOTAS"],
//    "records": [
//      {"ID": 1, "PARENTID": 0, "CATEGORIA": "Geral", "DESCRICAO": "-", "CODIGO": null, "NOTAS": null},
//      ...]}
//
// Records in table order, each with all six fields. A value is null (no
// value), a JSON integer (an integer), a JSON string (text), or, for what
// the program itself never writes, {"real": number}, {"bytes": base64} (text
// that is not valid UTF-8) or {"blob": base64}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvana::interchange::json {

inline constexpr const char* kFormatName = "korvana-library";
inline constexpr int kVersion = 1;

// Limits on what an import reads: the whole file, and one value as written
// (a text with its escapes); both keep the memory of an import bounded.
inline constexpr std::uint64_t kMaxFileBytes = 4ULL << 30;
inline constexpr std::uint64_t kMaxValueBytes = 256ULL << 20;

// nlohmann-json's parse error in Portuguese, the parser's own words after
// ours: "JSON malformado: <why> (nlohmann-json: <its words>)".
std::string syntaxError(std::string parserMessage);

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
bool isValidUtf8(std::string_view text);

// Appends `text` as a JSON string, quoted, with the escapes nlohmann-json's
// dump() writes (\" \\ \b \f \n \r \t, \u00xx for other control bytes,
// everything else as it is), and returns true; when `text` is not valid
// UTF-8, appends nothing and returns false.
bool appendQuotedText(std::string& out, std::string_view text);

// How many bytes from `p` on, up to `end`, stand for themselves inside a
// JSON string: none is a control byte, a non-ASCII byte, a quote or a
// backslash. Eight at a time.
std::size_t plainBytes(const char* p, const char* end);

// Text in ID or PARENTID, whose columns store text that reads as a number
// as that number. What such a text becomes: the integer itself for a plain
// decimal integer ("0012" is 12, as the program's rebuild reads the text);
// nullopt for other text SQLite would turn into a number (" 12", "+12",
// "1e3", "12.0"), which would read differently and is refused; the text
// itself for anything else ("abc").
enum class IdentifierText { Integer, Refused, Text };
IdentifierText classifyIdentifierText(std::string_view text, std::int64_t& integer);

}  // namespace korvana::interchange::json
