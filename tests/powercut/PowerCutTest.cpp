// Every writing command survives a power cut at any moment: the disk keeps
// only what was synced, plus a random part of what was written since (whole
// sectors and torn ones), and a folder entry that was changed but never
// synced is as it was. Afterwards the library, opened through the real VFS,
// passes PRAGMA integrity_check and holds exactly the state before the
// command or the state after it; once the command has returned, the state
// after it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "interchange/JsonExchange.h"
#include "interchange/ParadoxConversion.h"
#include "interchange/ParadoxFixture.h"
#include "powercut/SimulatedDisk.h"
#include "support/Files.h"
#include "support/FormFixture.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

// What a file holds, read through the real VFS as the next start would:
// a hot journal is rolled back first. "absent", the bytes of a file that is
// not SQLite, or the rows; a damaged library says so.
std::string stateOf(const std::string& path) {
    if (!fs::exists(path)) return "absent";
    if (bytesOf(path).rfind("SQLite format 3", 0) != 0) return "bytes:" + bytesOf(path);
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
        out = std::string("cannot open: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return out;
    }
    auto rows = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::string("error: ") + sqlite3_errmsg(db);
        std::string text;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* p = sqlite3_column_text(st, c);
                text += std::to_string(sqlite3_column_type(st, c)) + ":" +
                        (p ? std::string(reinterpret_cast<const char*>(p), std::size_t(sqlite3_column_bytes(st, c)))
                           : std::string()) +
                        "|";
            }
            text += "\n";
        }
        if (rc != SQLITE_DONE) text += std::string("error: ") + sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return text;
    };
    const std::string integrity = rows("PRAGMA integrity_check");
    if (integrity != "3:ok|\n")
        out = "integrity: " + integrity;
    else
        out = rows("SELECT rowid, ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS FROM snippets ORDER BY rowid");
    // A journal whose header never reached the disk may be left: it is not
    // hot, SQLite ignores it and deletes it at the next write.
    sqlite3_close(db);
    return out;
}

// One run of a command on a fresh folder.
class Run {
public:
    virtual ~Run() = default;
    virtual std::string folder() const = 0;
    // What the library is now, and anything else the command must keep.
    virtual std::string state() const { return stateOf(folder() + "/banco.db"); }
    virtual bool command() = 0;  // true when it reported success
    virtual void close() {}      // lets go of every file
};

// ---- the program's commands, through the form -----------------------------------

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one", "n1"), snippet(1, "s2", "two"), category(2, 0, "B"),
            category(3, 2, "B1"), snippet(3, "deep", "x")};
}

struct FormCommand {
    const char* name;
    const char* select;
    std::string typed;  // typed into the code before the command, if any
    std::function<void(FormFixture&)> run;
};

const FormCommand kFormCommands[] = {
    {"add category", "A", "",
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddPasta);
     }},
    {"add subcategory", "A", "",
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSub);
     }},
    {"add snippet", "B1", "",
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSnippet);
     }},
    {"save", "s1", "typed code\r\nline two", [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
    {"the save on leaving edit mode", "s1", "typed", [](FormFixture& fx) { fx.ui.setChecked(CheckBox::EditMode, false); }},
    {"the refresh's save", "s2", std::string(5000, 'r'), [](FormFixture& fx) { fx.f().SpeedButton1Click(); }},
    {"rename snippet", "s1", "", [](FormFixture& fx) { fx.f().ListaEdited(fx.node("s1"), "novo"); }},
    {"rename category", "B", "", [](FormFixture& fx) { fx.f().ListaEdited(fx.node("B"), "B2"); }},
    {"move snippet", "s1", "", [](FormFixture& fx) { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B1")); }},
    {"remove snippet", "s2", "",
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
    {"remove category", "B", "",
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
};

class FormRun : public Run {
public:
    explicit FormRun(const FormCommand& c) : c_(c) {
        fx_.start(library());
        fx_.editMode(true);
        fx_.click(c.select);
        if (!c.typed.empty()) fx_.ui.type(Memo::Codigo, c.typed);
    }
    std::string folder() const override { return fx_.dir.path().string(); }
    bool command() override { return fx_.run([&] { c_.run(fx_); }) && fx_.ui.errors.empty(); }
    void close() override { fx_.form.reset(); }

private:
    const FormCommand& c_;
    FormFixture fx_;
};

// ---- converting a Paradox table, importing JSON ----------------------------------

class ConversionRun : public Run {
public:
    ConversionRun() {
        writeParadoxTable(at("banco.db"), at("banco.mb"), standardFields(),
                          {{1LL, 0LL, std::string("Caf\xe9"), std::string("-"), {}, {}},
                           {1LL, 0LL, {}, std::string("s"), std::string(3000, 'c'), std::string("n")},
                           {2LL, 1LL, std::string("Sub"), std::string("-"), {}, {}}});
        table_ = bytesOf(at("banco.db"));
        blob_ = bytesOf(at("banco.mb"));
    }
    std::string folder() const override { return dir_.path().string(); }
    // The library, and once it is there, the originals kept beside it.
    std::string state() const override {
        std::string s = stateOf(at("banco.db"));
        if (s.rfind("bytes:", 0) == 0) return s == "bytes:" + table_ ? "the Paradox table" : "a damaged table";
        const bool kept = fs::exists(at("banco.paradox.db")) && bytesOf(at("banco.paradox.db")) == table_ &&
                          fs::exists(at("banco.paradox.mb")) && bytesOf(at("banco.paradox.mb")) == blob_;
        return s + (kept ? "\n(originals kept)" : "\n(ORIGINALS LOST)");
    }
    bool command() override {
        try {
            interchange::convertParadox(at("banco.db"));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    std::string at(const char* name) const { return dir_.file(name); }
    TempDir dir_;
    std::string table_, blob_;
};

class ImportRun : public Run {
public:
    ImportRun() {
        const std::string source = dir_.file("source.db");
        writeTable(source, library());
        interchange::exportJson(source, dir_.file("in.json"));
        fs::remove(source);
    }
    std::string folder() const override { return dir_.path().string(); }
    bool command() override {
        try {
            interchange::importJson(dir_.file("in.json"), dir_.file("banco.db"));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    TempDir dir_;
};

struct Scenario {
    std::string name;
    std::function<std::unique_ptr<Run>()> make;
};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> all;
    for (const FormCommand& c : kFormCommands)
        all.push_back({c.name, [&c] { return std::make_unique<FormRun>(c); }});
    all.push_back({"convert a Paradox table", [] { return std::make_unique<ConversionRun>(); }});
    all.push_back({"import JSON", [] { return std::make_unique<ImportRun>(); }});
    return all;
}

constexpr int kRandomWrites = 6;  // write events cut at, per scenario, besides every sync and entry
constexpr int kDropSeeds = 3;     // drop patterns per cut point

TEST(PowerCut, EveryCommandLeavesTheStateBeforeOrAfterItAndKeepsWhatItReported) {
    powercut::install((fs::temp_directory_path() / "korvana-test-").string());
    int cutPoints = 0, runs = 0, before = 0, after = 0, scenariosRun = 0;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // A run without a cut: how many events, the states around it.
        std::string stateBefore, stateAfter;
        std::vector<powercut::EventKind> events;
        {
            auto run = scenario.make();
            stateBefore = run->state();
            powercut::arm(run->folder(), -1, 0);
            ASSERT_TRUE(run->command());
            events = powercut::events();
            run->close();
            powercut::disarmAndApplyCut();
            stateAfter = run->state();
        }
        ASSERT_NE(stateBefore, stateAfter);
        ASSERT_EQ(stateAfter.find("integrity"), std::string::npos) << stateAfter;
        ASSERT_EQ(stateAfter.find("LOST"), std::string::npos) << stateAfter;

        // Every sync and every folder change, some writes, and the moment the
        // command has returned.
        std::set<long> points;
        std::vector<long> writes;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == powercut::EventKind::Write || events[i] == powercut::EventKind::Truncate)
                writes.push_back(long(i));
            else
                points.insert(long(i));
        }
        std::mt19937_64 pick(0x5eed0000 + scenariosRun);
        for (int i = 0; i < kRandomWrites && !writes.empty(); ++i) points.insert(writes[pick() % writes.size()]);
        points.insert(long(events.size()));
        int kinds[5] = {};
        for (powercut::EventKind k : events) ++kinds[int(k)];
        std::printf("%s: %zu events (%d writes, %d truncations, %d syncs, %d folder syncs, %d folder changes), "
                    "%zu cut points\n",
                    scenario.name.c_str(), events.size(), kinds[0], kinds[1], kinds[2], kinds[3], kinds[4],
                    points.size());

        for (long at : points) {
            ++cutPoints;
            for (int seed = 0; seed < kDropSeeds; ++seed) {
                SCOPED_TRACE("cut before event " + std::to_string(at) + " of " + std::to_string(events.size()) +
                             ", drops " + std::to_string(seed));
                auto run = scenario.make();
                powercut::arm(run->folder(), at, 1000 * std::uint64_t(at) + std::uint64_t(seed));
                const bool ok = run->command();
                powercut::cutNow();
                run->close();
                ASSERT_TRUE(powercut::disarmAndApplyCut());
                ++runs;
                EXPECT_TRUE(ok);
                const std::string state = run->state();
                if (at == long(events.size())) {
                    EXPECT_EQ(state, stateAfter) << "a command that returned was lost";
                } else {
                    EXPECT_TRUE(state == stateBefore || state == stateAfter) << state;
                }
                before += state == stateBefore;
                after += state == stateAfter;
            }
        }
        ++scenariosRun;
    }
    std::printf("power cuts: %d scenarios, %d cut points, %d runs; the state before the command %d times, "
                "after it %d times\n",
                scenariosRun, cutPoints, runs, before, after);
}

}  // namespace
}  // namespace korvana::testing
