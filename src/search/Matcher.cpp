#include "search/Matcher.h"

#include "text/Text.h"

namespace korvana {

std::optional<std::string> searchTermOf(std::string_view typed) {
    if (typed.empty() || typed == "-") return std::nullopt;
    return trimControl(lowerAscii(typed));
}

bool foldedContains(std::string_view text, std::string_view foldedTerm) {
    return containsFoldedTerm(text, foldedTerm);
}

}  // namespace korvana
