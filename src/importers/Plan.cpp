/*
 * Collects the categories and snippets a reader sends and keeps them in memory in arrival order.
 * Each item is first charged against the limits, then its name is fixed to what the table can
 * hold, and then it is appended; changes to names are recorded as notes. A category's returned
 * number is what later items pass as their parent, so a parent must be added before its children.
 * A limit that is passed ends the import with an ImportError.
 */
#include "importers/Plan.h"

#include "store/ShortText.h"
#include "store/SnippetTable.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::importers {

namespace {

// Counts code points, not bytes: decodeUtf8 moves `i` past one character each time, so "é" counts
// as 1 although it takes two bytes.
std::size_t characters(std::string_view s) {
    std::size_t n = 0, i = 0;
    while (i < s.size()) {
        decodeUtf8(s, i);
        ++n;
    }
    return n;
}

}  // namespace

// Runs before the item is appended, so with a limit of 200000 the call for item 200001 throws.
// Bytes are those the reader handed over, before any conversion.
void Plan::count(std::size_t bytes) {
    if (items_.size() >= limits_.items)
        throw ImportError("A origem tem mais de " + std::to_string(limits_.items) +
                          " categorias e snippets, o limite de uma importação.");
    bytes_ += bytes;
    if (bytes_ > limits_.totalBytes)
        throw ImportError("O texto da origem passa de " + std::to_string(limits_.totalBytes >> 20) +
                          " MB, o limite de uma importação.");
}

std::string Plan::fixName(const std::string& given, const std::string& where, bool snippet, std::string* notes) {
    // A reader's library may hand on bytes that are not UTF-8 (an escape in
    // YAML, a file name): decoded as Windows-1252, as the window would show them.
    const std::string name = storedTextToUtf8(given);
    std::string fixed;
    fixed.reserve(name.size());
    bool controls = false;
    // The input box holds one line: control characters become spaces.
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const long c = decodeUtf8(name, i);
        if ((c >= 0 && c < 0x20) || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            fixed += ' ';
            controls = true;
        } else {
            // Copies the character's own bytes from `name` instead of encoding it again.
            fixed.append(name, at, i - at);
        }
    }
    std::string why;
    if (controls) why = "o nome tinha caracteres de controle, trocados por espaços";
    if (characters(fixed) > std::size_t(SnippetTable::kShortTextWidth)) {
        fixed = cutToCharacters(fixed, SnippetTable::kShortTextWidth);
        why += std::string(why.empty() ? "" : "; ") + "o nome passava de 255 caracteres e foi cortado";
    }
    // Comes after the cleaning and cutting, so it judges the final name. The placeholder's reason
    // replaces any earlier one.
    if (fixed.empty()) {
        fixed = kNoName;
        why = std::string("sem nome; importado como ") + inQuotes(kNoName);
    } else if (snippet && isCategoryMarker(fixed)) {
        fixed = kNoName;
        // Only snippets are held to this; a category may be named "-".
        why = std::string("o nome \"-\" marca as categorias na tabela; importado como ") + inQuotes(kNoName);
    } else if (!why.empty() && notes) {
        // Reached when the name was altered but not replaced. `notes` is null for categories,
        // which then only get the report entry.
        why += "; o nome completo está nas notas";
        *notes = "Nome original: " + name + (notes->empty() ? "" : "\n\n" + *notes);
    }
    if (!why.empty()) note(where, why);
    return fixed;
}

int Plan::category(int parent, const std::string& name, const std::string& where) {
    count(name.size());
    PlanItem item;
    item.category = true;
    item.parent = parent;
    item.name = fixName(name, where, false, nullptr);  // no notes: a changed name is reported only
    items_.push_back(std::move(item));
    ++categories_;
    // The size after the push is the index plus 1: the first item gives 1, which leaves 0 free for
    // kTop.
    return int(items_.size());
}

void Plan::snippet(int parent, const std::string& name, const std::string& code, const std::string& notes,
                   const std::string& where) {
    count(name.size() + code.size() + notes.size());
    PlanItem item;
    item.parent = parent;
    // Must be set before fixName, which may put the original name at its head. The CR LF
    // conversion comes after, so it also covers the line breaks fixName adds.
    item.notes = storedTextToUtf8(notes);
    item.name = fixName(name, where, true, &item.notes);
    // The window stores typed text with CR LF line ends.
    item.code = toCrLf(storedTextToUtf8(code));
    item.notes = toCrLf(std::move(item.notes));
    items_.push_back(std::move(item));
    ++snippets_;
}

void Plan::note(const std::string& where, const std::string& why) {
    // The report has its own bound, apart from the one on items, and the notes made by fixName
    // count towards it.
    if (notes_.size() >= limits_.items)
        throw ImportError("A origem tem mais de " + std::to_string(limits_.items) +
                          " itens que não podem ser importados.");
    notes_.push_back({where, why});
}

}  // namespace korvana::importers
