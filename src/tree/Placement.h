// The rebuild's passes over the records' short fields, without a window: the
// window's MontaArvore runs them on its table, and korvana-db runs them on a
// read-only snapshot, so both see exactly the same tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/SnippetTable.h"
#include "tree/Tree.h"

namespace korvana {

// A category record: DESCRICAO is exactly "-".
bool isCategoryRecord(const ShortRecord& r);

// A node with its data and pictures, as AdicionaNo makes it (not selected).
Node* addRecordNode(Tree& tree, Node* parent, std::string&& text, std::int32_t id, std::int32_t registro,
                    bool ehCategoria);

// Passes 1 to 4 of the rebuild over `records` (record n at index n - 1), in
// table order, into an empty tree. Each name is moved into its node. Writes
// proximoId after pass 1, treeCheckFailed after pass 3 and totalSnippets as
// pass 4 goes, so a value that cannot be converted (StoreError, thrown on)
// leaves them, and the nodes placed so far, where the window would.
void placeRecords(Tree& tree, std::vector<ShortRecord>& records, std::int32_t& proximoId,
                  std::int32_t& totalSnippets, bool& treeCheckFailed);
// The same passes over the rebuild's own records (the window's rebuild).
void placeRecords(Tree& tree, std::vector<RebuildRecord>& records, std::int32_t& proximoId,
                  std::int32_t& totalSnippets, bool& treeCheckFailed);

}  // namespace korvana
