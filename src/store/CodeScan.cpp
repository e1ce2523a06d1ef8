#include <algorithm>
#include <string_view>

#include "store/SnippetTable.h"
#include "store/SnippetTableImpl.h"
#include "text/Text.h"

namespace korvana {

using table_detail::activeOrThrow;
using table_detail::Statement;

namespace {

const char* const kCodeHoldsTerm = "korvana_code_holds_term";

// Whether a CODIGO value holds the term the connection is searching for. It
// runs inside SQLite's scan, where the code already lies, as LIKE would, so
// no row goes back through the statement but those that match.
void codeHoldsTerm(sqlite3_context* context, int, sqlite3_value** argv) {
    const FoldedTermFinder* finder = *static_cast<const FoldedTermFinder* const*>(sqlite3_user_data(context));
    bool holds = false;
    if (finder && sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        if (p) holds = finder->inStored(std::string_view(p, std::size_t(sqlite3_value_bytes(argv[0]))));
    }
    sqlite3_result_int(context, holds);
}

}  // namespace

void SnippetTable::Impl::prepareCodeSearch() {
    // Only this connection's own statements may call it, never the file's
    // views or triggers.
    if (sqlite3_create_function_v2(db.get(), kCodeHoldsTerm, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &codeTerm,
                                   codeHoldsTerm, nullptr, nullptr, nullptr) != SQLITE_OK)
        store::throwSqlite(db.get());
    codeSearch = Statement(db.get(), std::string("SELECT rowid FROM snippets WHERE ") + kCodeHoldsTerm +
                                         "(CODIGO) ORDER BY rowid");
}

std::vector<char> SnippetTable::codeContains(const std::string& foldedTerm) const {
    Impl& d = activeOrThrow(d_);
    const std::size_t n = d.rids.size();
    std::vector<char> hits(n, 0);
    if (foldedTerm.empty()) return hits;
    const FoldedTermFinder finder(foldedTerm);
    // One scan of the table, the codes searched where SQLite holds them; the
    // rows that match come back in rowid order, merged with our list.
    struct Searching {
        Impl& d;
        Searching(Impl& table, const FoldedTermFinder& f) : d(table) { d.codeTerm = &f; }
        ~Searching() { d.codeTerm = nullptr; }
    } searching(d, finder);
    Statement& st = d.codeSearch;
    Statement::Reset guard(st);
    auto from = d.rids.begin();
    while (st.step()) {
        from = std::lower_bound(from, d.rids.end(), st.columnInt(0));
        if (from == d.rids.end()) break;
        if (*from == st.columnInt(0)) hits[std::size_t(from - d.rids.begin())] = 1;
    }
    return hits;
}

}  // namespace korvana
