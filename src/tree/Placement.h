// The rebuild's passes over the records' short fields, without a window: the
// window's MontaArvore runs them on its table, and korvana-db runs them on a
// read-only snapshot, so both see exactly the same tree.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "store/SnippetTable.h"
#include "tree/Tree.h"

namespace korvana {

// A node with its data and pictures, as AdicionaNo makes it (not selected).
Node* addRecordNode(Tree& tree, Node* parent, std::string&& text, std::int32_t id, std::int32_t registro,
                    bool ehCategoria);

// Passes 1 to 4 of the rebuild over `records` (record n at index n - 1), in
// table order, into an empty tree. Each name is moved into its node. Writes
// proximoId after pass 1, treeCheckFailed after pass 3 and totalSnippets as
// pass 4 goes, so a value that cannot be converted (StoreError, thrown on)
// leaves them, and the nodes placed so far, where the window would.
void placeRecords(Tree& tree, std::vector<ShortRecord>& records, std::int32_t& proximoId, std::int32_t& totalSnippets,
                  bool& treeCheckFailed);
// The same passes over the rebuild's own records (the window's rebuild).
void placeRecords(Tree& tree, std::vector<RebuildRecord>& records, std::int32_t& proximoId, std::int32_t& totalSnippets,
                  bool& treeCheckFailed);

// What the rebuild tells the user besides the tree.
inline constexpr const char* kTreeCheckFailedMessage = "Houve um erro ao construir a árvore principal.";
inline constexpr const char* kRecordsLeftOutMessage = "Houve um erro no banco de dados.";

// The whole rebuild of a tree from a table, as the window and korvana-db
// run it: the tree is cleared, every record read in one scan and placed.
// The tree must be in a bulk change (beginBulk) and is left in it.
struct Rebuild {
    int records = 0;        // the table's records, as the scan counted them
    bool complete = false;  // every pass ran; false for an empty table or an error
    bool treeCheckFailed = false;
    std::exception_ptr error;  // what stopped it, to be raised once the view caught up
    // Every record has its node: otherwise kRecordsLeftOutMessage.
    bool allPlaced(const Tree& tree) const { return complete && records == tree.count(); }
};
Rebuild rebuildTree(Tree& tree, const SnippetTable& table, std::int32_t& proximoId, std::int32_t& totalSnippets);

}  // namespace korvana
