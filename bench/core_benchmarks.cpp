// Benchmarks of the program's hot paths on large libraries. Each path is
// paired with a reference: what SQLite itself takes for the same work on the
// same file in the same run ("<name>" and "<name>_ref", same size argument).
//
//   korvana_bench [benchmark flags] [--data=DIR] [--sizes=1000,10000,100000]
//
// Libraries missing from DIR are generated first (deterministic).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LibraryGenerator.h"
#include "form/Form.h"
#include "support/FakePlatform.h"

namespace korvana::bench {
namespace {

namespace fs = std::filesystem;
using korvana::testing::FakePlatform;

// main() sets this before the benchmarks run. library() remembers full paths, so a later change
// would not reach sizes already looked up.
std::string gDataDir = "bench-data";

std::string libraryPath(int records) { return gDataDir + "/library-" + std::to_string(records) + ".db"; }

// The pristine library of that size, generated once.
const std::string& library(int records) {
    // Map entries do not move when others are added, so the returned reference stays valid.
    static std::map<int, std::string> ready;
    auto it = ready.find(records);
    if (it != ready.end()) return it->second;
    const std::string path = libraryPath(records);
    // An existing file is used without looking inside, as generateLibrary gives the name to
    // complete files alone. After a change to the generator the old files must be deleted, or the
    // runs keep using them.
    if (!fs::exists(path)) {
        fs::create_directories(gDataDir);
        LibraryOptions options;
        options.records = records;
        generateLibrary(path, options);
    }
    return ready.emplace(records, path).first->second;
}

// Flushes a file (or directory) to the disk.
void syncPath(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // The result is kept so that the descriptor is closed before a failure is thrown.
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw std::runtime_error("cannot sync " + path);
}

// A fresh copy of the library that a benchmark may change. The copy and its
// directory entry are on the disk before it is returned, so the first timed
// commit does not pay for writing the copy; the page cache is left alone.
std::string workCopy(int records, const char* tag) {
    std::string path = gDataDir + "/work-" + tag + "-" + std::to_string(records) + ".db";
    std::error_code ec;
    fs::remove(path + "-journal", ec);
    fs::copy_file(library(records), path, fs::copy_options::overwrite_existing);
    syncPath(path, false);
    syncPath(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string(), true);
    return path;
}

// The program's form over a table file, driven through the scripted window.
struct Session {
    // Declared before form, so it is built first and destroyed last; the form is constructed on
    // it.
    FakePlatform ui;
    std::unique_ptr<TForm1> form;

    // With build false the table gets its path but is not opened and no tree is built, so that
    // BM_rebuild can time those two steps.
    explicit Session(const std::string& path, bool build = true) {
        form = std::make_unique<TForm1>(ui, std::string());
        ui.form = form.get();
        form->Table1.setPath(path);
        if (build) {
            form->Table1.open();
            form->MontaArvore();
            check();
        }
    }
    TForm1& f() { return *form; }
    // Messages and errors gather in ui without stopping the run. Throwing here makes the first of
    // them a failed benchmark instead of a time for work that went wrong.
    void check() const {
        if (!ui.messages.empty()) throw std::runtime_error("message shown: " + ui.messages.front());
        if (!ui.errors.empty()) throw std::runtime_error("error shown: " + ui.errors.front());
    }
    void editMode() { ui.setChecked(CheckBox::EditMode, true); }

    // The generator puts the big category at the top level, so the root's children are enough.
    // Libraries under 75 records have none, and guarded() reports the exception.
    Node* bigCategory() {
        for (auto& n : form->Lista.root()->children)
            if (n->data.EhCategoria && n->text == kBigCategoryName) return n.get();
        throw std::runtime_error("no big category");
    }
    // A snippet node whose record lies near the given fraction of the file.
    Node* snippetNear(double fraction) {
        // For 0.5 of 1000 records, record 500 is wanted. All nodes are scanned for the nearest
        // snippet, the first one met wins a tie, and the result is null when there is no snippet.
        const int want = int(form->Table1.recordCount() * fraction);
        Node* best = nullptr;
        form->Lista.forEach([&](Node* n) {
            if (n->data.EhCategoria) return;
            if (!best || std::abs(n->data.Registro - want) < std::abs(best->data.Registro - want)) best = n;
        });
        return best;
    }
};

// A bare SQLite connection with the program's durability settings.
class Db {
public:
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail();
        exec("PRAGMA journal_mode = DELETE");
        exec("PRAGMA synchronous = EXTRA");
    }
    ~Db() {
        // The Db owns the statements that prepare() hands out: callers must not finalize them or
        // use them after it is gone.
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close_v2(db_);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail();
        statements_.push_back(st);
        return st;
    }
    // For statements that finish in one step. The reset comes before the check, so the statement
    // can run again; its bindings stay until replaced.
    void run(sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail();
    }
    [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

constexpr std::int64_t kRecordsArg = 0;

// Runs a benchmark body, turning a failure into a reported error.
template <class Body>
void guarded(benchmark::State& state, Body body) {
    // A throw inside the timed loop leaves it early; SkipWithError marks this benchmark as failed
    // and the others still run.
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

int records(const benchmark::State& state) { return int(state.range(kRecordsArg)); }

// ---- Open and rebuild ------------------------------------------------------

void BM_rebuild(benchmark::State& state) {
    guarded(state, [&] {
        const std::string& path = library(records(state));
        std::unique_ptr<Session> s;
        for (auto _ : state) {
            state.PauseTiming();
            s.reset();  // tearing the previous tree down is not part of a start
            // Assigning without the reset above would build the new session while the old one
            // still existed.
            s = std::make_unique<Session>(path, false);
            state.ResumeTiming();
            s->f().Table1.open();
            s->f().MontaArvore();
        }
        // Timing has stopped with the loop.
        s->check();
        state.SetLabel(std::to_string(s->f().Lista.count()) + " nodes");
    });
}

// SQLite opening the file and reading the four short fields of every record in append order.
void BM_rebuild_ref(benchmark::State& state) {
    guarded(state, [&] {
        const std::string& path = library(records(state));
        std::int64_t sum = 0;
        for (auto _ : state) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets ORDER BY rid", -1, &st,
                                   nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
            while (sqlite3_step(st) == SQLITE_ROW) {
                sum += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1);
                const unsigned char* c = sqlite3_column_text(st, 2);
                const unsigned char* d = sqlite3_column_text(st, 3);
                sum += sqlite3_column_bytes(st, 2) + sqlite3_column_bytes(st, 3) + (c ? c[0] : 0) + (d ? d[0] : 0);
            }
            sqlite3_finalize(st);
            sqlite3_close_v2(db);
        }
        benchmark::DoNotOptimize(sum);
    });
}

// ---- Search that matches nothing ---------------------------------------------

void BM_search(benchmark::State& state) {
    guarded(state, [&] {
        Session s(library(records(state)));
        const int beepsBefore = s.ui.beeps;
        for (auto _ : state) {
            s.ui.inputAnswers.push_back(kAbsentTerm);
            s.f().ProcurarClick(Sender::Procurar);
        }
        // Each search is expected to beep once and leave findNext false; any other outcome means
        // that the loop timed something else.
        if (s.ui.beeps - beepsBefore != int(state.iterations()) || s.ui.findNext)
            throw std::runtime_error("the search found something");
        s.check();
    });
}

// SQLite's own case-insensitive scan of the code: LIKE folds ASCII letters
// only, as the program's search folds only A-Z, and compares characters of
// valid UTF-8, which matches the program's byte containment. The term's own
// '%', '_' and '\' are escaped, so they match themselves.
std::string likeContains(const std::string& term) {
    // "50%" becomes "%50\%%": the outer signs match whatever surrounds the term, the escaped one a
    // percent sign.
    std::string pattern = "%";
    for (char c : term) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

void BM_search_ref(benchmark::State& state) {
    guarded(state, [&] {
        Db db(library(records(state)));
        sqlite3_stmt* st = db.prepare("SELECT count(*) FROM snippets WHERE CODIGO LIKE ?1 ESCAPE '\\'");
        const std::string pattern = likeContains(kAbsentTerm);
        // Summed over all iterations, it must stay 0, which also checks the generator's promise
        // about kAbsentTerm for the code column. Rows with NULL code do not match either.
        std::int64_t found = 0;
        for (auto _ : state) {
            sqlite3_bind_text(st, 1, pattern.data(), int(pattern.size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_ROW) db.fail();
            found += sqlite3_column_int64(st, 0);
            // The next bind needs this, as SQLite refuses to bind to a statement still in
            // progress.
            sqlite3_reset(st);
        }
        if (found != 0) throw std::runtime_error("the term occurs in the library");
    });
}

// ---- Showing a snippet ----------------------------------------------------------

void BM_show(benchmark::State& state) {
    guarded(state, [&] {
        Session s(library(records(state)));
        // Alternating keeps successive iterations from asking for the same record, unless the
        // library is so small that both fractions fall on one snippet.
        Node* nodes[2] = {s.snippetNear(0.5), s.snippetNear(0.75)};
        std::size_t i = 0;
        for (auto _ : state) s.f().Lista.select(nodes[i++ % 2]);  // runs ListaClick
        if (s.ui.memoEnabled[0] != true) throw std::runtime_error("no snippet shown");
        s.check();
    });
}

// SQLite reading the code and notes of the same two records by row id.
void BM_show_ref(benchmark::State& state) {
    guarded(state, [&] {
        Session s(library(records(state)));
        const int recs[2] = {s.snippetNear(0.5)->data.Registro, s.snippetNear(0.75)->data.Registro};
        s.form.reset();
        Db db(library(records(state)));
        sqlite3_stmt* st = db.prepare("SELECT CODIGO, NOTAS FROM snippets WHERE rid = ?1");
        std::size_t i = 0, bytes = 0;
        for (auto _ : state) {
            sqlite3_bind_int64(st, 1, recs[i++ % 2]);  // the generator's row ids are the record numbers
            if (sqlite3_step(st) == SQLITE_ROW) {
                std::string code(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                 sqlite3_column_bytes(st, 0));
                std::string notes(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                  sqlite3_column_bytes(st, 1));
                bytes += code.size() + notes.size();
            }
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(bytes);
    });
}

// ---- Adding a snippet to the big category -----------------------------------------

void BM_add(benchmark::State& state) {
    guarded(state, [&] {
        Session s(workCopy(records(state), "add"));
        s.editMode();
        Node* big = s.bigCategory();
        const int siblings = int(big->children.size());
        state.SetLabel(std::to_string(siblings) + " siblings");
        int k = 0;
        for (auto _ : state) {
            state.PauseTiming();
            s.f().Lista.select(big);
            s.ui.inputAnswers.push_back("Snippet novo " + std::to_string(k++));
            state.ResumeTiming();
            s.f().AddPastaClick(Sender::AddSnippet);
        }
        if (int(big->children.size()) != siblings + k) throw std::runtime_error("snippets not added");
        s.check();
    });
}

// SQLite appending one record on its own (a commit each), as the program's append does.
void BM_add_ref(benchmark::State& state) {
    guarded(state, [&] {
        Db db(workCopy(records(state), "add-ref"));
        sqlite3_stmt* st = db.prepare("INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) VALUES "
                                      "(?1, 0, '', ?2, NULL, NULL)");
        int k = 0;
        for (auto _ : state) {
            const std::string name = "Snippet novo " + std::to_string(k++);
            sqlite3_bind_int64(st, 1, 1);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            db.run(st);
        }
    });
}

// ---- Saving a snippet ------------------------------------------------------------

std::string editedCode(int k) {
    // For k = 1 or 2 each line has 37 bytes, so the loop stops after 17 lines at 629 bytes. The
    // two texts have the same length and differ in their numbers: 100 to 116 and 200 to 216.
    std::string code;
    for (int line = 0; code.size() < 600; ++line)
        code += "  Result := Result + IntToStr(" + std::to_string(k * 100 + line) + ");\r\n";
    return code;
}

void BM_save(benchmark::State& state) {
    guarded(state, [&] {
        Session s(workCopy(records(state), "save"));
        s.editMode();
        Node* big = s.bigCategory();
        // BM_save_ref picks the middle child by the same rule, so both write the same record.
        s.f().Lista.select(big->children[big->children.size() / 2].get());
        const std::string codes[2] = {editedCode(1), editedCode(2)};
        std::size_t i = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Two texts take turns, so what is typed differs from what the previous iteration
            // saved.
            s.ui.type(Memo::Codigo, codes[i++ % 2]);  // the user's typing marks the snippet changed
            state.ResumeTiming();
            s.f().AtualizaSnipClick(Sender::AtualizaSnip);
        }
        s.check();
    });
}

// The save keeps the text it replaces: SQLite copying the old text into a
// table of earlier versions and updating the record, in one transaction.
void BM_save_ref(benchmark::State& state) {
    guarded(state, [&] {
        Session s(library(records(state)));
        Node* big = s.bigCategory();
        const int rec = big->children[big->children.size() / 2]->data.Registro;
        s.form.reset();
        Db db(workCopy(records(state), "save-ref"));
        db.exec("CREATE TABLE ref_versions (version INTEGER PRIMARY KEY, row_key INTEGER, saved_at INTEGER, "
                "first, second)");
        sqlite3_stmt* keep = db.prepare("INSERT INTO ref_versions (row_key, saved_at, first, second) "
                                        "SELECT rid, 0, CODIGO, NOTAS FROM snippets WHERE rid = ?1");
        sqlite3_stmt* st = db.prepare("UPDATE snippets SET CODIGO = ?1, NOTAS = ?2 WHERE rid = ?3");
        const std::string codes[2] = {editedCode(1), editedCode(2)};
        std::size_t i = 0;
        for (auto _ : state) {
            const std::string& code = codes[i++ % 2];
            db.exec("BEGIN IMMEDIATE");
            sqlite3_bind_int64(keep, 1, rec);
            db.run(keep);
            sqlite3_bind_text(st, 1, code.data(), int(code.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, "", 0, SQLITE_STATIC);
            sqlite3_bind_int64(st, 3, rec);
            db.run(st);
            db.exec("COMMIT");
        }
    });
}

// ---- Renaming a node among the big category's siblings -------------------------------

// The two names send the node from one end of its sibling list to the other.
const char* const kRenames[2] = {"AAA primeiro da lista", "zzz ultimo da lista"};

void BM_rename(benchmark::State& state) {
    guarded(state, [&] {
        Session s(workCopy(records(state), "rename"));
        s.editMode();
        Node* big = s.bigCategory();
        // The same node is renamed each time and looked at after the loop, so a rename has to move
        // this object among its siblings, not replace it.
        Node* node = big->children[big->children.size() / 2].get();
        s.f().Lista.select(node);
        state.SetLabel(std::to_string(big->children.size()) + " siblings");
        std::size_t i = 0;
        for (auto _ : state)
            if (!s.f().ListaEdited(node, kRenames[i++ % 2])) throw std::runtime_error("rename refused");
        // An odd i means that the last name used was the first of the pair, so the node must be in
        // row 0. After 40 iterations i is even, the last name was the second and the node must be
        // last.
        if (node->row != (i % 2 == 1 ? 0 : int(big->children.size()) - 1))
            throw std::runtime_error("renamed node not re-ordered");
        s.check();
    });
}

void BM_rename_ref(benchmark::State& state) {
    guarded(state, [&] {
        Session s(library(records(state)));
        Node* big = s.bigCategory();
        const int rec = big->children[big->children.size() / 2]->data.Registro;
        s.form.reset();
        Db db(workCopy(records(state), "rename-ref"));
        // A rename keeps the name it replaces, as the save keeps the text.
        db.exec("CREATE TABLE ref_versions (version INTEGER PRIMARY KEY, row_key INTEGER, saved_at INTEGER, "
                "first, second)");
        sqlite3_stmt* keep = db.prepare("INSERT INTO ref_versions (row_key, saved_at, first, second) "
                                        "SELECT rid, 0, CATEGORIA, DESCRICAO FROM snippets WHERE rid = ?1");
        sqlite3_stmt* st = db.prepare("UPDATE snippets SET DESCRICAO = ?1 WHERE rid = ?2");
        std::size_t i = 0;
        for (auto _ : state) {
            db.exec("BEGIN IMMEDIATE");
            sqlite3_bind_int64(keep, 1, rec);
            db.run(keep);
            sqlite3_bind_text(st, 1, kRenames[i++ % 2], -1, SQLITE_STATIC);
            sqlite3_bind_int64(st, 2, rec);
            db.run(st);
            db.exec("COMMIT");
        }
    });
}

// ---- Removing the big category --------------------------------------------------

void BM_remove(benchmark::State& state) {
    guarded(state, [&] {
        std::unique_ptr<Session> s;
        int removedNodes = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // The old session must be gone before workCopy overwrites the file it was using.
            s.reset();
            s = std::make_unique<Session>(workCopy(records(state), "remove"));  // the file as generated
            s->editMode();
            Node* big = s->bigCategory();
            // Counting one level is enough: the generator files no subcategories under the big
            // category.
            removedNodes = 1 + int(big->children.size());
            const int before = s->f().Lista.count();
            s->f().Lista.select(big);
            s->ui.confirmAnswers.push_back(true);
            state.ResumeTiming();
            s->f().ApagarClick();
            state.PauseTiming();
            if (s->f().Lista.count() != before - removedNodes) throw std::runtime_error("category not removed");
            s->check();
            // The timer must be running when the iteration ends, since the next one starts by
            // pausing it.
            state.ResumeTiming();
        }
        state.SetLabel(std::to_string(removedNodes) + " records");
    });
}

// SQLite copying the same records into a trash table and deleting them, in
// one transaction.
void BM_remove_ref(benchmark::State& state) {
    guarded(state, [&] {
        int bigId = 0;
        {
            Session s(library(records(state)));
            bigId = s.bigCategory()->data.ID;
        }
        for (auto _ : state) {
            state.PauseTiming();
            auto db = std::make_unique<Db>(workCopy(records(state), "remove-ref"));
            db->exec("CREATE TABLE ref_trash_rows (entry INTEGER, row_key INTEGER, ID, PARENTID, CATEGORIA, "
                     "DESCRICAO, CODIGO, NOTAS)");
            sqlite3_stmt* ids = db->prepare("SELECT rid FROM snippets WHERE ID = ?1 ORDER BY rid");
            sqlite3_stmt* keep =
                db->prepare("INSERT INTO ref_trash_rows SELECT 1, rid, ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, "
                            "NOTAS FROM snippets WHERE rid = ?1");
            sqlite3_stmt* del = db->prepare("DELETE FROM snippets WHERE rid = ?1");
            sqlite3_bind_int64(ids, 1, bigId);
            std::vector<std::int64_t> rids;
            while (sqlite3_step(ids) == SQLITE_ROW) rids.push_back(sqlite3_column_int64(ids, 0));
            sqlite3_reset(ids);
            state.ResumeTiming();
            db->exec("BEGIN IMMEDIATE");
            for (std::int64_t rid : rids) {
                sqlite3_bind_int64(keep, 1, rid);
                db->run(keep);
                sqlite3_bind_int64(del, 1, rid);
                db->run(del);
            }
            db->exec("COMMIT");
            state.PauseTiming();
            db.reset();
            state.ResumeTiming();
        }
    });
}

void registerAll(const std::vector<int>& sizes) {
    struct Entry {
        const char* name;
        void (*fn)(benchmark::State&);
        int fixedIterations;  // 0: let the library choose
    };
    const Entry entries[] = {
        {"rebuild", BM_rebuild, 0}, {"rebuild_ref", BM_rebuild_ref, 0},
        {"search", BM_search, 0},   {"search_ref", BM_search_ref, 0},
        {"show", BM_show, 0},       {"show_ref", BM_show_ref, 0},
        {"add", BM_add, 40},        {"add_ref", BM_add_ref, 40},
        {"save", BM_save, 40},      {"save_ref", BM_save_ref, 40},
        {"rename", BM_rename, 40},  {"rename_ref", BM_rename_ref, 40},
        {"remove", BM_remove, 3},   {"remove_ref", BM_remove_ref, 3},
    };
    for (int size : sizes)
        for (const Entry& e : entries) {
            auto* b =
                benchmark::RegisterBenchmark(e.name, e.fn)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
            if (e.fixedIterations) b->Iterations(e.fixedIterations);
        }
}

}  // namespace
}  // namespace korvana::bench

int main(int argc, char** argv) {
    // The window always runs beside Qt's own threads, so the C library's
    // allocator is in its multi-threaded mode there; a thread started and
    // ended here puts every figure and reference of this run in that mode
    // too, whether or not the code measured starts threads of its own.
    std::thread([] {}).join();
    benchmark::Initialize(&argc, argv);
    std::vector<int> sizes = {1000, 10000, 100000};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--data=", 0) == 0) {
            korvana::bench::gDataDir = arg.substr(7);
        } else if (arg.rfind("--sizes=", 0) == 0) {
            sizes.clear();
            std::string list = arg.substr(8);
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                if (comma > at) sizes.push_back(std::stoi(list.substr(at, comma - at)));
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "korvana_bench: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    korvana::bench::registerAll(sizes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
