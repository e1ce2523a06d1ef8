#include "reading/Snapshot.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include "reading/ReadError.h"
#include "store/LibraryReader.h"
#include "text/Terminal.h"
#include "text/Text.h"
#include "tree/Placement.h"

namespace korvana::reading {

struct Snapshot::Impl {
    std::optional<store::LibraryReader> reader;
    const store::LibraryConnection& db() const { return reader->connection(); }
    bool treeBuilt = false;
    bool released = false;
    Tree tree;
    std::string rebuildError;
    std::optional<std::vector<std::string>> integrity;
    // "snippets" is the file's table, or the window's copy of it (see
    // below); either way its row key is the window's record order.
    static std::string order() { return " ORDER BY rowid"; }
};

Snapshot::Snapshot(const std::string& path, Damage damage) : path_(path), d_(std::make_unique<Impl>()) {
    namespace fs = std::filesystem;
    const std::string what = "a biblioteca " + inQuotes(path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw ReadError("A biblioteca " + inQuotes(path) + " não existe.");
    if (fs::is_directory(status)) throw ReadError(inQuotes(path) + " é uma pasta, não uma biblioteca.");
    // One read transaction for the whole command: the first read takes the
    // snapshot that every later read sees.
    d_->reader.emplace(path, what, raiseReadError);
    // Before anything that may stop at a damaged page.
    if (damage == Damage::ReadAround) d_->integrity = integrityProblems();
    d_->reader->requireLibraryLayout();
    // The window's rules: a view, or a table whose row key hides behind a
    // column of the same name, is read through a bounded temporary copy, so
    // record numbers are the window's and a view that never ends is an
    // error, not a hang.
    d_->reader->readAsTheWindowDoes();
    if (damage == Damage::ReadAround) {
        readAroundDamage();
        return;
    }
    store::Query st(d_->db(), "SELECT ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets" + d_->order());
    while (st.step()) records_.push_back(ShortRecord{st.field(0, 0), st.field(1, 1), st.field(2, 2), st.field(3, 3)});
}

Snapshot::~Snapshot() { release(); }

void Snapshot::release() {
    if (d_->released) return;
    d_->released = true;
    if (d_->reader) d_->reader->release();
}

void Snapshot::requireOpen() const {
    if (d_->released) throw ReadError("A leitura de " + inQuotes(path_) + " já terminou.");
}

Tree& Snapshot::tree() {
    if (!d_->treeBuilt) {
        d_->treeBuilt = true;
        std::vector<ShortRecord> records = records_;  // the passes move the names away
        std::int32_t proximoId = 0, totalSnippets = 0;
        bool treeCheckFailed = false;
        d_->tree.beginBulk();
        try {
            if (!records.empty()) placeRecords(d_->tree, records, proximoId, totalSnippets, treeCheckFailed);
        } catch (const StoreError& e) {
            d_->rebuildError = e.what();
        }
        d_->tree.endBulk();
    }
    return d_->tree;
}

const std::string& Snapshot::rebuildError() {
    tree();
    return d_->rebuildError;
}

std::vector<std::string> Snapshot::integrityProblems() {
    if (d_->integrity) return *d_->integrity;
    requireOpen();
    store::Query st(d_->db(), "PRAGMA integrity_check");
    std::vector<std::string> problems;
    // SQLite gives one row per tree checked, its findings a line each; on
    // some damage it stops with an error, which is then the last finding.
    for (int rc; (rc = sqlite3_step(st.get())) != SQLITE_DONE;) {
        if ((rc & 0xff) == SQLITE_CORRUPT) {
            problems.push_back(sqlite3_errmsg(d_->reader->get()));
            break;
        }
        if (rc != SQLITE_ROW) d_->db().fail("Erro ao ler " + d_->db().what() + ".");
        const std::string text = st.text(0);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line != "ok" && line.rfind("*** in database ", 0) != 0)
                problems.push_back(std::move(line));
        }
    }
    return problems;
}

// In row key order, as the window reads; at a page SQLite reports damaged,
// on from the first row key after it that can be reached. Each probe is one
// seek, which lands on the page holding that key: doubling steps past the
// damage, then halving back to its end, about 130 seeks a damaged place.
void Snapshot::readAroundDamage() {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
    constexpr int kMostPlaces = 1000;  // bounded on any file
    auto damaged = [](int rc) { return (rc & 0xff) == SQLITE_CORRUPT; };
    store::Query read(d_->db(),
                      "SELECT rowid, ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets WHERE rowid >= ?1" + d_->order());
    // The same columns: a row whose fields lie on a damaged page is not reached.
    store::Query probe(d_->db(), "SELECT rowid, ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets WHERE rowid >= ?1" +
                                     d_->order() + " LIMIT 1");
    // Whether a read from `key` gets past its first seek and row; `first` is
    // then the key of that row, none when no row follows.
    std::optional<std::int64_t> first;
    auto reachable = [&](std::int64_t key) {
        probe.reset();
        probe.bindInt(1, key);
        const int rc = sqlite3_step(probe.get());
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            first = rc == SQLITE_ROW ? std::optional<std::int64_t>(probe.integer(0)) : std::nullopt;
            return true;
        }
        if (!damaged(rc)) d_->db().fail("Erro ao ler " + d_->db().what() + ".");
        return false;
    };
    std::int64_t from = kLowest;
    std::optional<std::int64_t> last;
    for (int places = 0;;) {
        read.reset();
        read.bindInt(1, from);
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            const std::int64_t key = read.integer(0);
            if (last && key <= *last) continue;  // a damaged page out of order
            last = key;
            records_.push_back(ShortRecord{read.field(1, 0), read.field(2, 1), read.field(3, 2), read.field(4, 3)});
        }
        if (rc == SQLITE_DONE) return;
        if (!damaged(rc)) d_->db().fail("Erro ao ler " + d_->db().what() + ".");
        const std::string error = sqlite3_errmsg(d_->reader->get());
        const std::string where = last ? "depois da chave " + std::to_string(*last) + " (" +
                                             std::to_string(records_.size()) + " registros lidos até ali)"
                                       : "no começo da tabela";
        if ((last && *last == kHighest) || ++places > kMostPlaces) {
            unreadable_.push_back("a leitura parou " + where + ": " + error);
            return;
        }
        // The smallest key after the last one read whose read gets going:
        // `bad` cannot be reached, `good` can.
        const std::int64_t lo = last ? *last + 1 : kLowest;
        std::int64_t bad = lo, step = 1;
        std::optional<std::int64_t> good, goodFirst;
        if (reachable(lo)) {
            good = lo;
            goodFirst = first;
        } else {
            for (;;) {
                const std::int64_t next = bad > kHighest - step ? kHighest : bad + step;
                if (reachable(next)) {
                    good = next;
                    goodFirst = first;
                    break;
                }
                bad = next;
                if (next == kHighest) break;
                step = step > kHighest / 2 ? kHighest : step * 2;
            }
            while (good && *good - bad > 1) {
                const std::int64_t mid = bad + (*good - bad) / 2;
                if (reachable(mid)) {
                    good = mid;
                    goodFirst = first;
                } else {
                    bad = mid;
                }
            }
        }
        if (!goodFirst) {
            unreadable_.push_back("a leitura parou " + where + ": " + error + "; nenhum registro depois dele se lê");
            return;
        }
        from = *good;
        unreadable_.push_back("registros ilegíveis " + where + ": " + error + "; a leitura continua na chave " +
                              std::to_string(*goodFirst));
    }
}

std::string Snapshot::longField(int recordNumber, bool notes) {
    requireOpen();
    if (recordNumber < 1 || recordNumber > recordCount()) return {};
    store::Query st(d_->db(), std::string("SELECT ") + (notes ? "NOTAS" : "CODIGO") + " FROM snippets" + d_->order() +
                                  " LIMIT 1 OFFSET ?1");
    st.bindInt(1, recordNumber - 1);
    if (!st.step() || st.type(0) == SQLITE_NULL) return {};
    return st.text(0);
}

void Snapshot::forEachCode(const std::function<void(int, std::string_view)>& visit) {
    requireOpen();
    store::Query st(d_->db(), "SELECT CODIGO FROM snippets" + d_->order());
    int n = 0;
    while (st.step()) visit(++n, st.type(0) == SQLITE_NULL ? std::string_view() : st.bytes(0));
}

std::vector<TrashEntry> Snapshot::trashEntries() {
    requireOpen();
    if (!store::historyIsOurs(d_->reader->get(), path_)) return {};
    return store::readTrashEntries(d_->reader->get());
}

std::vector<VersionEntry> Snapshot::versions(int recordNumber) {
    requireOpen();
    if (recordNumber < 1 || recordNumber > recordCount()) return {};
    if (!store::historyIsOurs(d_->reader->get(), path_)) return {};
    store::Query st(d_->db(), "SELECT rowid FROM snippets" + d_->order() + " LIMIT 1 OFFSET ?1");
    st.bindInt(1, recordNumber - 1);
    if (!st.step()) return {};
    return store::readVersions(d_->reader->get(), st.integer(0));
}

bool Snapshot::version(std::int64_t number, VersionEntry& out) {
    requireOpen();
    if (!store::historyIsOurs(d_->reader->get(), path_)) return false;
    store::Query st(d_->db(), "SELECT row_key FROM korvana_versions WHERE version = ?1");
    st.bindInt(1, number);
    if (!st.step()) return false;
    for (VersionEntry& v : store::readVersions(d_->reader->get(), st.integer(0)))
        if (v.version == number) {
            out = std::move(v);
            return true;
        }
    return false;
}

std::string escapeName(std::string_view name) { return escapeControls(name, Escape::PathName); }

std::string shownPathOf(const Node* node) { return pathOf(node, escapeName); }

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> names(1);
    auto bad = [&] { throw ReadError("Caminho com um escape inválido: " + std::string(path)); };
    auto hex = [&](std::size_t at, int digits) {
        if (at + digits > path.size()) bad();
        unsigned value = 0;
        for (int k = 0; k < digits; ++k) {
            const char h = path[at + k];
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= unsigned(h - 'A' + 10);
            else
                bad();
        }
        return value;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/') {
            names.emplace_back();
            continue;
        }
        if (c != '\\') {
            names.back() += c;
            continue;
        }
        if (++i >= path.size()) bad();
        switch (path[i]) {
            case '\\': names.back() += '\\'; break;
            case '/': names.back() += '/'; break;
            case 't': names.back() += '\t'; break;
            case 'n': names.back() += '\n'; break;
            case 'r': names.back() += '\r'; break;
            case 'x':
                names.back() += char(hex(i + 1, 2));
                i += 2;
                break;
            case 'u':
                appendUtf8(names.back(), char32_t(hex(i + 1, 4)));
                i += 4;
                break;
            default: bad();
        }
    }
    return names;
}

}  // namespace korvana::reading
