// Commands known to be unsafe, each caught by one part of the model: if the
// model stopped dropping what a real disk can drop, one of them would pass.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "powercut/Harness.h"
#include "store/History.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/TestTable.h"

namespace korvana::testing::powercut {
namespace {

namespace fs = std::filesystem;

bool sql(const std::string& path, const std::string& script) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Syncing the folder's descriptor makes its names durable, new and renamed ones alike; it does not
// stand in for a sync of the files' contents.
bool syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Two rows that belong to one add. The controls put BEGIN before them and COMMIT after, so the
// text has to end with a semicolon.
const std::string kAdd = "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (9, 0, 'New', '-');"
                         "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO) VALUES (9, 0, '', 's', '" +
                         std::string(3000, 'x') + "');";

// One run of a control in a temporary folder of its own. The constructor builds the starting
// libraries before exercise() arms the model, so their writes are not among the events; body_ is
// the command under test, and only the names in files_ enter the compared state, so a leftover
// tmp.db does not count.
class ControlRun : public Run {
public:
    using Body = std::function<bool(const TempDir&)>;
    ControlRun(Body body, std::vector<std::string> files) : body_(std::move(body)), files_(std::move(files)) {
        writeTable(dir_.file("banco.db"), {category(1, 0, "A"), snippet(1, "s", "code")});
        writeTable(dir_.file("nova.db"), {category(1, 0, "Restored")});
    }
    std::vector<std::string> folders() const override { return {dir_.path().string()}; }
    State state() const override {
        State s;
        // A missing file is recorded as "absent" instead of being left out, so nota.txt goes from
        // "absent" to its new text and each state has the same names.
        for (const std::string& f : files_)
            s[f] = f.ends_with(".db")         ? stateOf(dir_.file(f))
                   : fs::exists(dir_.file(f)) ? bytesOf(dir_.file(f))
                                              : "absent";
        return s;
    }
    bool command() override {
        try {
            return body_(dir_);
        } catch (const std::exception&) {
            // exercise() expects a failed command as false; an exception let through would end the
            // whole exercise.
            return false;
        }
    }
    bool acceptable(const State& s, const State& before, const State& after) const override {
        // Linking and renaming are two steps, so one state between them is also allowed: banco.db
        // still old and antiga.db already naming the same old library. The new banco.db with
        // antiga.db absent stays unacceptable, because the old library would then have no name.
        if (!s.count("antiga.db")) return Run::acceptable(s, before, after);
        State linked = before;
        linked["antiga.db"] = before.at("banco.db");
        return s == before || s == after || s == linked;
    }

private:
    TempDir dir_;
    Body body_;
    std::vector<std::string> files_;
};

Scenario control(std::string name, const ControlRun::Body& body, const std::vector<std::string>& files = {"banco.db"}) {
    // The factory keeps copies of body and files, since exercise() calls it again for every run
    // and each needs a fresh folder.
    return {std::move(name), [body, files] { return std::make_unique<ControlRun>(body, files); }};
}

}  // namespace

std::vector<Scenario> controls() {
    return {
        // The state between the two is neither before nor after.
        control(
            "an add in two transactions",
            [](const TempDir& d) {
                // Each call commits on its own and with EXTRA, so both transactions are durable by
                // themselves and only the gap between them can show.
                return sql(d.file("banco.db"),
                           "PRAGMA synchronous = EXTRA;"
                           "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (9, 0, 'New', '-');") &&
                       sql(d.file("banco.db"), "PRAGMA synchronous = EXTRA;"
                                               "INSERT INTO snippets (ID, PARENTID, DESCRICAO) VALUES (9, 0, 's');");
            }),
        // A removal and its trash entry in two transactions: an entry with
        // the record still there lies between them.
        control("a removal whose trash entry is written on its own",
                [](const TempDir& d) {
                    SnippetTable t(d.file("banco.db"));
                    t.open();
                    {
                        SnippetTable::Transaction tx(t);
                        // The note is committed here, before the record is deleted below. stateOf
                        // reads the trash table too, so a cut between the two commits gives a text
                        // that matches neither end.
                        t.keepRemovalsInTrash(TrashNote{"s", false, 1, 1, "A"});
                        tx.commit();
                    }
                    t.goToRecord(2);
                    t.deleteRecord();
                    return true;
                }),
        // The journal's deletion is not synced: it comes back and rolls a reported commit away.
        control("an add with synchronous = FULL",
                [](const TempDir& d) {
                    return sql(d.file("banco.db"), "PRAGMA synchronous = FULL; BEGIN;" + kAdd + "COMMIT;");
                }),
        control("an add with synchronous = NORMAL",
                [](const TempDir& d) {
                    // Like FULL, NORMAL does not sync the folder after the journal is deleted;
                    // only EXTRA adds that.
                    return sql(d.file("banco.db"), "PRAGMA synchronous = NORMAL; BEGIN;" + kAdd + "COMMIT;");
                }),
        // Nothing synced: torn and lost pages.
        control("an add with synchronous = OFF",
                [](const TempDir& d) {
                    return sql(d.file("banco.db"), "PRAGMA synchronous = OFF; BEGIN;" + kAdd + "COMMIT;");
                }),
        // A new name whose folder was never synced.
        control("a library published without a folder sync",
                [](const TempDir& d) {
                    // A cut during the command may leave novo.db absent, which is the state
                    // before. Once the command has returned, the same result counts as a loss.
                    writeTable(d.file("tmp.db"), {category(1, 0, "New")});
                    return std::rename(d.file("tmp.db").c_str(), d.file("novo.db").c_str()) == 0;
                },
                {"novo.db"}),
        // SQLite's writes never synced before the name was given.
        control("a library renamed into place before it was synced",
                [](const TempDir& d) {
                    // The folder sync at the end keeps the new name, so a cut can leave novo.db in
                    // place without the pages it should hold.
                    return sql(d.file("tmp.db"),
                               "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                               "CREATE TABLE snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS);"
                               "INSERT INTO snippets VALUES (1, 0, 'New', '-', NULL, NULL);") &&
                           std::rename(d.file("tmp.db").c_str(), d.file("novo.db").c_str()) == 0 &&
                           syncFolder(d.path());
                },
                {"novo.db"}),
        // The program's own writes never synced.
        control("a text file written without a sync",
                [](const TempDir& d) {
                    {
                        // The inner scope closes the stream, which hands its buffer to the system
                        // before the rename; closing does not sync.
                        std::ofstream out(d.file("nota.tmp"), std::ios::binary);
                        out << "the new text";
                    }
                    return std::rename(d.file("nota.tmp").c_str(), d.file("nota.txt").c_str()) == 0 &&
                           syncFolder(d.path());
                },
                {"nota.txt"}),
        // Only a failing sync shows it.
        control("a file whose failed sync is ignored",
                [](const TempDir& d) {
                    // While syncs succeed, the order is sound: contents, name, folder. When
                    // exercise() makes this fsync fail, the command still returns true, and the
                    // state after the cut is then held to the new text.
                    const int fd = ::open(d.file("nota.tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (fd < 0 || ::write(fd, "text", 4) != 4) return false;
                    ::fsync(fd);  // its answer ignored
                    ::close(fd);
                    return std::rename(d.file("nota.tmp").c_str(), d.file("nota.txt").c_str()) == 0 &&
                           syncFolder(d.path());
                },
                {"nota.txt"}),
        // Only a folder that keeps a later change and drops an earlier one shows it.
        control("the old library's new name not synced before the replacing rename",
                [](const TempDir& d) {
                    // One folder sync covers both the link and the rename. Before it, the rename
                    // may survive while the link is dropped, leaving banco.db restored and
                    // antiga.db absent, which acceptable() refuses.
                    return ::link(d.file("banco.db").c_str(), d.file("antiga.db").c_str()) == 0 &&
                           std::rename(d.file("nova.db").c_str(), d.file("banco.db").c_str()) == 0 &&
                           syncFolder(d.path());
                },
                {"banco.db", "antiga.db"}),
    };
}

}  // namespace korvana::testing::powercut
