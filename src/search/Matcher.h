// The search's matching rule, shared by the window's search and korvana-db
// find: only the bytes A-Z are folded, and the term must occur as one run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvana {

// The term a typed text searches for: folded, then trimmed of blanks and
// control characters. Nothing when the typed text starts no search (empty,
// or exactly "-"); an empty term (blanks only) finds nothing.
std::optional<std::string> searchTermOf(std::string_view typed);

// The test itself, whether a text with A-Z folded contains the term, is
// FoldedTermFinder (text/Text.h), made once per search.

}  // namespace korvana
