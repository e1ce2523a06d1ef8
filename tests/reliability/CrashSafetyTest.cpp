// A child process makes a stream of committed changes through the form and is
// killed with SIGKILL at random moments. Every change it reported as committed
// must be in the file, whole, and the file must pass SQLite's own check.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "form/Form.h"
#include "support/FakePlatform.h"
#include "support/TestTable.h"

namespace korvana::testing {
namespace {

// ---- the expected table, kept apart from the program's own code --------------

std::uint64_t hashRows(const std::vector<Row>& rows) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xFF) * 1099511628211ull;  // field separator
    };
    auto num = [&](const std::optional<std::int64_t>& v) { mix(v ? 'i' + std::to_string(*v) : "null"); };
    auto txt = [&](const std::optional<std::string>& v) { mix(v ? "t" + *v : "null"); };
    for (const Row& r : rows) {
        num(r.id);
        num(r.parentId);
        txt(r.categoria);
        txt(r.descricao);
        txt(r.codigo);
        txt(r.notas);
        mix("row");
    }
    return h;
}

// A category is told from a snippet only by the "-" in DESCRICAO; a NULL there counts as a
// snippet.
bool isCategoryRow(const Row& r) { return r.descricao && *r.descricao == "-"; }

struct Model {
    std::vector<Row> rows;

    Row* category(const std::string& name) {
        for (Row& r : rows)
            if (isCategoryRow(r) && r.categoria == name) return &r;
        return nullptr;
    }
    Row* snippet(const std::string& name) {
        for (Row& r : rows)
            if (!isCategoryRow(r) && r.descricao == name) return &r;
        return nullptr;
    }
    std::vector<std::string> names(bool categories) const {
        std::vector<std::string> out;
        for (const Row& r : rows) {
            if (isCategoryRow(r) != categories) continue;
            out.push_back(categories ? r.categoria.value_or("") : r.descricao.value_or(""));
        }
        return out;
    }
    // A category goes with every record whose ID or PARENTID lies in the
    // closure of its identifier under "is the parent of".
    void removeCategory(std::int64_t id) {
        std::set<std::int64_t> doomed{id};
        for (bool grew = true; grew;) {
            grew = false;
            for (const Row& r : rows)
                if (isCategoryRow(r) && r.parentId && doomed.count(*r.parentId) && r.id && doomed.insert(*r.id).second)
                    grew = true;
        }
        std::erase_if(rows, [&](const Row& r) {
            return (r.id && doomed.count(*r.id)) || (r.parentId && doomed.count(*r.parentId));
        });
    }
};

// ---- the child: a user who never stops editing ----------------------------------

class Pipe {
public:
    explicit Pipe(int fd) : fd_(fd) {}
    // Writes straight to the descriptor, with no buffer in the process: once this returns, the
    // line is in the kernel and outlives a SIGKILL. The loop finishes partial writes.
    void say(const std::string& line) {
        std::string s = line + "\n";
        const char* p = s.data();
        std::size_t left = s.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n <= 0) _exit(4);
            p += n;
            left -= std::size_t(n);
        }
    }

private:
    int fd_;
};

// The kind is compared along with the text, so a category and a snippet with the same label are
// not confused. Returns null when there is no such node.
Node* findNode(TForm1& f, const std::string& text, bool category) {
    for (Node* n = f.Lista.firstTopLevel(); n; n = f.Lista.nextInOrder(n))
        if (n->text == text && n->data.EhCategoria == category) return n;
    return nullptr;
}

[[noreturn]] void editForever(const std::string& db, unsigned seed, int round, int reportFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(60);  // never outlives a parent that failed to kill it
    Pipe out(reportFd);
    // Uses _exit because this is a fork of the test program: a normal exit would run the parent's
    // exit handlers and flush its stdio buffers a second time.
    auto fail = [&](const std::string& why) {
        out.say("E " + why);
        _exit(3);
    };

    FakePlatform ui;
    TForm1 f(ui, db + ".config.ini");
    ui.form = &f;
    f.Table1.setPath(db);
    if (!f.dispatch([&] { f.FormCreate(); }) || !ui.messages.empty()) fail("start-up failed");
    ui.setChecked(CheckBox::EditMode, true);

    Model m{readTable(db)};
    std::mt19937 rng(seed);
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    int counter = 0;
    auto freshName = [&](char kind) {
        return std::string(1, kind) + std::to_string(round) + "_" + std::to_string(counter++);
    };
    auto click = [&](Node* n) {
        if (!n) fail("node missing from the tree");
        if (!f.dispatch([&] {
                f.Lista.select(n);
                f.ListaClick();
            }))
            fail("click: " + ui.errors.back());
    };
    // Reports the state the file will hold once the command commits, runs
    // it, then reports that it did.
    auto command = [&](const Model& after, const std::function<void()>& handler) {
        const std::string h = std::to_string(hashRows(after.rows));
        out.say("P " + h);
        if (!f.dispatch(handler)) fail("command: " + ui.errors.back());
        if (!ui.messages.empty()) fail("message: " + ui.messages.back());
        m = after;
        out.say("C " + h);
    };

    for (;;) {
        const auto cats = m.names(true);
        const auto snips = m.names(false);
        // Past a few hundred records, removals take over so the table stays small.
        const int op = m.rows.size() > 400 ? 88 + int(rng() % 12) : int(rng() % 100);
        Model next = m;
        // Without categories the only possible step is to add one; this also keeps pick, which
        // divides by the size, away from an empty list. With 40 categories or more, an op below 8
        // falls through to the subcategory branch.
        if (cats.empty() || (op < 8 && cats.size() < 40)) {
            const std::string name = freshName('c');
            // ProximoID is read before the command runs, as the identifier the new category is
            // expected to get.
            next.rows.push_back(Row{f.ProximoID, 0, name, std::string("-"), std::nullopt, std::nullopt});
            ui.inputAnswers.push_back(name);
            command(next, [&] { f.AddPastaClick(Sender::AddPasta); });
        } else if (op < 14) {
            const std::string parent = pick(cats);
            click(findNode(f, parent, true));
            const std::string name = freshName('c');
            // The click has to come first: IDAtual is read after it, as the PARENTID of the new
            // row.
            next.rows.push_back(Row{f.ProximoID, f.IDAtual, name, std::string("-"), std::nullopt, std::nullopt});
            ui.inputAnswers.push_back(name);
            command(next, [&] { f.AddPastaClick(Sender::AddSub); });
        } else if (op < 34 || snips.empty()) {
            const std::string cat = pick(cats);
            click(findNode(f, cat, true));
            const std::string name = freshName('s');
            // A snippet's ID is that of its category, and its CATEGORIA is an empty text, not
            // NULL; the hash tells the two apart.
            next.rows.push_back(Row{*m.category(cat)->id, 0, std::string(), name, std::nullopt, std::nullopt});
            ui.inputAnswers.push_back(name);
            command(next, [&] { f.AddPastaClick(Sender::AddSnippet); });
        } else if (op < 64) {
            const std::string s = pick(snips);
            // The snippet is clicked before anything is typed, because showing it fills the memos.
            click(findNode(f, s, false));
            const std::string code = "code " + std::to_string(rng()) + "\r\n" + std::string(rng() % 3000, 'x');
            const std::string notes = "notes " + std::to_string(counter++);
            // Code and notes change in one command, so a file with only one of them new matches
            // neither permitted hash.
            Row* r = next.snippet(s);
            r->codigo = code;
            r->notas = notes;
            ui.type(Memo::Codigo, code);
            ui.type(Memo::Notas, notes);
            command(next, [&] { f.AtualizaSnipClick(Sender::AtualizaSnip); });
        } else if (op < 76) {
            const bool category = rng() % 3 == 0;
            const std::string old = category ? pick(cats) : pick(snips);
            Node* n = findNode(f, old, category);
            click(n);
            const std::string name = freshName(category ? 'c' : 's');
            if (category)
                next.category(old)->categoria = name;
            else
                next.snippet(old)->descricao = name;
            command(next, [&] {
                // The throw keeps a refused rename from reaching the "C" report.
                if (!f.ListaEdited(n, name)) throw std::runtime_error("rename refused");
            });
        } else if (op < 88) {
            const std::string s = pick(snips);
            const std::string target = pick(cats);
            click(findNode(f, s, false));
            // Moving changes only the ID; the row keeps its place. The target may be the category
            // the snippet is already in, and then the expected state equals the present one.
            next.snippet(s)->id = *m.category(target)->id;
            Node* t = findNode(f, target, true);
            command(next, [&] { f.ListaDragDrop(true, HitZone::OnItem, t); });
        } else if (op < 97 || m.rows.size() < 30) {
            const std::string s = pick(snips);
            click(findNode(f, s, false));
            std::erase_if(next.rows, [&](const Row& r) { return !isCategoryRow(r) && r.descricao == s; });
            ui.confirmAnswers.push_back(true);
            command(next, [&] { f.ApagarClick(); });
        } else {
            const std::string c = pick(cats);
            click(findNode(f, c, true));
            next.removeCategory(*m.category(c)->id);
            ui.confirmAnswers.push_back(true);
            command(next, [&] { f.ApagarClick(); });
        }
    }
}

// ---- the parent -----------------------------------------------------------------

std::string integrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    // Read-write, as the program opens it: a journal left by the kill is rolled back here.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it must be closed as well.
        sqlite3_close(db);
        return "cannot open";
    }
    // A sound file gives the single row "ok". Several problems are run together, and a failed
    // prepare leaves the text empty, so neither equals "ok".
    std::string result;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

struct RoundReport {
    std::vector<std::string> lines;
    bool journalLeft = false;
};

RoundReport runAndKill(const std::string& db, unsigned seed, int round, std::chrono::milliseconds after) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(fds[0]);
        editForever(db, seed, round, fds[1]);
    }
    close(fds[1]);
    // Read the reports as they come so the child never blocks on a full
    // pipe, and kill it when the moment comes.
    std::string data;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + after;
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) > 0) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                open = false;
            else
                data.append(buf, std::size_t(n));
        }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    RoundReport report;
    report.journalLeft = std::filesystem::exists(db + "-journal");
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) data.append(buf, std::size_t(n));
    close(fds[0]);
    std::size_t start = 0;
    for (std::size_t i; (i = data.find('\n', start)) != std::string::npos; start = i + 1)
        report.lines.push_back(data.substr(start, i - start));
    return report;
}

std::vector<Row> startingLibrary() {
    std::vector<Row> rows = {category(1, 0, "C"), category(2, 0, "Python"), category(3, 1, "Ponteiros")};
    for (int i = 0; i < 30; ++i)
        rows.push_back(snippet(1 + i % 3, "start" + std::to_string(i), "int x = " + std::to_string(i) + ";"));
    return rows;
}

TEST(CrashSafety, EveryReportedCommitSurvivesSigkillAtRandomMoments) {
    TempDir dir;
    const std::string db = dir.file("banco.db");
    writeTable(db, startingLibrary());

    const int rounds = 30;
    // The fixed seed repeats the delays (20 to 419 ms) and the children's seeds, but where in its
    // work a child is hit still depends on timing.
    std::mt19937 rng(20240607);
    int commits = 0, killedInsideACommand = 0, journalsLeft = 0;
    std::uint64_t current = hashRows(readTable(db));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto after = std::chrono::milliseconds(20 + rng() % 400);
        RoundReport r = runAndKill(db, unsigned(rng()), round, after);
        for (const auto& line : r.lines) ASSERT_NE(line[0], 'E') << line;

        // The file holds the last state reported committed, or the state of
        // the command that was running when the kill came, if it got that far.
        std::uint64_t committed = current;
        // After "P a", "C a", "P b" the committed state is a and b is in flight, so the file may
        // hold either. After a closing "C b" only b will do.
        std::optional<std::uint64_t> inFlight;
        for (const auto& line : r.lines) {
            std::uint64_t h = std::stoull(line.substr(2));
            if (line[0] == 'P') inFlight = h;
            if (line[0] == 'C') {
                committed = h;
                inFlight.reset();
                ++commits;
            }
        }
        if (inFlight) ++killedInsideACommand;
        if (r.journalLeft) ++journalsLeft;

        ASSERT_EQ(integrityCheck(db), "ok");
        const std::uint64_t found = hashRows(readTable(db));
        ASSERT_TRUE(found == committed || (inFlight && found == *inFlight))
            << "the file lost or half-applied a committed change";
        // Takes what was found, not the last reported state: a command may have committed without
        // living to say so, and the next child starts from the file.
        current = found;
    }
    // Figures for docs/reliability.md.
    RecordProperty("rounds", rounds);
    RecordProperty("commits", commits);
    RecordProperty("killed_inside_a_command", killedInsideACommand);
    RecordProperty("journals_left_by_the_kill", journalsLeft);
    std::printf("rounds %d, committed changes %d, killed inside a command %d, hot journals %d\n", rounds, commits,
                killedInsideACommand, journalsLeft);
    EXPECT_GT(commits, 0) << "the child made no change: the test proved nothing";
}

}  // namespace
}  // namespace korvana::testing
