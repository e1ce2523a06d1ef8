/*
 * Turns a library file into a searchable index of its snippets, and later fetches the text of one
 * chosen entry. load() copies the records under a single read, ends it, rebuilds the tree in
 * memory and indexes it, while shown_ keeps each entry's record number and fingerprint. text()
 * opens the library anew and relies on that pair to notice a record that changed in between.
 */
#include "picking/PickLibrary.h"

#include <filesystem>

#include "picking/PickTree.h"
#include "settings/LauncherLibrary.h"
#include "store/LibraryReader.h"
#include "text/Terminal.h"
#include "text/Text.h"
#include "tree/Placement.h"

namespace korvana::picking {

namespace {

[[noreturn]] void raisePickError(const std::string& message) { throw PickError(message); }

std::string whatOf(const std::string& path) { return "a biblioteca " + inQuotes(path); }

}  // namespace

PickLibrary::PickLibrary() = default;
PickLibrary::~PickLibrary() = default;

std::string PickLibrary::defaultPath() {
    try {
        return defaultLibrary();
    } catch (const std::runtime_error& e) {
        throw PickError(e.what());
    }
}

void PickLibrary::load(const std::string& path) {
    namespace fs = std::filesystem;
    path_ = path;
    // As korvana-db reads a library: the same refusals, one read transaction.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw PickError("A biblioteca " + inQuotes(path) + " não existe.");
    if (fs::is_directory(status)) throw PickError(inQuotes(path) + " é uma pasta, não uma biblioteca.");
    std::vector<RebuildRecord> records;
    std::vector<std::uint64_t> fingerprints;
    {
        store::LibraryReader reader(path, whatOf(path), raisePickError);
        reader.requireLibraryLayout();
        reader.readAsTheWindowDoes();
        records = reader.readRebuildRecords(fingerprints);
        // The read ends here: the window's saves never wait on the box.
        reader.release();
    }
    // The window's own rebuild passes; a value they cannot convert stops
    // them with the nodes placed so far, which the window shows too.
    tree_ = std::make_unique<Tree>();
    std::int32_t proximoId = 0, totalSnippets = 0;
    bool treeCheckFailed = false;
    tree_->beginBulk();
    try {
        if (!records.empty()) placeRecords(*tree_, records, proximoId, totalSnippets, treeCheckFailed);
    } catch (const StoreError&) {
    }
    // Reached after a stopped placement too, because the catch above falls through: the bulk begun
    // on the tree is closed either way before it is walked.
    tree_->endBulk();
    // What the tree holds is not kept twice.
    std::vector<RebuildRecord>().swap(records);
    // Entry i of the index is nodes[i], so filling shown_ in the order of nodes is what lets
    // text() look an entry up by its position.
    std::vector<Node*> nodes;
    addTreeSnippets(*tree_, index_, nodes);
    shown_.reserve(nodes.size());
    for (const Node* n : nodes) {
        const int r = n->data.Registro;
        // Records count from 1 and the vector from 0: record 3 has fingerprints[2]. A number
        // outside the range gets 0.
        const bool known = r >= 1 && r <= int(fingerprints.size());
        shown_.push_back(Shown{r, known ? fingerprints[std::size_t(r - 1)] : 0});
    }
}

void PickLibrary::dropTree() { tree_.reset(); }

std::string PickLibrary::text(std::uint32_t entry, bool notes) const {
    // An entry past the end throws std::out_of_range here, not PickError.
    const Shown& s = shown_.at(entry);
    store::LibraryReader reader(path_, whatOf(path_), raisePickError);
    reader.requireLibraryLayout();
    reader.readAsTheWindowDoes();
    std::optional<std::string> text = reader.longFieldIfUnchanged(s.record, notes, s.fingerprint);
    reader.release();
    if (!text)
        throw PickError("O snippet mudou na biblioteca " + inQuotes(path_) +
                        " depois que a lista foi lida. Feche a caixa e abra-a de novo.");
    return std::move(*text);
}

std::string withLfLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        // The LF is written at the CR, and an LF right behind it is skipped so that the pair
        // counts once: "a\r\nb\rc" gives "a\nb\nc", and "\r\r\n" gives two LFs.
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

}  // namespace korvana::picking
