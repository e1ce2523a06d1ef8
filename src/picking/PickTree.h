// The quick pick over a tree: its snippets in the tree's order, each with
// its category path, as the pick's rule reads them (search/Picker.h).
#pragma once

#include <vector>

#include "search/Picker.h"
#include "tree/Tree.h"

namespace korvana::picking {

// Adds every snippet of the tree to `index`, in the tree's order, and its
// node to `nodes` (entry i is nodes[i]). Iterative: a tree nested a million
// deep is walked like any other.
void addTreeSnippets(Tree& tree, PickIndex& index, std::vector<Node*>& nodes);

}  // namespace korvana::picking
