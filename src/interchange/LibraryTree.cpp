/*
 * Rebuilds the library's tree without a window and works out which records it leaves out. The
 * constructor opens the table, runs the rebuild, then walks the finished tree marking the record
 * number of each node. When the rebuild gave no error and the marks cover the whole table, the
 * counts come from the nodes; otherwise the short fields are read and unmarked records become the
 * hidden list. `describe` turns that report into Portuguese lines without touching the table or
 * tree.
 */
#include "interchange/LibraryTree.h"

#include <exception>

#include "interchange/InterchangeError.h"
#include "text/Text.h"
#include "tree/Placement.h"

namespace korvana::interchange {

namespace {
// A field with no value is spelled "sem valor", so the message still has words where the ID would
// stand.
std::string identifierText(const Value& v) {
    return std::holds_alternative<std::monostate>(v) ? std::string("sem valor") : valueToText(v);
}
}  // namespace

LibraryTree::LibraryTree(const std::string& path) : table_(path) {
    table_.open();
    std::int32_t proximoId = 0, totalSnippets = 0;
    tree_.beginBulk();
    const Rebuild rebuild = rebuildTree(tree_, table_, proximoId, totalSnippets);
    tree_.endBulk();
    // What the window shows after the same rebuild.
    if (rebuild.treeCheckFailed) report_.messages.push_back(kTreeCheckFailedMessage);
    // The rebuild hands its failure back instead of throwing, and rethrowing it here gives access
    // to its text. Catching it lets the constructor go on to report the records that were not
    // reached.
    if (rebuild.error) {
        try {
            std::rethrow_exception(rebuild.error);
        } catch (const std::exception& e) {
            report_.rebuildError = finishErrorMessage(e.what());
        }
    } else if (rebuild.complete && !rebuild.allPlaced(tree_)) {
        report_.messages.push_back(kRecordsLeftOutMessage);
    }
    const int count = table_.recordCount();
    report_.records = count;
    // Record numbers start at 1, so they index this directly and slot 0 stays unused.
    std::vector<char> shown(std::size_t(count) + 1, 0);
    int shownCount = 0, shownCategories = 0;
    for (Node* n = tree_.firstTopLevel(); n; n = tree_.nextInOrder(n)) {
        const std::int32_t r = n->data.Registro;
        // A number outside the table is ignored and a repeated one counts once; otherwise
        // duplicates could make `shownCount` reach `count` while a record is missing.
        if (r > 0 && r <= count && !shown[std::size_t(r)]) {
            shown[std::size_t(r)] = 1;
            ++shownCount;
            if (n->data.EhCategoria) ++shownCategories;
        }
    }
    // Every record in the tree: its nodes give the counts, and no second
    // scan of the file is needed (the rebuild tells the kinds apart by the
    // same rule as isCategoryRecord).
    if (report_.rebuildError.empty() && shownCount == count) {
        report_.categories = shownCategories;
        report_.snippets = count - shownCategories;
        return;
    }
    // The short fields only: the tree never needs the long texts.
    const std::vector<ShortRecord> records = table_.readShortFields();
    report_.records = int(records.size());
    // Sized again from the records just read, keeping the marks already made, so `shown[i + 1]`
    // stays in range below.
    shown.resize(records.size() + 1, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ShortRecord& r = records[i];
        const bool category = isCategoryRecord(r);
        ++(category ? report_.categories : report_.snippets);
        if (shown[i + 1]) continue;
        report_.hidden.push_back(HiddenRecord{int(i + 1), category, valueToText(category ? r.categoria : r.descricao),
                                              identifierText(r.id), identifierText(r.parentId)});
    }
}

LibraryTree::~LibraryTree() = default;

std::vector<std::string> describe(const TreeReport& report, std::size_t maxListed) {
    std::vector<std::string> lines;
    lines.push_back(std::to_string(report.records) + " registros: " + std::to_string(report.categories) +
                    " categorias e " + std::to_string(report.snippets) + " snippets.");
    if (!report.rebuildError.empty())
        lines.push_back("O Korvana não conseguirá montar a árvore desta biblioteca: " + report.rebuildError);
    for (const std::string& m : report.messages)
        if (m != report.rebuildError) lines.push_back("Ao abrir, o Korvana mostrará: " + m);
    // An empty list after a rebuild error does not claim that all records appear.
    if (report.hidden.empty()) {
        if (report.rebuildError.empty()) lines.push_back("Todos os registros aparecem na árvore.");
        return lines;
    }
    lines.push_back(std::to_string(report.hidden.size()) + " registros não aparecem na árvore" +
                    (report.rebuildError.empty() ? ":" : ", porque a montagem parou com esse erro:"));
    // With 25 hidden and `maxListed` 20, this lists 20 and the closing line says 5 more.
    for (std::size_t i = 0; i < report.hidden.size() && i < maxListed; ++i) {
        const HiddenRecord& h = report.hidden[i];
        std::string line = "  registro " + std::to_string(h.recordNumber) + ": ";
        if (h.category) {
            line += "categoria " + inQuotes(h.name) + " (ID " + h.id + ")";
            if (report.rebuildError.empty())
                line += ", cuja categoria-mãe (ID " + h.parentId + ") não está na árvore antes dela";
        } else {
            line += "snippet " + inQuotes(h.name) + ", da categoria de ID " + h.id;
            if (report.rebuildError.empty()) line += ", que não está na árvore";
        }
        lines.push_back(line);
    }
    if (report.hidden.size() > maxListed)
        lines.push_back("  ... e mais " + std::to_string(report.hidden.size() - maxListed) + ".");
    return lines;
}

}  // namespace korvana::interchange
