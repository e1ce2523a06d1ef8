#include "tree/Placement.h"

#include <utility>

namespace korvana {

bool isCategoryRecord(const ShortRecord& r) {
    const auto* d = std::get_if<std::string>(&r.descricao);
    return d && *d == "-";
}

Node* addRecordNode(Tree& tree, Node* parent, std::string text, std::int32_t id, std::int32_t registro,
                    bool ehCategoria) {
    Node* node = tree.add(parent, std::move(text));
    tree.attachData(node, TDadosNo{id, registro, ehCategoria});
    if (ehCategoria)
        tree.setImages(node, kImageFolder, kImageFolder);
    else
        tree.setImages(node, kImageSheet, kImageSheetSelected);
    return node;
}

void placeRecords(Tree& tree, std::vector<ShortRecord>& records, std::int32_t& proximoId,
                  std::int32_t& totalSnippets, bool& treeCheckFailed) {
    // Each name is moved into its node: the pass that places a record is the
    // last to read its name (isCategoryRecord reads DESCRICAO before the last
    // pass moves it).
    const int recordCount = static_cast<int>(records.size());
    proximoId = 0;
    int categories = 0;
    for (const ShortRecord& r : records) {
        std::int32_t id = valueToInt(r.id);
        if (id > proximoId) proximoId = id;
        if (isCategoryRecord(r)) ++categories;
    }
    proximoId += 1;

    for (int i = 0; i < recordCount; ++i) {
        ShortRecord& r = records[i];
        if (isCategoryRecord(r) && valueToInt(r.parentId) == 0)
            addRecordNode(tree, nullptr, valueToText(std::move(r.categoria)), valueToInt(r.id), i + 1, true);
    }
    for (int i = 0; i < recordCount; ++i) {
        ShortRecord& r = records[i];
        if (!isCategoryRecord(r)) continue;
        std::int32_t parentId = valueToInt(r.parentId);
        if (parentId == 0) continue;
        if (Node* parent = tree.firstCategoryWithId(parentId))
            addRecordNode(tree, parent, valueToText(std::move(r.categoria)), valueToInt(r.id), i + 1, true);
    }
    treeCheckFailed = tree.count() != categories;

    totalSnippets = 0;
    for (int i = 0; i < recordCount; ++i) {
        ShortRecord& r = records[i];
        if (isCategoryRecord(r)) continue;
        std::int32_t id = valueToInt(r.id);
        // The first node with a snippet's identifier is always its category's node.
        if (Node* parent = tree.firstCategoryWithId(id)) {
            addRecordNode(tree, parent, valueToText(std::move(r.descricao)), id, i + 1, false);
            ++totalSnippets;
        }
    }
}

}  // namespace korvana
