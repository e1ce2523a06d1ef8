// list and find over a deep chain of categories with a snippet at every
// level print paths whose total length grows with the square of the depth;
// they must not hold them all at once. Run in a child whose data segment may
// grow only a little past what it holds when the command starts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestTable.h"
#include "support/UserFolders.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing {
namespace {

// Bytes of the data segment now, from /proc/self/statm (its sixth field, in pages).
long dataBytes() {
    std::ifstream statm("/proc/self/statm");
    long fields[7] = {};
    for (long& f : fields) statm >> f;
    return fields[5] * sysconf(_SC_PAGESIZE);
}

TEST(DeepList, PrintsEveryPathOfADeepChainWithoutHoldingThemAll) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory use hides the command's";
#endif
    // 6,000 levels: the paths add up to about 110 MB; the tree itself to about 2 MB.
    constexpr int kDepth = 6000;
    std::vector<Row> rows;
    for (int i = 1; i <= kDepth; ++i) {
        rows.push_back(category(i, i - 1, 'c' + std::to_string(i)));
        rows.push_back(snippet(i, 's' + std::to_string(i)));
    }
    TempDir dir;
    const std::string library = dir.file("banco.db");
    writeTable(library, rows);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"list", library}, std::vector<std::string>{"find", "s", library}}) {
        SCOPED_TRACE(words[0]);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            std::FILE* null = std::fopen("/dev/null", "w");
            const rlim_t limit = rlim_t(dataBytes()) + (48 << 20);
            const rlimit data{limit, limit};
            setrlimit(RLIMIT_DATA, &data);
            std::vector<std::string> args = words;
            args.insert(args.begin(), "korvana-db");
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            const int code = tools::runKorvanaDb(int(args.size()), argv.data(), {null, null});
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the command was killed (signal " << WTERMSIG(status) << ")";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "it ran out of memory or failed";
    }
}

}  // namespace
}  // namespace korvana::testing
