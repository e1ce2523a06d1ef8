// The tree with each node's data, to compare a tree after a command with the
// one a refresh builds from the same table.
#pragma once

#include <string>

#include "support/FormFixture.h"

namespace korvana::testing {

// "A[1 r1 c](a[1 r2 s]),B[2 r3 c]": text, then ID, record number and kind.
inline std::string shapeOf(const Node* parent) {
    std::string out;
    for (const auto& c : parent->children) {
        if (!out.empty()) out += ",";
        out += c->text + "[" + std::to_string(c->data.ID) + " r" + std::to_string(c->data.Registro) +
               (c->data.EhCategoria ? " c]" : " s]");
        if (!c->children.empty()) out += '(' + shapeOf(c.get()) + ")";
    }
    return out;
}

inline std::string shapeOf(FormFixture& fx) { return shapeOf(fx.f().Lista.root()); }

inline int snippetNodes(FormFixture& fx) { return fx.f().Lista.countSnippets(fx.f().Lista.root()); }

}  // namespace korvana::testing
