// What a user waits for in the quick pick (korvana-escolher, and "Ir
// para..." which uses the same box and rule): the process's start to the box
// on screen with its first results, each keystroke's new list, and peak
// memory against the main window's on the same library.
//
//   korvana_picker [--runs N] --start          start to the box with results
//   korvana_picker [--runs N] --keys           keystrokes, in-process
//   korvana_picker [--runs N] --memory PICKER WINDOW [--linger S]
//
// Run in a directory holding banco.db, on a display (Xvfb) for --start and
// --keys. --start forks a child that does what korvana-escolher's entry does
// (the same PickerProgram) and times from just before the fork to the end of
// the list's first paint with rows. --keys opens the box over the library
// and, for 1 to 6 letters of a common word, times setting the field's text to
// the end of the list's repaint: "typed" as a user types (each query narrows
// the last one's matches) and "fresh" from the whole library (as after a
// deletion); the reference is SQLite alone scanning the same names with LIKE
// '%l%e%t%' for the same letters. --memory runs both real programs for S
// seconds (default 3) and reads their peak resident sets.
// Prints one line per measure: kind, a key, milliseconds (or KiB), "ok".
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "picking/PickLibrary.h"
#include "ui/PickerBox.h"
#include "ui/PickerProgram.h"

namespace {

long long nowNs() { return korvana::bench::nowNanoseconds(); }
double msSince(long long t0) { return double(nowNs() - t0) / 1e6; }
const char* const kStartEnv = "KORVANA_PICKER_T0";
const char* const kWord = "conexa";

// Calls `done` once the widget's next paint is over.
class AfterPaint : public QObject {
public:
    AfterPaint(QWidget* widget, std::function<bool()> done) : widget_(widget), done_(std::move(done)) {
        widget_->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && done_)
            QTimer::singleShot(0, this, [this] {
                if (done_ && done_()) {
                    widget_->removeEventFilter(this);
                    done_ = nullptr;
                }
            });
        return QObject::eventFilter(o, e);
    }

private:
    QWidget* widget_;
    std::function<bool()> done_;
};

int startChild(int argc, char** argv) {
    const char* t0text = std::getenv(kStartEnv);
    const long long t0 = t0text ? std::atoll(t0text) : nowNs();
    // As korvana-escolher's entry: the library read while Qt starts.
    korvana::ui::PickerProgram program("");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvana"));
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<AfterPaint> shown;
    QObject::connect(&program, &korvana::ui::PickerProgram::ready, [&] {
        shown = std::make_unique<AfterPaint>(program.box().list()->viewport(), [&] {
            if (program.box().shownCount() == 0) return false;
            std::printf("start\t-\t%.3f\tok\n", msSince(t0));
            std::fflush(stdout);
            QCoreApplication::exit(0);
            return true;
        });
    });
    program.show();
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}

using Child = korvana::bench::ChildRun;

Child launch(const std::vector<std::string>& args, double lingerSeconds) {
    return korvana::bench::runChild(args, kStartEnv, lingerSeconds);
}

// SQLite alone: every name read in the window's order, or the names that
// hold the letters in order.
double sqliteNames(const std::string& letters) {
    sqlite3* db = nullptr;
    sqlite3_open_v2("banco.db", &db, SQLITE_OPEN_READONLY, nullptr);
    const long long t0 = nowNs();
    std::string like = "%";
    for (char c : letters) like += std::string(1, c) + "%";
    const std::string sql = letters.empty() ? "SELECT CATEGORIA, DESCRICAO FROM snippets ORDER BY rowid"
                                            : "SELECT count(*) FROM snippets WHERE DESCRICAO LIKE ?1";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (!letters.empty()) sqlite3_bind_text(st, 1, like.c_str(), -1, SQLITE_TRANSIENT);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        bytes += std::size_t(sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1));
    sqlite3_finalize(st);
    const double ms = msSince(t0);
    sqlite3_close_v2(db);
    return bytes > 0 ? ms : -1;
}

int keys(int argc, char** argv, int runs) {
    QApplication app(argc, argv);
    korvana::ui::PickerProgram program("");  // destroyed before the application object
    program.show();
    korvana::ui::PickerBox& box = program.box();
    for (int i = 0; i < 200 && box.shownCount() == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        usleep(10000);
    }
    if (box.shownCount() == 0) return 4;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QListView* list = box.list();
    auto keystroke = [&](const QString& text) {
        const long long t0 = nowNs();
        box.searchField()->setText(text);
        list->viewport()->repaint();
        return msSince(t0);
    };
    for (int run = 0; run < runs; ++run) {
        keystroke(QString());
        for (int len = 1; len <= 6; ++len)
            std::printf("typed\t%d\t%.3f\tok\n", len, keystroke(QString::fromLatin1(kWord, len)));
        for (int len = 1; len <= 6; ++len) {
            keystroke(QStringLiteral("zzzzzzzzz"));  // no narrowing from the last query
            keystroke(QString());
            std::printf("fresh\t%d\t%.3f\tok\n", len, keystroke(QString::fromLatin1(kWord, len)));
        }
        for (int len = 1; len <= 6; ++len)
            std::printf("keyref\t%d\t%.3f\tok\n", len, sqliteNames(std::string(kWord, std::size_t(len))));
        std::printf("namesref\t-\t%.3f\tok\n", sqliteNames(""));
        korvana::picking::PickLibrary library;
        const long long t0 = nowNs();
        library.load("banco.db");
        std::printf("load\t-\t%.3f\tok\n", msSince(t0));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return startChild(argc, argv);
    int runs = 5;
    double linger = 3.0;
    std::string mode, picker, window;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--linger") == 0 && i + 1 < argc)
            linger = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--start") == 0 || std::strcmp(argv[i], "--keys") == 0)
            mode = argv[i];
        else if (std::strcmp(argv[i], "--memory") == 0 && i + 2 < argc) {
            mode = argv[i];
            picker = argv[++i];
            window = argv[++i];
        } else {
            std::fprintf(stderr, "korvana_picker: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (mode == "--keys") return keys(argc, argv, runs);
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';
    for (int i = 0; i < runs; ++i) {
        if (mode == "--start") {
            const Child c = launch({self, "--child"}, 0);
            const bool ok = WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0 && c.out.rfind("start\t", 0) == 0;
            if (ok)
                std::fputs(c.out.c_str(), stdout);
            else
                std::printf("start\t-\t-1\tfailed\n");
        } else if (mode == "--memory") {
            for (const std::string& p : {picker, window}) {
                const Child c = launch({p}, linger);
                const bool ok = WIFSIGNALED(c.status) && WTERMSIG(c.status) == SIGTERM;
                std::printf("memory\t%s\t%ld\t%s\n", p == picker ? "picker" : "window", c.maxRssKb,
                            ok ? "ok" : "failed");
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
