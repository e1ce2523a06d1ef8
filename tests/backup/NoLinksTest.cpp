// backup and restore on file systems without hard links or RENAME_NOREPLACE
// (exFAT, vfat: a USB stick): once through a seam that answers as exFAT
// does, and once on a real exFAT mount (FUSE) where one can be made.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "backup/Backup.h"
#include "support/Files.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

const std::vector<Row> kCopy{category(1, 0, "C++"), snippet(1, "a", std::string("x")), category(2, 0, "Perdida")};
const std::vector<Row> kNow{category(1, 0, "C++")};

// Backup into a new file and refusal of an existing one; restore keeping the
// replaced file under its dated name; nothing else left in the folder.
void backupAndRestoreIn(const fs::path& folder) {
    const std::string lib = (folder / "banco.db").string();
    writeTable(lib, kCopy);
    const std::string copy = (folder / "copia.db").string();
    const CommandResult made = korvanaDb({"backup", lib, copy});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(readTable(copy).size(), kCopy.size());

    writeBytes((folder / "ja.db").string(), "mine");
    const CommandResult refused = korvanaDb({"backup", lib, (folder / "ja.db").string()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("já existe"), std::string::npos) << refused.err;
    EXPECT_EQ(bytesOf((folder / "ja.db").string()), "mine");
    fs::remove(folder / "ja.db");

    fs::remove(lib);
    writeTable(lib, kNow);
    const std::string replaced = bytesOf(lib);
    const CommandResult restored = korvanaDb({"restore", copy, lib});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(readTable(lib).size(), kCopy.size());
    std::set<std::string> names = namesIn(folder);
    std::string kept;
    for (const std::string& n : names)
        if (n.rfind("banco-antes-de-restaurar-", 0) == 0) kept = n;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(bytesOf((folder / kept).string()), replaced);
    EXPECT_EQ(names, (std::set<std::string>{"banco.db", "copia.db", kept}));
}

TEST(NoLinks, BackupAndRestoreWhereRenamesAndLinksAreRefused) {
    struct Seam {
        Seam() { backup::simulateFileSystemWithoutLinks(true); }
        ~Seam() { backup::simulateFileSystemWithoutLinks(false); }
    } seam;
    TempDir dir;
    backupAndRestoreIn(dir.path());
}

TEST(NoLinks, NoReplaceRenameFallsBackToAnExclusiveCreate) {
    struct Seam {
        Seam() { backup::simulateFileSystemWithoutLinks(true); }
        ~Seam() { backup::simulateFileSystemWithoutLinks(false); }
    } seam;
    TempDir dir;
    writeBytes(dir.file("a"), "new");
    writeBytes(dir.file("b"), "old");
    EXPECT_EQ(backup::renameNoReplace(dir.file("a"), dir.file("b")), EEXIST);
    EXPECT_EQ(bytesOf(dir.file("b")), "old");
    EXPECT_EQ(backup::renameNoReplace(dir.file("a"), dir.file("c")), 0);
    EXPECT_EQ(bytesOf(dir.file("c")), "new");
    bool moved = false;
    EXPECT_EQ(backup::keepUnderName(dir.file("c"), dir.file("d"), moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"b", "d"}));
}

// A real exFAT file system: an image on a loop device, mounted through FUSE.
// Needs root, a loop device, /dev/fuse and exfat-fuse; skipped without them.
class ExfatMount {
public:
    ExfatMount() {
        if (::geteuid() != 0 || !fs::exists("/dev/fuse") || !fs::exists("/usr/sbin/mount.exfat-fuse") ||
            !fs::exists("/usr/sbin/mkfs.exfat")) {
            why_ = "needs root, /dev/fuse, exfat-fuse and exfatprogs";
            return;
        }
        const std::string image = dir_.file("exfat.img"), mount = dir_.file("mnt");
        fs::create_directories(mount);
        if (!run("truncate -s 32M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null 2>&1")) {
            why_ = "mkfs.exfat failed";
            return;
        }
        std::FILE* p = ::popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
        char buf[128] = {0};
        if (p) {
            if (!std::fgets(buf, sizeof buf, p)) buf[0] = 0;
            ::pclose(p);
        }
        loop_ = buf;
        while (!loop_.empty() && loop_.back() == '\n') loop_.pop_back();
        if (loop_.empty()) {
            why_ = "no loop device";
            return;
        }
        if (!run("mount.exfat-fuse '" + loop_ + "' '" + mount + "' >/dev/null 2>&1")) {
            why_ = "mount.exfat-fuse failed";
            return;
        }
        mount_ = mount;
    }
    ~ExfatMount() {
        if (!mount_.empty()) run("umount '" + mount_ + "' >/dev/null 2>&1 || umount -l '" + mount_ + "'");
        if (!loop_.empty()) run("losetup -d '" + loop_ + "'");
    }
    const std::string& why() const { return why_; }
    bool mounted() const { return !mount_.empty(); }
    fs::path path() const { return mount_; }

private:
    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
    TempDir dir_;
    std::string loop_, mount_, why_;
};

TEST(NoLinks, BackupAndRestoreOnExfat) {
    ExfatMount exfat;
    if (!exfat.mounted()) GTEST_SKIP() << "no exFAT mount: " << exfat.why();
    // It is exFAT as a USB stick is: no hard links.
    writeBytes((exfat.path() / "probe").string(), "x");
    ASSERT_NE(::link((exfat.path() / "probe").c_str(), (exfat.path() / "probe2").c_str()), 0);
    fs::remove(exfat.path() / "probe");
    backupAndRestoreIn(exfat.path());
}

}  // namespace
}  // namespace korvana::testing
