// Times korvana-db import of 10,000 VS Code snippets and of a 10,000-node
// CherryTree file (.ctb), each against SQLite itself inserting the same rows
// into the same empty library in one transaction. Prints the medians and
// the ratio (target: within 3x).
//
//   import_bench [--work DIR] [--runs N] [--count N]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/Backup.h"
#include "importers/Import.h"
#include "store/SnippetTable.h"

namespace fs = std::filesystem;
using namespace korvana;

namespace {

// Takes a copy, so the caller's order survives the sort. An even count gives the upper middle
// value: of 1, 2, 3, 4 it returns v[2], which is 3. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Ends the whole process on an error, so callers need no check of their own.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::exit(1);
    }
}

// Some lines of code of about the size people keep.
std::string codeOf(int i) {
    // For i = 7 the lines run from "value_7 = compute(0);" to "value_7 = compute(11);". Each ends
    // in a newline, which the line splitting in vscodeFile relies on.
    std::string s;
    for (int l = 0; l < 12; ++l)
        s.append("    value_").append(std::to_string(i)).append(" = compute(").append(std::to_string(l)).append(");\n");
    return s;
}

// The text is JSON with a comment and with trailing commas after the last body line and the last
// snippet, so the reader under test must accept both.
std::string vscodeFile(int count) {
    std::string s = "// generated\n{\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        s.append("  \"snippet ").append(n).append("\": {\"prefix\": [\"s").append(n).append("\"], \"body\": [");
        const std::string code = codeOf(i);
        std::size_t from = 0;
        while (from < code.size()) {
            // Always finds a newline, since codeOf ends its last line with one. The code has no
            // quotes or backslashes, so the lines go into the JSON strings unescaped.
            const std::size_t nl = code.find('\n', from);
            s.append("\"").append(code, from, nl - from).append("\",");
            from = nl + 1;
        }
        s += "], \"description\": \"generated snippet\",},\n";
    }
    return s + "}\n";
}

void cherryTreeFile(const std::string& path, int count) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The closing BEGIN opens one transaction for the inserts below, so SQLite does not commit
    // each row by itself. The COMMIT after the loop ends it.
    exec(db, "CREATE TABLE node (node_id INTEGER UNIQUE, name TEXT, txt TEXT, syntax TEXT, tags TEXT, is_ro INTEGER, "
             "is_richtxt INTEGER, has_codebox INTEGER, has_table INTEGER, has_image INTEGER, level INTEGER, "
             "ts_creation INTEGER, ts_lastsave INTEGER);"
             "CREATE TABLE children (node_id INTEGER UNIQUE, father_id INTEGER, sequence INTEGER, master_id INTEGER);"
             "BEGIN");
    sqlite3_stmt* node = nullptr;
    sqlite3_stmt* child = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO node VALUES (?, ?, ?, 'python3', '', 0, 0, 0, 0, 0, 0, 0, 0)", -1, &node,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO children VALUES (?, ?, ?, 0)", -1, &child, nullptr);
    // Ten nodes under each parent: a tree of about four levels.
    for (int i = 1; i <= count; ++i) {
        const std::string name = std::string("node ").append(std::to_string(i)), code = codeOf(i);
        sqlite3_bind_int(node, 1, i);
        sqlite3_bind_text(node, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(node, 3, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(node);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(node);
        sqlite3_bind_int(child, 1, i);
        // Nodes 1 to 10 are at the top, under 0. Integer division puts 11 to 20 under 1, 21 to 30
        // under 2 and 101 to 110 under 10, so a father is always inserted before its children.
        sqlite3_bind_int(child, 2, i <= 10 ? 0 : (i - 1) / 10);
        sqlite3_bind_int(child, 3, i);
        sqlite3_step(child);
        sqlite3_reset(child);
    }
    // Statements are finalized before the close, because sqlite3_close refuses a connection that
    // still has some open.
    sqlite3_finalize(node);
    sqlite3_finalize(child);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The rows the import writes, inserted by SQLite alone in one transaction.
void insertRows(const std::string& library, const importers::Plan& plan) {
    sqlite3* db = nullptr;
    sqlite3_open(library.c_str(), &db);
    // Takes the write lock at once instead of at the first insert.
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) VALUES (?,?,?,?,?,?)",
                       -1, &st, nullptr);
    // ids[k] is the library ID given to plan item k + 1, because the plan numbers its items from 1
    // and uses 0 for no parent.
    std::vector<int> ids;
    // ID 1 goes to the "import" category written first.
    int next = 2;
    auto row = [&](int id, int parent, const std::string& cat, const std::string& desc, const std::string* code,
                   const std::string* notes) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_int(st, 2, parent);
        // SQLITE_STATIC makes SQLite use the caller's bytes without a copy. They must stay alive
        // until the step below, which they do, as each row is bound and stepped within one call.
        sqlite3_bind_text(st, 3, cat.data(), int(cat.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, desc.data(), int(desc.size()), SQLITE_STATIC);
        // A null pointer stores NULL, as for categories; an empty string stores empty text.
        code ? sqlite3_bind_text(st, 5, code->data(), int(code->size()), SQLITE_STATIC) : sqlite3_bind_null(st, 5);
        notes ? sqlite3_bind_text(st, 6, notes->data(), int(notes->size()), SQLITE_STATIC) : sqlite3_bind_null(st, 6);
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    row(1, 0, "import", "-", nullptr, nullptr);
    for (const importers::PlanItem& item : plan.items()) {
        // An item with parent 3 reads ids[2]. This needs a category to come before its children in
        // the plan.
        const int parent = item.parent == 0 ? 1 : ids[std::size_t(item.parent) - 1];
        if (item.category) {
            ids.push_back(next);
            row(next++, parent, item.name, "-", nullptr, nullptr);
        } else {
            // A snippet gets no ID of its own, but the 0 keeps later positions in ids in step with
            // the plan.
            ids.push_back(0);
            // The snippet's ID column holds its category's ID and its PARENTID is 0.
            row(parent, 0, "", item.name, &item.code, &item.notes);
        }
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work = fs::temp_directory_path() / "korvana-import-bench";
    int runs = 7, count = 10000;
    // Arguments are read in pairs of name and value; an unknown name is passed over together with
    // its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--work")) work = argv[i + 1];
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--count")) count = std::atoi(argv[i + 1]);
    }
    // Deletes the whole work directory, here and again at the end, so --work must not name a
    // folder with anything worth keeping.
    fs::remove_all(work);
    fs::create_directories(work);
    // Code that follows the XDG convention now keeps its data under the work directory, away from
    // the user's own.
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    const std::string vscode = (work / "snippets.code-snippets").string(), ctb = (work / "notas.ctb").string();
    {
        std::FILE* f = std::fopen(vscode.c_str(), "wb");
        const std::string s = vscodeFile(count);
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
    }
    cherryTreeFile(ctb, count);
    const std::string date = backup::dateText(backup::today());
    std::printf("%-34s %10s %10s %7s %s\n", "import of", "import ms", "sqlite ms", "ratio", "target");
    for (const auto& [label, source] : {std::pair<const char*, std::string>{"10,000 VS Code snippets", vscode},
                                        std::pair<const char*, std::string>{"10,000-node CherryTree .ctb", ctb}}) {
        std::vector<double> ours, theirs, readOnly;
        for (int r = 0; r < runs; ++r) {
            // The path length tells the two sources apart: "snippets.code-snippets" is 13
            // characters longer than "notas.ctb". With the run number added, each run gets fresh
            // file names.
            const std::string tag = std::to_string(source.size()).append("-").append(std::to_string(r));
            const std::string a = (work / std::string("a").append(tag).append(".db")).string();
            const std::string b = (work / std::string("b").append(tag).append(".db")).string();
            // Both empty libraries are made outside the timed parts, so neither side pays for
            // that.
            SnippetTable::createEmpty(a);
            SnippetTable::createEmpty(b);
            // Outlives the timed lambda because insertRows needs the same plan afterwards.
            importers::Prepared kept;
            ours.push_back(timeMs([&] {
                importers::Prepared p = importers::prepare(source, std::nullopt);
                importers::write(p, a, date);
                kept = std::move(p);
            }));
            // Prepares the source again and drops the result, to show how much of the import is
            // reading.
            readOnly.push_back(timeMs([&] { importers::prepare(source, std::nullopt); }));
            theirs.push_back(timeMs([&] { insertRows(b, kept.plan); }));
        }
        const double o = median(ours), t = median(theirs);
        // A ratio of exactly 3 passes: 300 ms against 100 ms prints 3.00x and "pass". The verdict
        // is only printed; the exit code stays 0.
        std::printf("%-34s %10.1f %10.1f %6.2fx %s (reading the source alone: %.1f ms)\n", label, o, t, o / t,
                    o <= 3 * t ? "within 3x: pass" : "within 3x: FAIL", median(readOnly));
    }
    fs::remove_all(work);
    return 0;
}
