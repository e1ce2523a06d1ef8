#include "tree/Placement.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvana {

Node* addRecordNode(Tree& tree, Node* parent, std::string&& text, std::int32_t id, std::int32_t registro,
                    bool ehCategoria) {
    return ehCategoria
               ? tree.addWithData(parent, std::move(text), TDadosNo{id, registro, true}, kImageFolder, kImageFolder)
               : tree.addWithData(parent, std::move(text), TDadosNo{id, registro, false}, kImageSheet,
                                  kImageSheetSelected);
}

namespace {

// The passes read both kinds of record through these.
std::int32_t idIn(const ShortRecord& r) { return valueToInt(r.id); }
std::int32_t parentIdIn(const ShortRecord& r) { return valueToInt(r.parentId); }
// The common case inline; a bad number raises its error as before.
std::int32_t idIn(const RebuildRecord& r) { return r.idBad == RebuildRecord::Bad::None ? r.id : korvana::idOf(r); }
std::int32_t parentIdIn(const RebuildRecord& r) {
    return r.parentIdBad == RebuildRecord::Bad::None ? r.parentId : korvana::parentIdOf(r);
}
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
    tree.expectRecords(recordCount);
    proximoId = 0;
    int categories = 0;
    for (const Record& r : records) {
        std::int32_t id = idIn(r);
        if (id > proximoId) proximoId = id;
        if (isCategory(r)) ++categories;
    }
    proximoId += 1;

    // Each category node's place among the category nodes, by its record.
    std::vector<std::int32_t> placeOfRecord;
    std::vector<Node*> categoryNodes;
    auto addCategory = [&](Node* parent, Record& r, int i) {
        Node* node = addRecordNode(tree, parent, takeName(r, true), idIn(r), i + 1, true);
        if (placeOfRecord.empty()) placeOfRecord.assign(std::size_t(recordCount), -1);
        placeOfRecord[std::size_t(i)] = std::int32_t(categoryNodes.size());
        categoryNodes.push_back(node);
    };
    for (int i = 0; i < recordCount; ++i) {
        Record& r = records[i];
        if (isCategory(r) && parentIdIn(r) == 0) addCategory(nullptr, r, i);
    }
    for (int i = 0; i < recordCount; ++i) {
        Record& r = records[i];
        if (!isCategory(r)) continue;
        std::int32_t parentId = parentIdIn(r);
        if (parentId == 0) continue;
        if (Node* parent = tree.firstCategoryWithId(parentId)) addCategory(parent, r, i);
    }
    treeCheckFailed = tree.count() != categories;

    // Each snippet's category node: the first node with the snippet's
    // identifier is always its category's node.
    std::vector<std::int32_t> categoryOf(std::size_t(recordCount), -1);
    std::vector<std::int32_t> start(categoryNodes.size() + 1, 0);
    // When the categories' identifiers lie close together (a library's do),
    // each identifier's category is looked up once into a table by
    // identifier; a file with scattered identifiers is looked up per snippet
    // (the table is never larger than a few entries a record).
    std::int64_t lowest = 0, highest = -1;
    for (const Node* node : categoryNodes) {
        if (highest < lowest) lowest = highest = node->data.ID;
        lowest = std::min<std::int64_t>(lowest, node->data.ID);
        highest = std::max<std::int64_t>(highest, node->data.ID);
    }
    std::vector<std::int32_t> placeById;
    if (highest >= lowest && highest - lowest < 4 * std::int64_t(recordCount) + 64) {
        placeById.assign(std::size_t(highest - lowest + 1), -1);
        for (const Node* node : categoryNodes) {
            std::int32_t& place = placeById[std::size_t(node->data.ID - lowest)];
            if (place < 0)
                place = placeOfRecord[std::size_t(tree.firstCategoryWithId(node->data.ID)->data.Registro - 1)];
        }
    }
    for (int i = 0; i < recordCount; ++i) {
        const Record& r = records[i];
        if (isCategory(r)) continue;
        const std::int32_t id = idIn(r);
        std::int32_t c = -1;
        if (!placeById.empty()) {
            if (id >= lowest && id <= highest) c = placeById[std::size_t(id - lowest)];
        } else if (Node* parent = tree.firstCategoryWithId(id)) {
            c = placeOfRecord[std::size_t(parent->data.Registro - 1)];
        }
        if (c >= 0) {
            categoryOf[std::size_t(i)] = c;
            ++start[std::size_t(c) + 1];
        }
    }
    placeOfRecord = {};
    placeById = {};
    // The snippets are added category by category, each category's in table
    // order, so a list's nodes lie side by side in memory: sorting a list
    // and walking the tree then read memory in order instead of jumping
    // across all of it (at a million records, most of the rebuild's time).
    // Each list receives the same nodes in the same order as before.
    for (std::size_t c = 0; c < categoryNodes.size(); ++c) start[c + 1] += start[c];
    std::vector<std::int32_t> order(std::size_t(start.back()));
    for (int i = 0; i < recordCount; ++i)
        if (categoryOf[std::size_t(i)] >= 0) order[std::size_t(start[std::size_t(categoryOf[std::size_t(i)])]++)] = i;
    categoryOf = {};
    totalSnippets = 0;
    std::size_t at = 0;
    for (std::size_t c = 0; c < categoryNodes.size(); ++c) {
        // The list's final length is known (the records counted above, no
        // more than the file holds): it is allocated once, not grown.
        auto& kids = categoryNodes[c]->children;
        kids.reserve(kids.size() + (std::size_t(start[c]) - at));
        // start[c] is now the end of category c's run.
        for (; at < std::size_t(start[c]); ++at) {
            // The records are read out of table order: the next ones are
            // asked for ahead.
            if (at + 8 < order.size()) __builtin_prefetch(&records[std::size_t(order[at + 8])]);
            const int i = order[at];
            Record& r = records[std::size_t(i)];
            tree.addWithData(categoryNodes[c], takeName(r, false), TDadosNo{idIn(r), i + 1, false}, kImageSheet,
                             kImageSheetSelected);
            ++totalSnippets;
        }
    }
}

}  // namespace

void placeRecords(Tree& tree, std::vector<ShortRecord>& records, std::int32_t& proximoId, std::int32_t& totalSnippets,
                  bool& treeCheckFailed) {
    placeAll(tree, records, proximoId, totalSnippets, treeCheckFailed);
}

void placeRecords(Tree& tree, std::vector<RebuildRecord>& records, std::int32_t& proximoId, std::int32_t& totalSnippets,
                  bool& treeCheckFailed) {
    placeAll(tree, records, proximoId, totalSnippets, treeCheckFailed);
}

Rebuild rebuildTree(Tree& tree, const SnippetTable& table, std::int32_t& proximoId, std::int32_t& totalSnippets) {
    Rebuild r;
    try {
        tree.clear();
        r.records = table.recordCount();
        if (r.records == 0) {
            proximoId = 1;
            totalSnippets = 0;
        } else {
            // One scan of the short fields; the passes then run over it in table order.
            std::vector<RebuildRecord> records = table.readRebuildRecords();
            r.records = static_cast<int>(records.size());
            placeRecords(tree, records, proximoId, totalSnippets, r.treeCheckFailed);
            r.complete = true;
        }
    } catch (...) {
        r.error = std::current_exception();
    }
    return r;
}

}  // namespace korvana
