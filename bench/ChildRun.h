// A harness running its own program again as a child: the start time passed
// in the environment, standard output collected, the child stopped after a
// while when asked, and its peak memory.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace korvana::bench {

inline long long nowNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct ChildRun {
    std::string out;
    long maxRssKb = 0;
    int status = 0;
};

// Runs args[0] with its arguments; `startEnv` carries the time just before
// the fork. With lingerSeconds > 0 the child gets SIGTERM after that long.
inline ChildRun runChild(const std::vector<std::string>& args, const char* startEnv, double lingerSeconds) {
    int out[2];
    if (pipe(out) != 0) return {};
    const long long t0 = nowNanoseconds();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(startEnv, std::to_string(t0).c_str(), 1);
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
    if (lingerSeconds > 0) {
        timespec ts{time_t(lingerSeconds), long((lingerSeconds - time_t(lingerSeconds)) * 1e9)};
        nanosleep(&ts, nullptr);
        kill(pid, SIGTERM);
    }
    ChildRun c;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) c.out.append(buf, std::size_t(n));
    close(out[0]);
    rusage usage{};
    wait4(pid, &c.status, 0, &usage);
    c.maxRssKb = usage.ru_maxrss;
    return c;
}

}  // namespace korvana::bench
