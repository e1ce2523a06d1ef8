#include "picking/PickLibrary.h"

#include <sqlite3.h>

#include <functional>

#include "picking/PickTree.h"
#include "safety/Commands.h"
#include "safety/SafetyError.h"
#include "safety/Snapshot.h"
#include "store/LibraryReader.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::picking {

namespace {

std::uint64_t fingerprintOf(const Value& id, const Value& name) {
    std::string bytes;
    auto put = [&bytes](const Value& v) {
        bytes += char('0' + v.index());
        if (const auto* i = std::get_if<std::int64_t>(&v)) bytes += std::to_string(*i);
        if (const auto* s = std::get_if<std::string>(&v)) bytes += *s;
        bytes += '\0';
    };
    put(id);
    put(name);
    return std::hash<std::string>{}(bytes);
}

[[noreturn]] void raisePickError(const std::string& message) { throw PickError(message); }

}  // namespace

std::string PickLibrary::defaultPath() {
    try {
        return safety::defaultLibrary();
    } catch (const safety::SafetyError& e) {
        throw PickError(e.what());
    }
}

void PickLibrary::load(const std::string& path) {
    path_ = path;
    try {
        safety::Snapshot snapshot(path);
        std::vector<Node*> nodes;
        addTreeSnippets(snapshot.tree(), index_, nodes);
        shown_.reserve(nodes.size());
        const std::vector<ShortRecord>& records = snapshot.records();
        for (const Node* n : nodes) {
            const int r = n->data.Registro;
            const bool known = r >= 1 && r <= int(records.size());
            shown_.push_back(Shown{r, known ? fingerprintOf(records[r - 1].id, records[r - 1].descricao) : 0});
        }
        snapshot.release();
    } catch (const safety::SafetyError& e) {
        throw PickError(e.what());
    } catch (const StoreError& e) {
        throw PickError(e.what());
    }
}

std::string PickLibrary::text(std::uint32_t entry, bool notes) const {
    const Shown& s = shown_.at(entry);
    const std::string what = "a biblioteca " + inQuotes(path_);
    store::LibraryReader reader(path_, what, raisePickError);
    reader.requireLibraryLayout();
    reader.readAsTheWindowDoes();
    store::Query st(reader.connection(), std::string("SELECT ID, DESCRICAO, ") + (notes ? "NOTAS" : "CODIGO") +
                                             " FROM snippets ORDER BY rowid LIMIT 1 OFFSET ?1");
    st.bindInt(1, s.record - 1);
    if (!st.step() || fingerprintOf(st.field(0, 0), st.field(1, 3)) != s.fingerprint)
        throw PickError("O snippet mudou na biblioteca " + inQuotes(path_) +
                        " depois que a lista foi lida; abra a caixa de novo.");
    std::string text = st.type(2) == SQLITE_NULL ? std::string() : st.text(2);
    reader.release();
    return text;
}

std::string withLfLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

}  // namespace korvana::picking
