#include "search/Matcher.h"

#include "text/Text.h"

namespace korvana {

std::optional<std::string> searchTermOf(std::string_view typed) {
    if (typed.empty() || typed == "-") return std::nullopt;
    return trimControl(lowerAscii(typed));
}

bool foldedContains(std::string_view text, std::string_view foldedTerm, std::string& buffer) {
    if (foldedTerm.empty() || text.size() < foldedTerm.size()) return false;
    buffer.assign(text);
    for (char& c : buffer)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return buffer.find(foldedTerm) != std::string::npos;
}

}  // namespace korvana
