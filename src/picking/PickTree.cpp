#include "picking/PickTree.h"

#include <string>

#include "text/Text.h"

namespace korvana::picking {

void addTreeSnippets(Tree& tree, PickIndex& index, std::vector<Node*>& nodes) {
    // The path of the node being read, and where each open level begins in it.
    std::string path;
    std::vector<std::pair<const Node*, std::size_t>> open;
    index.reserve(std::size_t(tree.count()), std::size_t(tree.count()) * 48);
    nodes.reserve(std::size_t(tree.count()));
    for (Node* n = tree.firstTopLevel(); n; n = tree.nextInOrder(n)) {
        while (!open.empty() && open.back().first != n->parent) {
            path.resize(open.back().second);
            open.pop_back();
        }
        if (n->hasData && !n->data.EhCategoria) {
            index.add(path, storedTextToUtf8(n->text));
            nodes.push_back(n);
        }
        if (!n->children.empty()) {
            open.emplace_back(n, path.size());
            if (!path.empty()) path += '/';
            path += storedTextToUtf8(n->text);
        }
    }
}

}  // namespace korvana::picking
