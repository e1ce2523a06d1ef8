/*
 * Runs the form's tree rebuild against a screen that only records, then compares the nodes with
 * the table's records to find those left without a node. The constructor does all of this once and
 * fills the report; describe later turns that report into lines of text. Record numbers link the
 * two sides: a node carries one in Registro, and the short records are numbered by their position
 * in the file, from 1.
 */
#include "interchange/LibraryTree.h"

#include <exception>

#include "interchange/InterchangeError.h"

namespace korvana::interchange {

// A screen that shows nothing and keeps the messages.
class LibraryTree::Silent : public Platform {
public:
    // Messages and errors share this list in the order they were raised, so the report cannot tell
    // them apart by kind.
    std::vector<std::string> shown;
    void showMessage(const std::string& text) override { shown.push_back(text); }
    void showError(const std::string& text) override { shown.push_back(text); }
    void beep() override {}
    bool confirm(const std::string&, const std::string&) override { return false; }
    std::string inputBox(const std::string&, const std::string&) override { return {}; }
    std::string memoText(Memo) const override { return {}; }
    void setMemoText(Memo, std::string) override {}
    void clearMemo(Memo) override {}
    void setMemoEnabled(Memo, bool) override {}
    void setMemoReadOnly(Memo, bool) override {}
    bool memoReadOnly(Memo) const override { return true; }
    bool isChecked(CheckBox) const override { return false; }
    void setChecked(CheckBox, bool) override {}
    void setTreeReadOnly(bool) override {}
    void setEditFrameLowered(bool) override {}
    void setFindNextEnabled(bool) override {}
    bool findNextEnabled() const override { return false; }
    void setWordWrap(bool) override {}
    void applyAppearance(const FontSpec&, std::int32_t) override {}
    bool fontDialog(FontSpec&) override { return false; }
    bool colorDialog(std::int32_t&) override { return false; }
    void copyCodeToClipboard() override {}
    WindowRect windowRect() const override { return {}; }
    void setWindowSize(int, int) override {}
    void setWindowPos(int, int) override {}
    int screenWidth() const override { return 1920; }
    int screenHeight() const override { return 1080; }
    bool isMaximized() const override { return false; }
    void setMaximized() override {}
    void terminate() override {}
};

namespace {
// Only a text field holding exactly "-" counts; get_if gives null for a NULL or numeric value,
// which therefore makes the record a snippet.
bool isCategory(const ShortRecord& r) {
    const auto* d = std::get_if<std::string>(&r.descricao);
    return d && *d == "-";
}
std::string identifierText(const Value& v) { return std::holds_alternative<std::monostate>(v) ? std::string("sem valor") : valueToText(v); }
}  // namespace

// The form keeps using the screen it is given, so ui_ must stay declared before form_: it is then
// built first and destroyed last.
LibraryTree::LibraryTree(const std::string& path)
    : ui_(std::make_unique<Silent>()), form_(std::make_unique<TForm1>(*ui_, std::string())) {
    // Opening stays outside the try, so its failure leaves the constructor, while a failed rebuild
    // is only recorded and the partial tree is still examined.
    form_->Table1.setPath(path);
    form_->Table1.open();
    try {
        form_->MontaArvore();
    } catch (const std::exception& e) {
        report_.rebuildError = finishErrorMessage(e.what());
    }
    report_.messages = ui_->shown;
    const int count = form_->Table1.recordCount();
    report_.records = count;
    // Indexed by record number, with slot 0 unused: 3 records need 4 slots.
    std::vector<char> shown(std::size_t(count) + 1, 0);
    int shownCount = 0, shownCategories = 0;
    for (Node* n = form_->Lista.firstTopLevel(); n; n = form_->Lista.nextInOrder(n)) {
        const std::int32_t r = n->data.Registro;
        // Numbers outside 1..count are ignored and a repeated one counts once, so shownCount
        // equals count only when every record has a node.
        if (r > 0 && r <= count && !shown[std::size_t(r)]) {
            shown[std::size_t(r)] = 1;
            ++shownCount;
            if (n->data.EhCategoria) ++shownCategories;
        }
    }
    // Every record in the tree: its nodes give the counts, and no second
    // scan of the file is needed (the rebuild tells the kinds apart by the
    // same rule as isCategory).
    if (report_.rebuildError.empty() && shownCount == count) {
        report_.categories = shownCategories;
        report_.snippets = count - shownCategories;
        return;
    }
    // The short fields only: the tree never needs the long texts.
    const std::vector<ShortRecord> records = form_->Table1.readShortFields();
    // The total now comes from the rows just read, so it equals categories plus snippets, and the
    // marks are resized to match them.
    report_.records = int(records.size());
    shown.resize(records.size() + 1, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ShortRecord& r = records[i];
        const bool category = isCategory(r);
        ++(category ? report_.categories : report_.snippets);
        if (shown[i + 1]) continue;
        report_.hidden.push_back(HiddenRecord{int(i + 1), category,
                                              valueToText(category ? r.categoria : r.descricao), identifierText(r.id),
                                              identifierText(r.parentId)});
    }
}

// Defined here because unique_ptr needs the complete Silent type to delete it.
LibraryTree::~LibraryTree() = default;

// The reference is valid only while this LibraryTree lives.
Tree& LibraryTree::tree() { return form_->Lista; }

// maxListed limits only the lines for hidden records: with 25 hidden and a limit of 20, 20 are
// listed and a last line says 5 more.
std::vector<std::string> describe(const TreeReport& report, std::size_t maxListed) {
    std::vector<std::string> lines;
    lines.push_back(std::to_string(report.records) + " registros: " + std::to_string(report.categories) +
                    " categorias e " + std::to_string(report.snippets) + " snippets.");
    if (!report.rebuildError.empty())
        lines.push_back("O Korvana não conseguirá montar a árvore desta biblioteca: " + report.rebuildError);
    for (const std::string& m : report.messages)
        if (m != report.rebuildError) lines.push_back("Ao abrir, o Korvana mostrará: " + m);
    if (report.hidden.empty()) {
        if (report.rebuildError.empty()) lines.push_back("Todos os registros aparecem na árvore.");
        return lines;
    }
    lines.push_back(std::to_string(report.hidden.size()) + " registros não aparecem na árvore" +
                    (report.rebuildError.empty() ? ":" : ", porque a montagem parou com esse erro:"));
    for (std::size_t i = 0; i < report.hidden.size() && i < maxListed; ++i) {
        const HiddenRecord& h = report.hidden[i];
        std::string line = "  registro " + std::to_string(h.recordNumber) + ": ";
        if (h.category) {
            line += "categoria " + inQuotes(h.name) + " (ID " + h.id + ")";
            // A missing parent explains the gap only if the rebuild finished; after an error the
            // heading line already gives the cause.
            if (report.rebuildError.empty())
                line += ", cuja categoria-mãe (ID " + h.parentId + ") não está na árvore antes dela";
        } else {
            // For a snippet, id names the category it belongs to, so parentId is not used.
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
