// Times converting, exporting and importing a large library, and the peak
// memory of each, against the fastest way SQLite itself reads or writes the
// same rows on the same file; and korvana-db's backup, find and list against
// SQLite's backup API alone, the window's own search, and a scan of the
// short fields. Each run happens in a child process of its
// own, so its peak resident memory is its own.
//
//   interchange_bench --library LIB.db --work DIR [--runs N] [--only command,command]
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backup/Backup.h"
#include "interchange/JsonExchange.h"
#include "interchange/MarkdownExport.h"
#include "interchange/ParadoxConversion.h"
#include "interchange/ParadoxFixture.h"
#include "settings/IniFile.h"
#include "store/RecordStream.h"
#include "support/FakePlatform.h"
#include "tools/KorvanaDb.h"

namespace fs = std::filesystem;
using namespace korvana;

namespace {

struct Figure {
    double ms = 0;     // wall clock
    double cpuMs = 0;  // user + system time of the run
    double peakMb = 0;
};

// Runs prepare() here, then work() in a child; returns the child's time and peak memory.
Figure runOnce(const std::function<void()>& prepare, const std::function<void()>& work) {
    prepare();
    int pipeFd[2];
    if (pipe(pipeFd) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFd[0]);
        const auto start = std::chrono::steady_clock::now();
        int code = 0;
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "interchange_bench: %s\n", e.what());
            code = 1;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (write(pipeFd[1], &ms, sizeof ms) != sizeof ms) code = 1;
        _exit(code);
    }
    close(pipeFd[1]);
    double ms = -1;
    if (read(pipeFd[0], &ms, sizeof ms) != sizeof ms) ms = -1;
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "interchange_bench: a run failed\n");
        std::exit(1);
    }
    const double cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {ms, cpuMs, usage.ru_maxrss / 1024.0};
}

Figure middle(std::vector<Figure> all) {
    std::sort(all.begin(), all.end(), [](const Figure& a, const Figure& b) { return a.ms < b.ms; });
    Figure m = all[all.size() / 2];
    std::vector<double> cpu;
    for (const Figure& f : all) {
        m.peakMb = std::max(m.peakMb, f.peakMb);
        cpu.push_back(f.cpuMs);
    }
    std::sort(cpu.begin(), cpu.end());
    m.cpuMs = cpu[cpu.size() / 2];
    return m;
}

struct Pair {
    Figure figure, ref;
};

// A command and its reference, run by turns so both see the same machine;
// the medians of each (wall clock and CPU time each their own median).
Pair interleaved(int runs, const std::function<void()>& prepare, const std::function<void()>& work,
                 const std::function<void()>& refPrepare, const std::function<void()>& refWork) {
    std::vector<Figure> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(runOnce(prepare, work));
        b.push_back(runOnce(refPrepare, refWork));
    }
    return {middle(a), middle(b)};
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "interchange_bench: %s\n", err ? err : "sqlite error");
        std::exit(1);
    }
}

// SQLite's own read of every value of every record.
void sqliteScan(const std::string& library) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(library.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM snippets ORDER BY rowid", -1,
                       &st, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < 6; ++c) bytes += std::size_t(sqlite3_column_bytes(st, c));
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (bytes == 0) std::exit(1);
}

// SQLite's own copy of every record into a new file, in one transaction,
// flushed once, as the import and the conversion write theirs.
void sqliteCopy(const std::string& library, const std::string& target) {
    SnippetTable::createEmpty(target);
    sqlite3* db = nullptr;
    sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    exec(db, "PRAGMA journal_mode = OFF");
    exec(db, "PRAGMA synchronous = OFF");
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db, "ATTACH ?1 AS source", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, library.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
    exec(db, "BEGIN; INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
             "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM source.snippets ORDER BY rowid; COMMIT");
    sqlite3_close(db);
    FILE* f = std::fopen(target.c_str(), "rb");
    fsync(fileno(f));
    std::fclose(f);
}

// The library as an old Paradox table: long integers, alpha names, memos.
void writeParadoxCopy(const std::string& library, const std::string& db, const std::string& mb) {
    using namespace korvana::testing;
    ParadoxTableWriter w(db, mb, standardFields());
    auto cell = [](const StoredValue& v) -> PxCell {
        switch (v.kind) {
            case StoredValue::Kind::Integer: return (long long)v.integer;
            case StoredValue::Kind::Text: return v.bytes.empty() ? PxCell{} : PxCell(utf8ToCp1252(v.bytes));
            default: return PxCell{};
        }
    };
    RecordReader(library).forEach([&](int, const StoredRecord& r) {
        PxRow row;
        for (const StoredValue& v : r) row.push_back(cell(v));
        // Alpha fields hold at most their width.
        for (int f : {2, 3})
            if (auto* s = std::get_if<std::string>(&row[f]); s && s->size() > 59) s->resize(59);
        w.add(row);
    });
}

// SQLite's online backup API alone: the whole file in one step, then flushed.
void sqliteBackup(const std::string& library, const std::string& target) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    sqlite3_open_v2(library.c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(target.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    exec(dst, "PRAGMA journal_mode = OFF");
    exec(dst, "PRAGMA synchronous = OFF");
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE || sqlite3_backup_finish(b) != SQLITE_OK) std::exit(1);
    sqlite3_close(dst);
    sqlite3_close(src);
    FILE* f = std::fopen(target.c_str(), "rb");
    fsync(fileno(f));
    std::fclose(f);
}

// SQLite's scan of the four short fields, as the tree needs them.
void sqliteShortScan(const std::string& library) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(library.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, PARENTID, CATEGORIA, DESCRICAO FROM snippets ORDER BY rowid", -1, &st, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < 4; ++c) bytes += std::size_t(sqlite3_column_bytes(st, c));
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (bytes == 0) std::exit(1);
}

// The window's search from a cold start: the table opened, the tree built,
// then one search over the whole tree.
void windowSearch(const std::string& library, const std::string& term) {
    korvana::testing::FakePlatform ui;
    TForm1 form(ui, std::string());
    ui.form = &form;
    form.Table1.setPath(library);
    form.Table1.open();
    form.MontaArvore();
    ui.inputAnswers.push_back(term);
    form.ProcurarClick(Sender::Procurar);
}

// A korvana-db command with its output thrown away.
void korvanaDb(std::vector<std::string> args) {
    args.insert(args.begin(), "korvana-db");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int code = tools::runKorvanaDb(int(argv.size()), argv.data(), {sink, sink});
    std::fclose(sink);
    // find exits 1 when the term is nowhere, which is what the run asks of it.
    if (code != 0 && !(args[1] == "find" && code == 1)) std::exit(1);
}

// The folders and files of one Markdown export, read back into memory, so a
// bare loop can write the same bytes with nothing else to do.
struct MarkdownTree {
    std::vector<std::string> folders;                        // parents before children
    std::vector<std::pair<std::string, std::string>> files;  // path, bytes
};

MarkdownTree readMarkdownTree(const fs::path& root) {
    MarkdownTree t;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path dir = pending.back();
        pending.pop_back();
        std::vector<fs::directory_entry> entries{fs::directory_iterator(dir), fs::directory_iterator()};
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& e : entries) {
            const std::string relative = fs::relative(e.path(), root).string();
            if (e.is_directory()) {
                t.folders.push_back(relative);
                pending.push_back(e.path());
            } else {
                std::FILE* f = std::fopen(e.path().c_str(), "rb");
                std::string bytes(std::size_t(e.file_size()), '\0');
                if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
                std::fclose(f);
                t.files.emplace_back(relative, std::move(bytes));
            }
        }
    }
    return t;
}

std::string shownText(const StoredValue& v) {
    switch (v.kind) {
        case StoredValue::Kind::Null: return {};
        case StoredValue::Kind::Integer: return std::to_string(v.integer);
        case StoredValue::Kind::Text:
        case StoredValue::Kind::Blob: return v.bytes;
        default: return "?";
    }
}

// Puts the files in the order the export writes them, its records' order,
// found by the document each record makes; the kernel creates files in one
// folder after another faster than the same files spread over 2,000 folders.
// Returns how many files were placed (the others stay last, in name order).
std::size_t inRecordOrder(MarkdownTree& t, const std::string& library) {
    std::unordered_map<std::size_t, std::vector<int>> recordsOf;  // by the document's hash, last record first
    RecordReader(library).forEach([&](int n, const StoredRecord& r) {
        if (r[3].kind == StoredValue::Kind::Text && r[3].bytes == "-") return;
        const std::string doc = interchange::markdownDocument(shownText(r[3]), shownText(r[4]), shownText(r[5]));
        recordsOf[std::hash<std::string>{}(doc)].insert(recordsOf[std::hash<std::string>{}(doc)].begin(), n);
    });
    std::vector<std::pair<int, std::size_t>> order;  // record, file
    std::size_t matched = 0;
    for (std::size_t i = 0; i < t.files.size(); ++i) {
        auto it = recordsOf.find(std::hash<std::string>{}(t.files[i].second));
        int record = INT32_MAX;
        if (it != recordsOf.end() && !it->second.empty()) {
            record = it->second.back();
            it->second.pop_back();
            ++matched;
        }
        order.emplace_back(record, i);
    }
    std::stable_sort(order.begin(), order.end());
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [record, i] : order) files.push_back(std::move(t.files[i]));
    t.files = std::move(files);
    return matched;
}

// The bound of the Markdown export: the same folders and files, with the
// same bytes, made by a bare loop of mkdir, open, write and close.
// The tree as the bare loop reads it: paths and bytes in one shared memory
// file mapping, which the children of fork() do not count in their resident
// memory until they touch it, so no command's peak memory includes it.
struct PackedTree {
    struct File {
        std::uint64_t path, bytes, size;  // offsets into the mapping; the path ends with a NUL
    };
    std::vector<std::string> folders;
    const char* base = nullptr;
    std::size_t length = 0, files = 0;
    const File* index() const { return reinterpret_cast<const File*>(base); }
};

PackedTree pack(MarkdownTree&& t) {
    PackedTree p;
    p.folders = std::move(t.folders);
    p.files = t.files.size();
    std::size_t length = p.files * sizeof(PackedTree::File);
    for (const auto& [path, bytes] : t.files) length += path.size() + 1 + bytes.size();
    const int fd = ::memfd_create("markdown-tree", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, off_t(length)) != 0) std::exit(1);
    char* base = static_cast<char*>(::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    if (base == MAP_FAILED) std::exit(1);
    auto* index = reinterpret_cast<PackedTree::File*>(base);
    std::size_t at = p.files * sizeof(PackedTree::File);
    for (std::size_t i = 0; i < p.files; ++i) {
        auto& [path, bytes] = t.files[i];
        index[i].path = at;
        std::memcpy(base + at, path.c_str(), path.size() + 1);
        at += path.size() + 1;
        index[i].bytes = at;
        index[i].size = bytes.size();
        std::memcpy(base + at, bytes.data(), bytes.size());
        at += bytes.size();
        std::string().swap(path);
        std::string().swap(bytes);
    }
    t.files = {};
    p.base = base;
    p.length = length;
    return p;
}

// The bound of the Markdown export: the same folders and files, with the
// same bytes, made by a bare loop of mkdir, open, write and close.
void bareMarkdownWrite(const PackedTree& t, const fs::path& root) {
    if (::mkdir(root.c_str(), 0777) != 0) std::exit(1);
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& d : t.folders)
        if (::mkdirat(rootFd, d.c_str(), 0777) != 0) std::exit(1);
    for (std::size_t i = 0; i < t.files; ++i) {
        const PackedTree::File& f = t.index()[i];
        const int fd = ::openat(rootFd, t.base + f.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, t.base + f.bytes, f.size) != ssize_t(f.size) || ::close(fd) != 0) std::exit(1);
    }
    ::close(rootFd);
}

// The bound of the JSON export: SQLite's scan, with every value's bytes
// written as they are (no escapes) to a new file in 1 MiB steps, flushed once.
void sqliteScanWrite(const std::string& library, const std::string& target) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(library.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM snippets ORDER BY rowid", -1,
                       &st, nullptr);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::string chunk;
    auto flush = [&] {
        if (::write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) std::exit(1);
        chunk.clear();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 6; ++c) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            chunk.append(p ? p : "", std::size_t(sqlite3_column_bytes(st, c)));
        }
        if (chunk.size() > (1u << 20)) flush();
    }
    flush();
    if (::fsync(fd) != 0 || ::close(fd) != 0) std::exit(1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void clean(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
}

}  // namespace

int main(int argc, char** argv) {
    std::string library, work, only;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--library")
            library = argv[i + 1];
        else if (a == "--work")
            work = argv[i + 1];
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--only")
            only = argv[i + 1];
    }
    if (library.empty() || work.empty()) {
        std::fprintf(stderr,
                     "usage: interchange_bench --library LIB.db --work DIR [--runs N] [--only command,command]\n");
        return 2;
    }
    library = fs::absolute(library).string();
    const fs::path base = fs::absolute(work);
    const fs::path paradox = base / "paradox", run = base / "run";
    fs::create_directories(base);
    if (!fs::exists(paradox / "banco.db")) {
        clean(paradox);
        std::fprintf(stderr, "interchange_bench: writing the library as a Paradox table with pxlib\n");
        writeParadoxCopy(library, (paradox / "banco.db").string(), (paradox / "banco.mb").string());
    }
    const int records = RecordReader(library).recordCount();
    const std::string json = (base / "library.json").string();
    if (!fs::exists(json)) interchange::exportJson(library, json);

    struct Row {
        const char* what;
        Figure figure;
        const char* reference;
        Figure ref;
    };
    std::vector<Row> rows;
    // --only a,b: those commands alone (their references still run beside them).
    auto wanted = [&](const char* what) {
        return only.empty() || ("," + only + ",").find("," + std::string(what) + ",") != std::string::npos;
    };
    const std::string out = (run / "out").string(), db = (run / "banco.db").string();
    auto none = [] {};
    auto cleanRun = [&] { clean(run); };
    auto scan = [&] { sqliteScan(library); };
    auto copy = [&] { sqliteCopy(library, db); };
    auto add = [&](const char* what, const char* reference, const Pair& p) {
        rows.push_back({what, p.figure, reference, p.ref});
    };
    if (wanted("convert-paradox"))
        add("convert-paradox", "SQLite copy of the rows",
            interleaved(
                runs,
                [&] {
                    clean(run);
                    fs::copy_file(paradox / "banco.db", db);
                    fs::copy_file(paradox / "banco.mb", run / "banco.mb");
                },
                [&] { interchange::convertParadox(db); }, cleanRun, copy));
    if (wanted("export-json")) {
        const auto exportJson = [&] { interchange::exportJson(library, out); };
        add("export-json", "SQLite scan of the rows", interleaved(runs, cleanRun, exportJson, none, scan));
        add("export-json", "scan, raw bytes written",
            interleaved(runs, cleanRun, exportJson, cleanRun, [&] { sqliteScanWrite(library, out); }));
    }
    if (wanted("import-json"))
        add("import-json", "SQLite copy of the rows",
            interleaved(
                runs, cleanRun, [&] { interchange::importJson(json, db); }, cleanRun, copy));
    std::size_t markdownMatched = 0;
    // The check the import, the conversion and the Markdown export run on
    // their result: the program's own rebuild of the tree, timed alone.
    if (wanted("check"))
        add("check (rebuild)", "SQLite scan, short fields",
            interleaved(
                runs, none, [&] { interchange::LibraryTree tree(library); }, none, [&] { sqliteShortScan(library); }));
    // A term found nowhere: every name and every code is examined.
    const std::string absent = "zq-nowhere-qz";
    const std::string copyTarget = (run / "copia.db").string();
    if (wanted("backup"))
        add("backup", "SQLite backup API alone",
            interleaved(
                runs, cleanRun,
                [&] {
                    korvanaDb({"backup", library, copyTarget});
                },
                cleanRun, [&] { sqliteBackup(library, copyTarget); }));
    if (wanted("find"))
        add("find", "the window's search",
            interleaved(
                runs, none,
                [&] {
                    korvanaDb({"find", absent, library});
                },
                none, [&] { windowSearch(library, absent); }));
    if (wanted("list"))
        add("list", "SQLite scan, short fields",
            interleaved(
                runs, none,
                [&] {
                    korvanaDb({"list", library});
                },
                none, [&] { sqliteShortScan(library); }));

    // Last: reading its tree back leaves this process larger, and every
    // child's peak memory starts from this process's size.
    if (wanted("export-markdown")) {
        // The reference writes what one export wrote, held in memory: names
        // and bytes are made before the timing, so only the kernel's work is
        // timed. Folders first, then the files in the order the export writes them.
        // One export, in a child so this process stays small, read back.
        runOnce(cleanRun, [&] { interchange::exportMarkdown(library, out); });
        PackedTree tree;
        {
            MarkdownTree read = readMarkdownTree(out);
            markdownMatched = inRecordOrder(read, library);
            tree = pack(std::move(read));
        }
        ::malloc_trim(0);
        const auto markdown = [&] { interchange::exportMarkdown(library, out); };
        add("export-markdown", "bare mkdir and write",
            interleaved(runs, cleanRun, markdown, cleanRun, [&] { bareMarkdownWrite(tree, out); }));
        add("export-markdown", "SQLite scan of the rows", interleaved(runs, cleanRun, markdown, none, scan));
    }

    if (markdownMatched)
        std::printf("(bare mkdir and write: %zu of the export's files written in its records' order)\n",
                    markdownMatched);
    std::printf("Interchange of a %d-record library (%.1f MB; JSON %.1f MB), medians of %d runs\n", records,
                fs::file_size(library) / 1e6, fs::file_size(json) / 1e6, runs);
    std::printf("%-16s %8s %8s %8s   %-26s %8s %8s %6s %6s\n", "command", "ms", "cpu ms", "peak MB", "reference",
                "ref ms", "ref cpu", "ratio", "cpu");
    for (const Row& r : rows)
        std::printf("%-16s %8.0f %8.0f %8.1f   %-26s %8.0f %8.0f %6.1f %6.1f\n", r.what, r.figure.ms, r.figure.cpuMs,
                    r.figure.peakMb, r.reference, r.ref.ms, r.ref.cpuMs, r.figure.ms / r.ref.ms,
                    r.figure.cpuMs / r.ref.cpuMs);
    std::printf("(ratio: wall clock against wall clock; cpu: CPU time against CPU time; each a median of runs\n"
                " taken by turns with the reference; load average %.1f on %ld CPUs during the run)\n",
                loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    fs::remove_all(run);
    return 0;
}
