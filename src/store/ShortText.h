// Cutting one-line text to a field's width, counted in characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvana {

// The first maxChars characters of UTF-8 text. A cut never falls inside a
// multi-byte character; bytes that are not valid UTF-8 count one each.
std::string cutToCharacters(std::string_view text, std::size_t maxChars);

}  // namespace korvana
