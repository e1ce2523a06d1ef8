// Texts of the trash's and the versions' commands.
#pragma once

#include <cstdint>
#include <string>

namespace korvana {

// The line shown after a removal: Removido: "Scripts" com 3 subcategorias e 12 snippets.
std::string removalNotice(const std::string& what, int subcategories, int snippets);

}  // namespace korvana
