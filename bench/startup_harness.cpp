// What a user waits for in the real main window: start-up to the loaded tree
// on screen, and a click on a snippet to its code on screen; and peak memory.
//
//   korvana_startup [--runs N] [--program PATH [--linger S]]
//                   [--click] [--code-bytes B | --code-lines L] [--plain] [--keys K]
//
// Run in a directory holding banco.db, on any Qt platform (offscreen, or a
// display such as Xvfb). Each run starts a fresh process of this harness that
// does what the program's entry does (application object, translations, main
// window, FormCreate, show) and times from just before its fork to the end of
// the tree's first paint, when the tree built by FormCreate is on screen.
// With --click it then clicks a snippet of typical size (the median code
// length of the library) in the tree, scrolled into view beforehand, and times
// from the click to the end of the code memo's next paint. --code-bytes first
// replaces that snippet's code in banco.db with B bytes of code lines (a
// snippet of unusual size). The parent reads the child's peak resident set
// from wait4. With --program, the real program is also started that many
// times, left running for S seconds (default 3: well past its first window)
// and stopped, to read its peak resident set the same way.
// The code memo is coloured as in the program; --plain turns "Realce de
// sintaxe" off (the reference). The clicked snippet's name is given the
// extension of the language its code is in, so that it is coloured. --keys
// then ticks edit mode, waits until the colouring is done, and times K
// keystrokes in the middle of the code, each to the end of the memo's repaint.
// Prints one line per run (see printRuns).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "ChildRun.h"
#include "highlight/DataFolder.h"
#include "ui/CodeColouring.h"
#include "ui/CodeHighlighter.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeModel.h"
#include "ui/TreeView.h"

namespace {

long long nowNs() { return korvana::bench::nowNanoseconds(); }

const char* const kStartEnv = "KORVANA_STARTUP_T0";
const char* const kPlainEnv = "KORVANA_BENCH_PLAIN";
const char* const kKeysEnv = "KORVANA_BENCH_KEYS";

double msSince(long long t0) { return double(nowNs() - t0) / 1e6; }

// CPU time of this process so far (every thread), in milliseconds: on a
// shared machine it varies far less than wall time.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Calls `done` once the widget's next paint, and everything painted with it,
// is over: a zero timer started by the paint fires after it.
class AfterPaint : public QObject {
public:
    AfterPaint(QWidget* widget, std::function<void()> done) : widget_(widget), done_(std::move(done)) {
        widget_->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && done_) {
            widget_->removeEventFilter(this);
            QTimer::singleShot(0, [f = std::move(done_)] { f(); });
            done_ = nullptr;
        }
        return QObject::eventFilter(o, e);
    }

private:
    QWidget* widget_;
    std::function<void()> done_;
};

// exit(), not quit(): no close query, so nothing is written.
void finish(int code) { QCoreApplication::exit(code); }

int child(int argc, char** argv, int clickRecord) {
    const char* t0text = std::getenv(kStartEnv);
    const long long t0 = t0text ? std::atoll(t0text) : nowNs();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvana"));
    QTranslator qtWords;  // as the program's entry does
    if (qtWords.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtWords);
    QTemporaryDir settings;  // default settings, and none written beside the build
    korvana::ui::MainWindow window(settings.filePath(QStringLiteral("config.ini")));
    window.colouring().setDataFolder(korvana::highlight::dataFolderOfProcess());
    const bool plain = std::getenv(kPlainEnv) != nullptr;
    const int keys = std::getenv(kKeysEnv) ? std::atoi(std::getenv(kKeysEnv)) : 0;
    std::vector<double> keyMs;
    std::function<void()> nextKey;
    auto* tree = window.findChild<korvana::ui::TreeView*>(QStringLiteral("Lista"));
    auto* code = window.findChild<korvana::ui::MemoEdit*>(QStringLiteral("Codigo"));
    if (!tree || !code) return 4;

    std::unique_ptr<AfterPaint> treeShown, codeShown;
    treeShown = std::make_unique<AfterPaint>(tree->viewport(), [&] {
        std::printf("tree\t%.3f\t%.3f\n", msSince(t0), cpuMs());
        std::fflush(stdout);
        if (clickRecord <= 0) return finish(0);
        korvana::Node* target = nullptr;
        window.form().Lista.forEach([&](korvana::Node* n) {
            if (!target && !n->data.EhCategoria && n->data.Registro == clickRecord) target = n;
        });
        if (!target) return finish(5);
        const QModelIndex index = tree->treeModel()->indexOf(target);
        tree->scrollTo(index);  // opens its categories; not timed
        // Once the label is in view (scrolled sideways too when deep), and the
        // tree has settled on screen, click the snippet's label.
        auto* settle = new QTimer(&window);
        settle->start(100);
        QObject::connect(settle, &QTimer::timeout, [&, index, settle, tries = 0]() mutable {
            QRect label = tree->labelRect(index);
            if (!tree->viewport()->rect().contains(label.center())) {
                if (++tries > 100) return finish(7);
                tree->scrollTo(index);
                if (label.left() < 0 || label.center().x() >= tree->viewport()->width())
                    tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->value() + label.left() - 10);
                return;
            }
            settle->stop();
            QTimer::singleShot(300, [&, index] {
                const QPoint at = tree->labelRect(index).center();
                const long long c0 = nowNs();
                const double cpu0 = cpuMs();
                codeShown = std::make_unique<AfterPaint>(code->viewport(), [&, c0, cpu0] {
                    const double ms = msSince(c0), cpu = cpuMs() - cpu0;
                    CALLGRIND_STOP_INSTRUMENTATION;
                    const std::size_t bytes = window.memoText(korvana::Memo::Codigo).size();
                    std::printf("click\t%.3f\t%zu\t%.3f\n", ms, bytes, cpu);
                    const korvana::highlight::Language* lang = window.colouring().language();
                    std::printf("lang\t%s\n", plain ? "off" : lang ? lang->id.c_str() : "plain");
                    std::fflush(stdout);
                    if (bytes == 0) return finish(6);
                    if (keys <= 0) return finish(0);
                    // Edit mode, the caret in the middle, the colouring done: then the keys.
                    window.setChecked(korvana::CheckBox::EditMode, true);
                    code->setFocus();
                    code->finishLoading();
                    window.colouring().highlighter()->finishPending();
                    QTextCursor mid(code->document()->findBlockByNumber(code->document()->blockCount() / 2));
                    mid.movePosition(QTextCursor::EndOfBlock);
                    code->setTextCursor(mid);
                    code->ensureCursorVisible();
                    nextKey = [&] {
                        if (int(keyMs.size()) == keys) {
                            std::sort(keyMs.begin(), keyMs.end());
                            std::printf("keys\t%.3f\t%zu\n", keyMs[keyMs.size() / 2], keyMs.size());
                            std::fflush(stdout);
                            return finish(0);
                        }
                        const long long k0 = nowNs();
                        codeShown = std::make_unique<AfterPaint>(code->viewport(), [&, k0] {
                            keyMs.push_back(msSince(k0));
                            QTimer::singleShot(20, [&] { nextKey(); });
                        });
                        QTest::keyClick(code, Qt::Key_X);
                    };
                    QTimer::singleShot(300, [&] { nextKey(); });
                });
                // Under callgrind --instr-atstart=no, the click alone is counted.
                CALLGRIND_START_INSTRUMENTATION;
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                if (window.form().Lista.selected() != korvana::ui::TreeModel::nodeOf(index)) finish(8);
            });
        });
    });
    window.create();
    if (plain) window.setChecked(korvana::CheckBox::Highlight, false);
    window.showAsConfigured();
    QTimer::singleShot(120000, [] { finish(3); });
    return QApplication::exec();
}

// The record number of a snippet of typical size: the median code length
// among the snippets that have code.
int typicalSnippet(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT CATEGORIA IS NULL OR CATEGORIA = '', length(CAST(CODIGO AS BLOB)) "
                           "FROM snippets ORDER BY rid",
                           -1, &st, nullptr) != SQLITE_OK)
        return -1;
    std::vector<std::pair<long long, int>> sizes;  // code length, record number
    int record = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++record;
        if (sqlite3_column_int(st, 0) && sqlite3_column_int64(st, 1) > 0)
            sizes.emplace_back(sqlite3_column_int64(st, 1), record);
    }
    sqlite3_finalize(st);
    if (sizes.empty()) return -1;
    std::sort(sizes.begin(), sizes.end());
    return sizes[sizes.size() / 2].second;
}

// Code lines with CR LF breaks, `bytes` long, or `lines` lines when bytes is 0.
std::string codeOfSize(std::size_t bytes, std::size_t lines = 0) {
    std::string s;
    for (std::size_t k = 0; bytes ? s.size() < bytes : k < lines; ++k)
        s += "    Result := Result + IntToStr(" + std::to_string(k) + ") + 'abc'; { soma }\r\n";
    if (!bytes) return s;
    s.resize(bytes - 2);
    return s + "\r\n";
}

// The extension of the language a generated snippet's code is in, told by
// the words the generator writes for each one.
std::string extensionOf(const std::string& code) {
    const std::pair<const char*, const char*> marks[] = {
        {"Result :=", ".pas"}, {"procedure ", ".pas"}, {"begin", ".pas"},    {"SELECT ", ".sql"},  {"UPDATE ", ".sql"},
        {"INSERT ", ".sql"},   {"def ", ".py"},        {"import os", ".py"}, {"function ", ".js"}, {"const ", ".js"},
        {"#!/bin/sh", ".sh"},  {"done", ".sh"},        {"#include", ".c"},   {"static int", ".c"}, {"return", ".c"}};
    for (const auto& [mark, ext] : marks)
        if (code.find(mark) != std::string::npos) return ext;
    return ".txt";
}

// Picks the snippet to click in ./banco.db, giving it `codeBytes` of code when
// asked (an untimed preparation). Returns its record number, or -1.
int prepareClick(std::size_t codeBytes, std::size_t codeLines) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("banco.db", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return -1;
    }
    int record = typicalSnippet(db);
    if (record > 0 && (codeBytes > 2 || codeLines > 0)) {
        const std::string code = codeOfSize(codeBytes > 2 ? codeBytes : 0, codeLines);
        sqlite3_stmt* st = nullptr;
        // Record numbers follow rid order.
        if (sqlite3_prepare_v2(db,
                               "UPDATE snippets SET CODIGO = ?1 WHERE rid = "
                               "(SELECT rid FROM snippets ORDER BY rid LIMIT 1 OFFSET ?2)",
                               -1, &st, nullptr) != SQLITE_OK ||
            sqlite3_bind_text64(st, 1, code.data(), code.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK ||
            sqlite3_bind_int(st, 2, record - 1) != SQLITE_OK || sqlite3_step(st) != SQLITE_DONE)
            record = -1;
        sqlite3_finalize(st);
    }
    // Its name tells its language, as a user's would: the snippet is coloured.
    sqlite3_stmt* st = nullptr;
    if (record > 0 &&
        (sqlite3_prepare_v2(db,
                            "UPDATE snippets SET DESCRICAO = DESCRICAO || (SELECT ?1) WHERE rid = "
                            "(SELECT rid FROM snippets ORDER BY rid LIMIT 1 OFFSET ?2) AND DESCRICAO NOT LIKE '%.%'",
                            -1, &st, nullptr) != SQLITE_OK ||
         sqlite3_bind_int(st, 2, record - 1) != SQLITE_OK))
        record = -1;
    if (record > 0) {
        std::string code;
        sqlite3_stmt* read = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT CAST(CODIGO AS BLOB) FROM snippets ORDER BY rid LIMIT 1 OFFSET ?1", -1,
                               &read, nullptr) == SQLITE_OK &&
            sqlite3_bind_int(read, 1, record - 1) == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW)
            code.assign(static_cast<const char*>(sqlite3_column_blob(read, 0)),
                        std::size_t(sqlite3_column_bytes(read, 0)));
        sqlite3_finalize(read);
        const std::string ext = extensionOf(code.substr(0, 4096));
        if (sqlite3_bind_text(st, 1, ext.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK || sqlite3_step(st) != SQLITE_DONE)
            record = -1;
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return record;
}

struct Run {
    double ms = -1;       // start-up to the loaded tree
    double cpuMs = -1;    // the child's CPU time to then (the harness's own start included)
    double clickMs = -1;  // click to the code shown
    double clickCpuMs = -1;
    std::size_t codeBytes = 0;
    std::string language = "-";  // what the memo coloured the click's code as
    double keyMs = -1;           // median of the keystrokes, to the repaint
    long maxRssKb = 0;
    int status = 0;
};

Run launch(const std::vector<std::string>& args, double lingerSeconds) {
    const korvana::bench::ChildRun child = korvana::bench::runChild(args, kStartEnv, lingerSeconds);
    Run run;
    run.maxRssKb = child.maxRssKb;
    run.status = child.status;
    const std::string& text = child.out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        char* rest = nullptr;
        if (line.rfind("tree\t", 0) == 0) {
            run.ms = std::strtod(line.c_str() + 5, &rest);
            run.cpuMs = std::strtod(rest, nullptr);
        }
        if (line.rfind("click\t", 0) == 0) {
            run.clickMs = std::strtod(line.c_str() + 6, &rest);
            run.codeBytes = std::strtoull(rest, &rest, 10);
            run.clickCpuMs = std::strtod(rest, nullptr);
        }
        if (line.rfind("lang\t", 0) == 0) run.language = line.substr(5);
        if (line.rfind("keys\t", 0) == 0) run.keyMs = std::strtod(line.c_str() + 5, nullptr);
        at = end + 1;
    }
    return run;
}

// One line per run: what, milliseconds to the loaded tree (-1 when not
// timed), peak resident set in KiB, whether the run went as expected, CPU
// milliseconds to the loaded tree, then for a click the milliseconds from the
// click to the code shown, the code's size in bytes, the click's CPU
// milliseconds, the language the code was coloured as ("off", "plain") and
// the keystrokes' median milliseconds (-1 when not timed).
void printRuns(const char* what, const std::vector<Run>& runs, bool timed, bool click, bool keys = false) {
    for (const Run& r : runs) {
        const bool ok = timed ? (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0 && r.ms >= 0 &&
                                 (!click || r.clickMs >= 0) && (!keys || r.keyMs >= 0))
                              : (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
        std::printf("%s\t%.3f\t%ld\t%s\t%.3f", what, timed ? r.ms : -1.0, r.maxRssKb, ok ? "ok" : "failed",
                    timed ? r.cpuMs : -1.0);
        if (click)
            std::printf("\t%.3f\t%zu\t%.3f\t%s\t%.3f", r.clickMs, r.codeBytes, r.clickCpuMs, r.language.c_str(),
                        r.keyMs);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv, argc >= 3 ? std::atoi(argv[2]) : 0);

    int runs = 5;
    std::string program;
    double linger = 3.0;
    bool click = false;
    std::size_t codeBytes = 0, codeLines = 0;
    int keys = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = argv[++i];
        else if (std::strcmp(argv[i], "--linger") == 0 && i + 1 < argc)
            linger = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--click") == 0)
            click = true;
        else if (std::strcmp(argv[i], "--code-bytes") == 0 && i + 1 < argc)
            codeBytes = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--code-lines") == 0 && i + 1 < argc)
            codeLines = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--plain") == 0)
            setenv(kPlainEnv, "1", 1);
        else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            keys = std::max(1, std::atoi(argv[++i]));
            setenv(kKeysEnv, std::to_string(keys).c_str(), 1);
        } else {
            std::fprintf(stderr, "korvana_startup: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';

    int record = 0;
    if (click) {
        record = prepareClick(codeBytes, codeLines);
        if (record <= 0) {
            std::fprintf(stderr, "korvana_startup: no snippet to click in banco.db\n");
            return 1;
        }
        std::fprintf(stderr, "korvana_startup: clicking record %d\n", record);
    }
    std::vector<Run> harness, real;
    for (int i = 0; i < runs; ++i) harness.push_back(launch({self, "--child", std::to_string(record)}, 0));
    if (!program.empty())
        for (int i = 0; i < runs; ++i) real.push_back(launch({program}, linger));

    printRuns(click ? "click" : "harness", harness, true, click, keys > 0);
    printRuns("program", real, false, false);
    return 0;
}
