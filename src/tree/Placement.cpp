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

namespace {

// The passes read both kinds of record through these.
std::int32_t idOf(const ShortRecord& r) { return valueToInt(r.id); }
std::int32_t parentIdOf(const ShortRecord& r) { return valueToInt(r.parentId); }
bool isCategory(const ShortRecord& r) { return isCategoryRecord(r); }
bool isCategory(const RebuildRecord& r) { return r.category; }
std::string takeName(ShortRecord& r, bool category) {
    return valueToText(std::move(category ? r.categoria : r.descricao));
}
std::string takeName(RebuildRecord& r, bool) { return std::move(r.name); }

template <class Record>
void placeAll(Tree& tree, std::vector<Record>& records, std::int32_t& proximoId, std::int32_t& totalSnippets,
              bool& treeCheckFailed) {
    // Each name is moved into its node: the pass that places a record is the
    // last to read its name (a ShortRecord's kind is read from DESCRICAO before
    // the last pass moves it).
    const int recordCount = static_cast<int>(records.size());
    proximoId = 0;
    int categories = 0;
    for (const Record& r : records) {
        std::int32_t id = idOf(r);
        if (id > proximoId) proximoId = id;
        if (isCategory(r)) ++categories;
    }
    proximoId += 1;

    for (int i = 0; i < recordCount; ++i) {
        Record& r = records[i];
        if (isCategory(r) && parentIdOf(r) == 0)
            addRecordNode(tree, nullptr, takeName(r, true), idOf(r), i + 1, true);
    }
    for (int i = 0; i < recordCount; ++i) {
        Record& r = records[i];
        if (!isCategory(r)) continue;
        std::int32_t parentId = parentIdOf(r);
        if (parentId == 0) continue;
        if (Node* parent = tree.firstCategoryWithId(parentId))
            addRecordNode(tree, parent, takeName(r, true), idOf(r), i + 1, true);
    }
    treeCheckFailed = tree.count() != categories;

    totalSnippets = 0;
    for (int i = 0; i < recordCount; ++i) {
        Record& r = records[i];
        if (isCategory(r)) continue;
        std::int32_t id = idOf(r);
        // The first node with a snippet's identifier is always its category's node.
        if (Node* parent = tree.firstCategoryWithId(id)) {
            addRecordNode(tree, parent, takeName(r, false), id, i + 1, false);
            ++totalSnippets;
        }
    }
}

}  // namespace

void placeRecords(Tree& tree, std::vector<ShortRecord>& records, std::int32_t& proximoId,
                  std::int32_t& totalSnippets, bool& treeCheckFailed) {
    placeAll(tree, records, proximoId, totalSnippets, treeCheckFailed);
}

void placeRecords(Tree& tree, std::vector<RebuildRecord>& records, std::int32_t& proximoId,
                  std::int32_t& totalSnippets, bool& treeCheckFailed) {
    placeAll(tree, records, proximoId, totalSnippets, treeCheckFailed);
}

}  // namespace korvana
