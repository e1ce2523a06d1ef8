// Start-up of the real main window, timed from process start to its first
// paint, and peak memory of the process.
//
//   korvana_startup [--runs N] [--program PATH [--linger S]]
//
// Run in a directory holding banco.db. Each run starts a fresh process of this
// harness that does what the program's entry does (application object, main
// window, FormCreate, show) and exits as soon as the window has painted; the
// parent times it from just before the fork and reads the child's peak
// resident set from wait4. With --program, the real program is also started
// that many times, left running for S seconds (default 3: well past its first
// window) and stopped, to read its peak resident set the same way.
// Prints one line per run (see printRuns).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ui/MainWindow.h"

namespace {

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

const char* const kStartEnv = "KORVANA_STARTUP_T0";

// Notes the end of the window's first paint: the zero timer fires once the
// paint that woke it, and every child painted with it, is done.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(long long t0) : t0_(t0) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [this] {
                const double ms = double(nowNs() - t0_) / 1e6;
                std::printf("%.3f\n", ms);
                std::fflush(stdout);
                // exit(), not quit(): no close query, so nothing is written.
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(o, e);
    }

private:
    long long t0_;
    bool seen_ = false;
};

int child(int argc, char** argv) {
    const char* t0text = std::getenv(kStartEnv);
    const long long t0 = t0text ? std::atoll(t0text) : nowNs();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvana"));
    QTemporaryDir settings;  // default settings, and none written beside the build
    korvana::ui::MainWindow window(settings.filePath(QStringLiteral("config.ini")));
    FirstPaint watcher(t0);
    window.installEventFilter(&watcher);
    window.create();
    window.showAsConfigured();
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}

struct Run {
    double ms = -1;
    long maxRssKb = 0;
    int status = 0;
};

Run launch(const std::vector<std::string>& args, double lingerSeconds) {
    int out[2];
    if (pipe(out) != 0) return {};
    const long long t0 = nowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(kStartEnv, std::to_string(t0).c_str(), 1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    Run run;
    if (lingerSeconds > 0) {
        timespec ts{time_t(lingerSeconds), long((lingerSeconds - time_t(lingerSeconds)) * 1e9)};
        nanosleep(&ts, nullptr);
        kill(pid, SIGTERM);
    }
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
    close(out[0]);
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    run.maxRssKb = usage.ru_maxrss;
    run.status = status;
    if (!text.empty()) run.ms = std::atof(text.c_str());
    return run;
}

// One line per run: what, milliseconds to the first paint (-1 when not
// timed), peak resident set in KiB, and whether the run went as expected.
void printRuns(const char* what, const std::vector<Run>& runs, bool timed) {
    for (const Run& r : runs) {
        const bool ok = timed ? (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0 && r.ms >= 0)
                              : (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
        std::printf("%s\t%.3f\t%ld\t%s\n", what, timed ? r.ms : -1.0, r.maxRssKb, ok ? "ok" : "failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);

    int runs = 5;
    std::string program;
    double linger = 3.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = argv[++i];
        else if (std::strcmp(argv[i], "--linger") == 0 && i + 1 < argc)
            linger = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "korvana_startup: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';

    std::vector<Run> harness, real;
    for (int i = 0; i < runs; ++i) harness.push_back(launch({self, "--child"}, 0));
    if (!program.empty())
        for (int i = 0; i < runs; ++i) real.push_back(launch({program}, linger));

    printRuns("harness", harness, true);
    printRuns("program", real, false);
    return 0;
}
