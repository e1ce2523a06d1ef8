/*
 * Separates typed text that starts no search from text that becomes a term.
 */
#include "search/Matcher.h"

#include "text/Text.h"

namespace korvana {

std::optional<std::string> searchTermOf(std::string_view typed) {
    if (typed.empty() || typed == "-") return std::nullopt;
    return trimControl(lowerAscii(typed));
}

}  // namespace korvana
