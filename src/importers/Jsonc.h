// JSON as other programs write it: VS Code's files hold // and /* */
// comments and trailing commas. A pass blanks those (each line stays where
// it was, so errors name the right line) and bounds the nesting and the
// number of values before nlohmann-json builds the document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "importers/Source.h"

namespace korvana::importers {

// `text` is UTF-8 (see decodeFile). ImportError naming the file and line
// for anything malformed or beyond the limits.
nlohmann::json parseJsonc(std::string text, const std::string& file, const Limits& limits);

// The text of a string value, or empty; never throws.
std::string textOf(const nlohmann::json& object, const char* key);

}  // namespace korvana::importers
