#include "reading/Check.h"

#include <algorithm>
#include <map>
#include <optional>

#include "reading/ReadError.h"
#include "text/Terminal.h"
#include "tree/Placement.h"

namespace korvana::reading {

namespace {

std::optional<std::int32_t> intOf(const Value& v) {
    try {
        return valueToInt(v);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

std::string nameOf(const ShortRecord& r, bool category) {
    return inQuotes(escapeControls(valueToText(category ? r.categoria : r.descricao)));
}

std::string rawText(const Value& v) { return inQuotes(escapeControls(valueToText(v))); }

// A cycle's line names at most this many of its categories.
constexpr std::size_t kCycleNamesListed = 20;

}  // namespace

CheckReport checkLibrary(Snapshot& snapshot) {
    CheckReport report;
    report.integrity = snapshot.integrityProblems();
    const std::vector<ShortRecord>& records = snapshot.records();
    const int n = int(records.size());
    report.records = n;

    Tree& tree = snapshot.tree();
    std::vector<char> shown(std::size_t(n) + 1, 0);
    for (Node* node = tree.firstTopLevel(); node; node = tree.nextInOrder(node))
        if (node->data.Registro >= 1 && node->data.Registro <= n) shown[std::size_t(node->data.Registro)] = 1;

    std::vector<char> category(std::size_t(n) + 1, 0);
    std::vector<std::optional<std::int32_t>> id(std::size_t(n) + 1), parent(std::size_t(n) + 1);
    std::map<std::int32_t, std::vector<int>> categoriesById;  // record numbers, table order
    for (int r = 1; r <= n; ++r) {
        const ShortRecord& rec = records[std::size_t(r) - 1];
        category[r] = isCategoryRecord(rec);
        ++(category[r] ? report.categories : report.snippets);
        id[r] = intOf(rec.id);
        parent[r] = intOf(rec.parentId);
        if (category[r] && id[r]) categoriesById[*id[r]].push_back(r);
    }
    // Whether a category of each identifier shows, found once for all.
    std::map<std::int32_t, bool> shownById;
    for (const auto& [categoryId, recs] : categoriesById) {
        bool any = false;
        for (int r : recs) any = any || shown[r];
        shownById[categoryId] = any;
    }
    auto anyShown = [&](std::int32_t categoryId) {
        auto it = shownById.find(categoryId);
        return it != shownById.end() && it->second;
    };
    // Each category's parent record (the first category with its PARENTID),
    // or 0: none, or a category the tree shows, where a walk up stops.
    std::vector<int> up(std::size_t(n) + 1, 0);
    for (int r = 1; r <= n; ++r) {
        if (!category[r] || shown[r] || !parent[r] || *parent[r] == 0) continue;
        if (auto it = categoriesById.find(*parent[r]); it != categoriesById.end()) up[r] = it->second.front();
    }
    // The categories on a cycle of parents, found by following each record
    // up once: every record is met on one walk only, so the whole takes
    // linear time however long the chains (a walk from each record would be
    // quadratic on a chain listed child first).
    std::vector<int> cycleLength(std::size_t(n) + 1, 0);  // 0: on no cycle
    report.parentSteps = 0;
    {
        std::vector<int> walkOf(std::size_t(n) + 1, 0);  // the walk that met a record first
        std::vector<int> path;
        for (int start = 1; start <= n; ++start) {
            if (!up[start] || walkOf[start]) continue;
            path.clear();
            int at = start;
            while (at && !walkOf[at]) {
                ++report.parentSteps;
                walkOf[at] = start;
                path.push_back(at);
                at = up[at];
            }
            // Back to a record of this same walk: from there on, a cycle.
            if (at && walkOf[at] == start) {
                const auto from = std::find(path.begin(), path.end(), at);
                const int length = int(path.end() - from);
                for (auto it = from; it != path.end(); ++it) cycleLength[std::size_t(*it)] = length;
            }
        }
    }
    auto label = [&](int r) {
        return "registro " + std::to_string(r) + ": " + (category[r] ? "categoria " : "snippet ") +
               nameOf(records[std::size_t(r) - 1], category[r]);
    };

    // The record whose value stopped the rebuild, found as the passes meet
    // them: every ID first, then the categories' PARENTIDs.
    int stoppedAt = 0;
    if (!snapshot.rebuildError().empty()) {
        for (int r = 1; r <= n && !stoppedAt; ++r)
            if (!id[r]) stoppedAt = r;
        for (int r = 1; r <= n && !stoppedAt; ++r)
            if (category[r] && !parent[r]) stoppedAt = r;
    }

    for (int r = 1; r <= n; ++r) {
        if (shown[r]) continue;
        const ShortRecord& rec = records[std::size_t(r) - 1];
        Finding f{r, HiddenWhy::RebuildStopped, label(r)};
        if (!id[r]) {
            f.why = HiddenWhy::NotANumber;
            f.line += ": o ID " + rawText(rec.id) + " não é um número que o Korvana leia";
        } else if (category[r] && !parent[r]) {
            f.why = HiddenWhy::NotANumber;
            f.line += ": o PARENTID " + rawText(rec.parentId) + " não é um número que o Korvana leia";
        } else if (stoppedAt) {
            f.line += ": a montagem da árvore para no registro " + std::to_string(stoppedAt) + " e não chega a ele";
        } else if (!category[r]) {
            const std::int32_t c = *id[r];
            if (!categoriesById.count(c)) {
                f.why = HiddenWhy::CategoryMissing;
                f.line += ": sua categoria (ID " + std::to_string(c) + ") não existe";
            } else {
                f.why = HiddenWhy::CategoryHidden;
                const int cr = categoriesById[c].front();
                f.line += ": sua categoria " + nameOf(records[std::size_t(cr) - 1], true) + " (ID " +
                          std::to_string(c) + ") também não aparece na árvore";
            }
        } else {
            const std::int32_t p = *parent[r];
            if (!categoriesById.count(p)) {
                f.why = HiddenWhy::ParentMissing;
                f.line += ": a categoria-mãe (ID " + std::to_string(p) + ") não existe";
            } else {
                // Up the parents (the first category with each ID), when
                // they come back to it: the cycle, each name once, then its own
                // again. A long cycle lists its first names only, so that
                // each of its members' lines stays short.
                if (const std::size_t length = std::size_t(cycleLength[std::size_t(r)]); length != 0) {
                    f.why = HiddenWhy::Cycle;
                    std::string names = nameOf(records[std::size_t(r) - 1], true);
                    std::size_t listed = 1;
                    for (int at = up[r]; at != r && listed < kCycleNamesListed; at = up[at], ++listed) {
                        ++report.parentSteps;
                        names += " → " + nameOf(records[std::size_t(at) - 1], true);
                    }
                    if (length > kCycleNamesListed)
                        names += " → … (" + std::to_string(length) + " categorias no ciclo)";
                    names += " → " + nameOf(records[std::size_t(r) - 1], true);
                    f.line += length == 1 ? ": é a sua própria categoria-mãe (ID " + std::to_string(p) + ")"
                                          : ": faz parte de um ciclo de categorias-mãe: " + names;
                } else if (anyShown(p)) {
                    f.why = HiddenWhy::ParentLater;
                    const int pr = categoriesById[p].front();
                    f.line += ": a categoria-mãe " + nameOf(records[std::size_t(pr) - 1], true) + " (registro " +
                              std::to_string(pr) + ") vem depois dela no arquivo, e o Korvana só a encontra antes";
                } else {
                    f.why = HiddenWhy::ParentHidden;
                    const int pr = categoriesById[p].front();
                    f.line += ": a categoria-mãe " + nameOf(records[std::size_t(pr) - 1], true) + " (ID " +
                              std::to_string(p) + ") também não aparece na árvore";
                }
            }
        }
        report.hidden.push_back(std::move(f));
    }

    for (const auto& [categoryId, recs] : categoriesById) {
        if (recs.size() < 2) continue;
        // Whatever is filed under the identifier goes under the first of them in the tree.
        const Node* first = tree.firstCategoryWithId(categoryId);
        std::string line =
            "o ID " + std::to_string(categoryId) + " é de " + std::to_string(recs.size()) + " categorias:";
        for (std::size_t k = 0; k < recs.size(); ++k)
            line += (k ? ", " : " ") + nameOf(records[std::size_t(recs[k]) - 1], true) + " (registro " +
                    std::to_string(recs[k]) + ")";
        line += first ? "; as subcategorias e snippets desse ID aparecem todos sob " +
                            inQuotes(escapeControls(first->text)) + " (registro " +
                            std::to_string(first->data.Registro) + ")"
                      : "";
        report.repeatedIds.push_back(std::move(line));
    }
    return report;
}

}  // namespace korvana::reading
