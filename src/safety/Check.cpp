/*
 * Explains why records of a library are missing from the tree that Korvana builds from it. One
 * pass over the rebuilt tree marks the record numbers it shows; a second reads each record's ID
 * and PARENTID and groups the categories by ID. Each unmarked record then gets one cause, the
 * first that fits in a fixed order of tests, with a sentence for the user. IDs shared by several
 * categories and SQLite's integrity problems go into the same report.
 */
#include "safety/Check.h"

#include <map>
#include <optional>
#include <set>

#include "safety/SafetyError.h"
#include "text/Terminal.h"
#include "tree/Placement.h"

namespace korvana::safety {

namespace {

// A value that cannot be read as a number becomes nullopt here, so one bad record turns into a
// finding instead of ending the whole check.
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

}  // namespace

CheckReport checkLibrary(Snapshot& snapshot) {
    CheckReport report;
    report.integrity = snapshot.integrityProblems();
    const std::vector<ShortRecord>& records = snapshot.records();
    const int n = int(records.size());
    report.records = n;

    Tree& tree = snapshot.tree();
    // Record numbers count from 1, so these arrays have n + 1 places and place 0 stays unused. A
    // node whose number lies outside 1 to n is skipped, since it would write outside the array.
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
        // A category whose ID is unreadable is left out of the map, so no lookup by ID can find it
        // as a parent.
        if (category[r] && id[r]) categoriesById[*id[r]].push_back(r);
    }
    // Several categories may share an ID; one of them in the tree is enough.
    auto anyShown = [&](std::int32_t categoryId) {
        auto it = categoriesById.find(categoryId);
        if (it == categoriesById.end()) return false;
        for (int r : it->second)
            if (shown[r]) return true;
        return false;
    };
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
        // Runs only while the first loop has found nothing: an unreadable ID in record 9 wins over
        // an unreadable PARENTID in record 2.
        for (int r = 1; r <= n && !stoppedAt; ++r)
            if (category[r] && !parent[r]) stoppedAt = r;
    }

    for (int r = 1; r <= n; ++r) {
        if (shown[r]) continue;
        const ShortRecord& rec = records[std::size_t(r) - 1];
        // Starts as RebuildStopped; the branches below replace that cause, except the one for a
        // stopped rebuild, which keeps it.
        Finding f{r, HiddenWhy::RebuildStopped, label(r)};
        // The order of the tests matters. A record's own unreadable value is named before a stop
        // elsewhere, and the later branches read *id[r] and *parent[r] without asking again
        // whether they hold a number.
        if (!id[r]) {
            f.why = HiddenWhy::NotANumber;
            f.line += ": o ID " + rawText(rec.id) + " não é um número que o Korvana leia";
        } else if (category[r] && !parent[r]) {
            f.why = HiddenWhy::NotANumber;
            f.line += ": o PARENTID " + rawText(rec.parentId) + " não é um número que o Korvana leia";
        } else if (stoppedAt) {
            f.line += ": a montagem da árvore para no registro " + std::to_string(stoppedAt) + " e não chega a ele";
        } else if (!category[r]) {
            // A snippet has no ID of its own: the field holds the ID of the category it is filed
            // under.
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
                // Up the parents (the first category with each ID): back to a
                // category already met is a cycle.
                std::vector<int> chain{r};
                std::set<int> seen{r};
                bool cycle = false;
                // Each turn adds a new category to seen or leaves the loop, so the climb ends even
                // among cycles. A parent of 0, an unreadable one or an ID without a category also
                // ends it.
                for (int at = r; parent[at] && *parent[at] != 0;) {
                    auto it = categoriesById.find(*parent[at]);
                    if (it == categoriesById.end()) break;
                    at = it->second.front();
                    chain.push_back(at);
                    if (!seen.insert(at).second) {
                        // With records 5 → 8 → 5, the climb from 5 returns to 5, so 5 is in the
                        // cycle. From 3 → 5 → 8 → 5 the repeated one is 5, not 3, so 3 is reported
                        // as having a hidden parent.
                        cycle = at == r;  // else its parent hangs below a cycle
                        break;
                    }
                    if (shown[at]) break;
                }
                if (cycle) {
                    f.why = HiddenWhy::Cycle;
                    std::string names;
                    for (std::size_t k = 0; k < chain.size(); ++k)
                        names += (k ? " → " : "") + nameOf(records[std::size_t(chain[k]) - 1], true);
                    // In a cycle the chain begins and ends with r, so a length of 2 means r
                    // followed by r: the category is its own parent.
                    f.line += chain.size() == 2 ? ": é a sua própria categoria-mãe (ID " + std::to_string(p) + ")"
                                                : ": faz parte de um ciclo de categorias-mãe: " + names;
                } else if (anyShown(p)) {
                    // A category with the parent's ID is in the tree and this one is not, which
                    // leaves the order of the records as the cause.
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

    // The map is sorted by ID, so the lines come out in rising ID order, and the names inside a
    // line in table order.
    for (const auto& [categoryId, recs] : categoriesById) {
        if (recs.size() < 2) continue;
        // Whatever is filed under the identifier goes under the first of them in the tree.
        const Node* first = tree.firstCategoryWithId(categoryId);
        std::string line = "o ID " + std::to_string(categoryId) + " é de " + std::to_string(recs.size()) + " categorias:";
        for (std::size_t k = 0; k < recs.size(); ++k)
            line += (k ? ", " : " ") + nameOf(records[std::size_t(recs[k]) - 1], true) + " (registro " +
                    std::to_string(recs[k]) + ")";
        // first is null when the tree shows none of these categories; the line then ends after
        // their names.
        line += first ? "; as subcategorias e snippets desse ID aparecem todos sob " + inQuotes(escapeControls(first->text)) +
                            " (registro " + std::to_string(first->data.Registro) + ")"
                      : "";
        report.repeatedIds.push_back(std::move(line));
    }
    return report;
}

}  // namespace korvana::safety
