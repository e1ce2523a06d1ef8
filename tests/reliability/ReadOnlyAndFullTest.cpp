// A file that cannot be written: read-only, in a read-only directory,
// immutable, or on a full disk. Every command that writes must show an error,
// keep what the user typed and leave the file exactly as it was.
//
// The tests run as root in CI, and permission bits do not stop root. So the
// test drops CAP_DAC_OVERRIDE from its own thread for the duration, which
// makes the bits bind root as they bind everyone else.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "support/Files.h"
#include "support/FormFixture.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Permission bits bind this thread even when it runs as root.
class WithoutDacOverride {
public:
    WithoutDacOverride() {
        hdr_.version = _LINUX_CAPABILITY_VERSION_3;
        hdr_.pid = 0;
        if (syscall(SYS_capget, &hdr_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        dropped_ = syscall(SYS_capset, &hdr_, reduced) == 0;
    }
    ~WithoutDacOverride() {
        if (dropped_) syscall(SYS_capset, &hdr_, saved_);
    }
    WithoutDacOverride(const WithoutDacOverride&) = delete;
    WithoutDacOverride& operator=(const WithoutDacOverride&) = delete;

private:
    __user_cap_header_struct hdr_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// Whether a read-only file really refuses writing here.
bool permissionsBind(const fs::path& dir) {
    const fs::path probe = dir / "probe";
    std::ofstream(probe) << "x";
    fs::permissions(probe, fs::perms::owner_read);
    int fd = ::open(probe.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
    fs::permissions(probe, fs::perms::owner_all);
    fs::remove(probe);
    return fd < 0;
}

bool setImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// One way of making the file unwritable, in force while the object lives.
class Restriction {
public:
    virtual ~Restriction() = default;
};

class ReadOnlyFile : public Restriction {
public:
    explicit ReadOnlyFile(const std::string& db) : db_(db) { fs::permissions(db, fs::perms::owner_read); }
    ~ReadOnlyFile() override { fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write); }

private:
    WithoutDacOverride caps_;
    std::string db_;
};

class ReadOnlyDirectory : public Restriction {
public:
    explicit ReadOnlyDirectory(const fs::path& dir) : dir_(dir) {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ~ReadOnlyDirectory() override { fs::permissions(dir_, fs::perms::owner_all); }

private:
    WithoutDacOverride caps_;
    fs::path dir_;
};

class ImmutableFile : public Restriction {
public:
    explicit ImmutableFile(const std::string& db) : db_(db) { setImmutable(db, true); }
    ~ImmutableFile() override { setImmutable(db_, false); }

private:
    std::string db_;
};

// No file may grow past a few hundred bytes: the journal cannot be written,
// as on a disk with no free block left. write() fails even for root.
class FullDisk : public Restriction {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = 300;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() override {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

struct Way {
    const char* name;
    std::function<std::unique_ptr<Restriction>(FormFixture&)> apply;
    std::string message;  // the error the user sees
    // SQLite opened a read-only file read-only: once the file is writable
    // again, writes go through only after the refresh re-opens it.
    bool refreshNeeded;
    const char* cause = "";  // what the Portuguese sentence before the message says
};

std::ostream& operator<<(std::ostream& o, const Way& w) { return o << w.name; }

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one", "n1"), snippet(1, "s2", "two"), category(2, 0, "B"),
            category(3, 2, "B1")};
}

// A writing command as the user gives it, with what it needs selected first.
struct Command {
    const char* name;
    const char* select;  // node clicked before the file becomes unwritable
    bool typesText;      // the user has typed into the snippet's memos first
    std::function<void(FormFixture&)> run;
};

const Command kCommands[] = {
    {"add category", "s1", true,
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddPasta);
     }},
    {"add subcategory", "A", false,
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSub);
     }},
    {"add snippet", "A", false,
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSnippet);
     }},
    {"save", "s1", true, [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
    {"leave edit mode", "s1", true, [](FormFixture& fx) { fx.ui.setChecked(CheckBox::EditMode, false); }},
    {"rename snippet", "s1", true, [](FormFixture& fx) { fx.f().ListaEdited(fx.node("s1"), "novo"); }},
    {"rename category", "A", false, [](FormFixture& fx) { fx.f().ListaEdited(fx.node("A"), "A2"); }},
    {"move snippet", "s1", true, [](FormFixture& fx) { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B")); }},
    {"remove snippet", "s1", true,
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
    {"remove category", "B", false,
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
};

class Unwritable : public ::testing::TestWithParam<Way> {};

TEST_P(Unwritable, EveryWritingCommandShowsAnErrorKeepsTheTypedTextAndLeavesTheFileAlone) {
    const Way& way = GetParam();
    {
        TempDir probe;
        WithoutDacOverride caps;
        if (std::string(way.name) != "full disk" && std::string(way.name) != "immutable file" &&
            !permissionsBind(probe.path()))
            GTEST_SKIP() << "permission bits do not bind this process";
    }
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        writeTable(fx.db(), library());
        const std::string before = bytesOf(fx.db());
        std::string typed = "typed, never saved";
        std::string tree;
        {
            auto restriction = way.apply(fx);
            if (!restriction) GTEST_SKIP() << way.name << " is not possible on this file system";
            fx.start(nullptr);
            ASSERT_TRUE(fx.ui.errors.empty()) << fx.ui.errors[0];
            fx.editMode(true);
            fx.click(c.select);
            if (c.typesText) {
                fx.ui.type(Memo::Codigo, typed);
                fx.ui.type(Memo::Notas, "notes " + typed);
            }
            tree = fx.dump();

            EXPECT_FALSE(fx.run([&] { c.run(fx); }));
            ASSERT_EQ(fx.ui.errors.size(), 1u);
            EXPECT_EQ(fx.ui.errors[0],
                      "Não foi possível gravar na biblioteca \"" + fx.db() + "\": " + way.cause + "\n\n" + way.message);
            EXPECT_TRUE(fx.ui.messages.empty());
            if (c.typesText) {
                EXPECT_EQ(fx.ui.memo[0], typed);
                EXPECT_EQ(fx.ui.memo[1], "notes " + typed);
                EXPECT_TRUE(fx.f().Alterado);
            }
            // Edit mode stays on while its text is unsaved: outside it, the
            // next selection would drop the text.
            EXPECT_TRUE(fx.ui.isChecked(CheckBox::EditMode));
            EXPECT_FALSE(fx.ui.memoReadOnly(Memo::Codigo));
            EXPECT_FALSE(fx.ui.memoReadOnly(Memo::Notas));
            // The drop has moved the node before its record refused the
            // change; everything else is as it was.
            if (std::string(c.name) != "move snippet") {
                EXPECT_EQ(fx.dump(), tree);
            }
            EXPECT_EQ(bytesOf(fx.db()), before) << "the file was written";
        }
        EXPECT_EQ(integrity(fx.db()), "ok");
        EXPECT_FALSE(fs::exists(fx.db() + "-journal"));

        // Writable again: the typed text reaches its own record.
        if (c.typesText) {
            fx.editMode(true);
            if (way.refreshNeeded) {
                ASSERT_TRUE(fx.run([&] { fx.f().SpeedButton1Click(); })) << fx.ui.errors.back();
            } else {
                ASSERT_TRUE(fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); })) << fx.ui.errors.back();
            }
            EXPECT_EQ(fx.rows()[1].codigo, typed);
            EXPECT_EQ(fx.rows()[1].notas, "notes " + typed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Unwritable,
    ::testing::Values(
        Way{"read-only file",
            [](FormFixture& fx) -> std::unique_ptr<Restriction> { return std::make_unique<ReadOnlyFile>(fx.db()); },
            "attempt to write a readonly database.", true,
            "o arquivo é somente leitura (não há permissão para gravar nele)."},
        Way{"read-only directory",
            [](FormFixture& fx) -> std::unique_ptr<Restriction> {
                return std::make_unique<ReadOnlyDirectory>(fx.dir.path());
            },
            "attempt to write a readonly database.", false,
            "a pasta do arquivo é somente leitura, e a gravação precisa criar um arquivo temporário nela."},
        Way{"immutable file",
            [](FormFixture& fx) -> std::unique_ptr<Restriction> {
                if (!setImmutable(fx.db(), true)) return nullptr;
                setImmutable(fx.db(), false);
                return std::make_unique<ImmutableFile>(fx.db());
            },
            "attempt to write a readonly database.", true, "o arquivo está protegido contra gravação."},
        Way{"full disk", [](FormFixture&) -> std::unique_ptr<Restriction> { return std::make_unique<FullDisk>(); },
            // The size limit fails write() with EFBIG, which SQLite reports as
            // an I/O error; ENOSPC would read "database or disk is full".
            "disk I/O error.", false, "o sistema não deixa o arquivo crescer mais (limite de tamanho de arquivo)."}),
    [](const ::testing::TestParamInfo<Way>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// ---- the settings file --------------------------------------------------------

TEST(UnwritableSettings, AReadOnlyDirectoryAbandonsTheCloseAndKeepsTheOldFileWhole) {
    TempDir probe;
    {
        WithoutDacOverride caps;
        if (!permissionsBind(probe.path())) GTEST_SKIP() << "permission bits do not bind this process";
    }
    // The settings live apart from the table, as beside an installed program.
    TempDir data, program;
    const std::string db = data.file("banco.db");
    const std::string ini = program.file("config.ini");
    writeTable(db, library());
    const std::string old = "[Config]\r\nWordWrap=1\r\n; kept\r\n[Fonte]\r\nNome=Arial\r\nTamanho=12\r\n";
    std::ofstream(ini, std::ios::binary) << old;

    FakePlatform ui;
    TForm1 form(ui, ini);
    ui.form = &form;
    form.Table1.setPath(db);
    ASSERT_TRUE(form.dispatch([&] { form.FormCreate(); }));
    ui.setChecked(CheckBox::EditMode, true);
    form.dispatch([&] {
        form.Lista.select(form.Lista.nextInOrder(form.Lista.firstTopLevel()));
        form.ListaClick();
    });
    ui.type(Memo::Codigo, "saved before the settings");
    {
        WithoutDacOverride caps;
        fs::permissions(program.path(), fs::perms::owner_read | fs::perms::owner_exec);
        bool closes = true;
        EXPECT_FALSE(form.dispatch([&] { closes = form.FormCloseQuery(); }));
        fs::permissions(program.path(), fs::perms::owner_all);
    }
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Unable to write to " + ini + ".");
    EXPECT_EQ(bytesOf(ini), old);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(program.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"config.ini"}) << "a temporary file was left behind";
    // The pending edit was saved before the settings were tried.
    EXPECT_EQ(readTable(db)[1].codigo, "saved before the settings");

    // The window stayed open; once the directory is writable the close succeeds.
    bool closes = false;
    ASSERT_TRUE(form.dispatch([&] { closes = form.FormCloseQuery(); }));
    EXPECT_TRUE(closes);
    const std::string now = bytesOf(ini);
    EXPECT_NE(now.find("; kept\r\n"), std::string::npos);
    EXPECT_NE(now.find("Modo de edi\xE7\xE3o=1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace korvana::testing
