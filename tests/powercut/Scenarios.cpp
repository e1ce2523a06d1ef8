// Every command of the program that writes, as a power cut meets it.
#include <filesystem>
#include <functional>

#include "backup/Backup.h"
#include "interchange/JsonExchange.h"
#include "interchange/ParadoxConversion.h"
#include "interchange/ParadoxFixture.h"
#include "powercut/Harness.h"
#include "store/History.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "tools/KorvanaDb.h"

namespace korvana::testing::powercut {
namespace {

namespace fs = std::filesystem;

// The order of the rows matters: UntrashRun deletes records 4, 5 and 6, which must stay B, B1 and
// the snippet deep. The form commands find their nodes by these names, so renaming a row means
// changing kFormCommands too.
std::vector<Row> libraryRows() {
    return {category(1, 0, "A"), snippet(1, "s1", "one", "n1"), snippet(1, "s2", "two"),
            category(2, 0, "B"), category(3, 2, "B1"),          snippet(3, "deep", "x")};
}

// Nothing here matches libraryRows, so a state shows at once whether a file holds the library or
// the other content. RestoreRun uses it for the copy, DailyRun for the older copies.
std::vector<Row> otherRows() {
    return {category(1, 0, "Copy"), snippet(1, "kept", std::string(3000, 'k'), "notes"), category(2, 1, "Sub")};
}

// ---- the program's commands, through the form -----------------------------------

struct FormCommand {
    const char* name;
    // Clicked after prepare has run and before anything is typed.
    const char* select;
    std::string typedCode, typedNotes;  // typed before the command, if any
    std::function<void(FormFixture&)> run;
    std::function<void(FormFixture&)> prepare = {};  // before the selection, if anything
};

// Used as a prepare step, so the removal is finished while the run is being built and belongs to
// the state before the command. The confirmation is queued ahead of the click that uses it.
void removeB(FormFixture& fx) {
    fx.click("B");
    fx.ui.confirmAnswers.push_back(true);
    fx.run([&] { fx.f().ApagarClick(); });
}

// The table must live as long as the program: scenarios() captures references to its elements and
// each FormRun keeps one. Every command queues the answers it needs before it calls the form.
const FormCommand kFormCommands[] = {
    {"add category", "A", "", "",
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddPasta);
     }},
    {"add subcategory", "A", "", "",
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSub);
     }},
    {"add snippet", "B1", "", "",
     [](FormFixture& fx) {
         fx.ui.inputAnswers.push_back("Nova");
         fx.f().AddPastaClick(Sender::AddSnippet);
     }},
    {"save", "s1", "typed code\r\nline two", "",
     [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
    {"save of code and notes together", "s2", std::string(2000, 'c'), "new notes\r\n" + std::string(2000, 'n'),
     [](FormFixture& fx) { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); }},
    {"the save on leaving edit mode", "s1", "typed", "",
     [](FormFixture& fx) { fx.ui.setChecked(CheckBox::EditMode, false); }},
    {"the refresh's save", "s2", std::string(5000, 'r'), "", [](FormFixture& fx) { fx.f().SpeedButton1Click(); }},
    {"rename snippet", "s1", "", "", [](FormFixture& fx) { fx.f().ListaEdited(fx.node("s1"), "novo"); }},
    {"rename category", "B", "", "", [](FormFixture& fx) { fx.f().ListaEdited(fx.node("B"), "B2"); }},
    {"move snippet", "s1", "", "", [](FormFixture& fx) { fx.f().ListaDragDrop(true, HitZone::OnItem, fx.node("B1")); }},
    // Ctrl+X on s1, a click on B1, Ctrl+V: the paste selects the cut node
    // again and drops it on the node selected before.
    {"paste of a cut snippet", "B1", "", "",
     [](FormFixture& fx) {
         // The target has to be read before the next line moves the selection to s1; read
         // afterwards, it would be s1 itself and the snippet would be dropped on its own node.
         Node* target = fx.f().Lista.selected();
         fx.f().Lista.select(fx.node("s1"));
         fx.f().ListaDragDrop(true, HitZone::OnItem, target);
     }},
    {"remove snippet", "s2", "", "",
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
    {"remove category", "B", "", "",
     [](FormFixture& fx) {
         fx.ui.confirmAnswers.push_back(true);
         fx.f().ApagarClick();
     }},
    {"undo of a removal", "A", "", "", [](FormFixture& fx) { fx.f().DesfazerClick(); }, removeB},
    {"putting back from the trash", "A", "", "",
     [](FormFixture& fx) {
         // Choice 0 is what removeB put in the trash during prepare.
         fx.ui.trashChoices.push_back(0);
         fx.f().LixeiraClick();
     },
     removeB},
    {"restoring an earlier version", "s1", "", "",
     [](FormFixture& fx) {
         fx.ui.versionChoices.push_back(0);
         fx.f().VersoesClick();
     },
     [](FormFixture& fx) {
         // Saving "second" over the original "one" gives s1 an earlier version for the command to
         // go back to.
         fx.click("s1");
         fx.ui.type(Memo::Codigo, "second");
         fx.run([&] { fx.f().AtualizaSnipClick(Sender::AtualizaSnip); });
     }},
};

// Builds a library, brings the form to the moment just before the command, and leaves only the
// command itself for command(). Whatever the constructor does is therefore part of the state
// before.
class FormRun : public Run {
public:
    // The order counts. Edit mode comes on before anything is typed, by prepare or here. The
    // selection comes after prepare, which moves it: removeB clicks B and then removes it. Typing
    // comes last and stays unsaved, so that the command has something to write.
    explicit FormRun(const FormCommand& c) : c_(c) {
        fx_.start(libraryRows());
        fx_.editMode(true);
        if (c.prepare) c.prepare(fx_);
        fx_.click(c.select);
        if (!c.typedCode.empty()) fx_.ui.type(Memo::Codigo, c.typedCode);
        if (!c.typedNotes.empty()) fx_.ui.type(Memo::Notas, c.typedNotes);
    }
    std::vector<std::string> folders() const override { return {fx_.dir.path().string()}; }
    // Success needs both a run that returned true and no error shown to the user. An error in the
    // form makes this false even when the call itself came back normally.
    bool command() override {
        return fx_.run([&] { c_.run(fx_); }) && fx_.ui.errors.empty();
    }
    // Only the form goes; the fixture and its folder stay, so the library can still be read
    // afterwards.
    void close() override { fx_.form.reset(); }

private:
    // Refers into kFormCommands and does not own the entry.
    const FormCommand& c_;
    FormFixture fx_;
};

// ---- korvana-db -------------------------------------------------------------------

std::FILE* devNull() {
    // Opened on the first call and shared by every later run as both output streams of the tool.
    static std::FILE* f = std::fopen("/dev/null", "w");
    return f;
}

// korvana-db with these arguments, as its main runs them: exit code 0.
bool korvanaDb(std::vector<std::string> args) {
    // The program's name takes the place of argv[0]. It must go in before the pointers below are
    // collected, because an insertion moves the strings. For {"new", path} the result is argc 3
    // and four pointers, the last one null.
    args.insert(args.begin(), "korvana-db");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = int(args.size());
    return tools::runKorvanaDb(argc, argv.data(), {devNull(), devNull()}) == 0;
}

// Runs one korvana-db command in a folder of its own. Used as it stands, it starts from an empty
// folder; the derived classes fill the folder in their constructors, which works because dir_ is
// built with the base part first.
class ToolRun : public Run {
public:
    // The arguments come from a function, not a list, because they contain paths in a folder that
    // exists only once this object has been built.
    explicit ToolRun(std::function<std::vector<std::string>(const TempDir&)> args) : args_(std::move(args)) {}
    std::vector<std::string> folders() const override { return {dir_.path().string()}; }
    bool command() override { return korvanaDb(args_(dir_)); }

protected:
    TempDir dir_;
    std::function<std::vector<std::string>(const TempDir&)> args_;
};

// backup: the library and its copy.
class BackupRun : public ToolRun {
public:
    // Only the library is written here; copia.db does not exist yet, so its state before the
    // command is "absent".
    BackupRun()
        : ToolRun([](const TempDir& d) {
              return std::vector<std::string>{"backup", d.file("banco.db"), d.file("copia.db")};
          }) {
        writeTable(dir_.file("banco.db"), libraryRows());
    }
    // The source is included as well as the copy, so a backup that harmed the library it reads
    // from would show up too.
    State state() const override {
        return {{"banco.db", stateOf(dir_.file("banco.db"))}, {"copia.db", stateOf(dir_.file("copia.db"))}};
    }
};

// untrash: a library whose category B went to the trash.
class UntrashRun : public ToolRun {
public:
    // The constructor does the removal that the command takes back. Both the transaction and the
    // table end with the constructor, in that order, before the tool opens the same file.
    UntrashRun()
        : ToolRun([](const TempDir& d) {
              return std::vector<std::string>{"untrash", "1", d.file("banco.db")};
          }) {
        writeTable(dir_.file("banco.db"), libraryRows());
        SnippetTable t(dir_.file("banco.db"));
        t.open();
        SnippetTable::Transaction tx(t);
        // The note has to be set before the deletion, and both happen inside one transaction.
        t.keepRemovalsInTrash(TrashNote{"B", true, 2, 0, ""});
        // The last three of libraryRows: B, its subcategory B1 and the snippet deep inside it.
        t.deleteRecords({4, 5, 6});
        tx.commit();
    }
};

// restore: the library, the copy, and the replaced library under its dated name.
class RestoreRun : public ToolRun {
public:
    // The two files start with different rows, so the content of banco.db tells whether the
    // restore took place.
    RestoreRun()
        : ToolRun([](const TempDir& d) {
              return std::vector<std::string>{"restore", d.file("copia.db"), d.file("banco.db")};
          }) {
        writeTable(dir_.file("banco.db"), libraryRows());
        writeTable(dir_.file("copia.db"), otherRows());
    }
    State state() const override {
        State s{{"banco.db", stateOf(dir_.file("banco.db"))}, {"copia.db", stateOf(dir_.file("copia.db"))}};
        // The dated name can differ from run to run, so kept libraries are numbered instead: the
        // first becomes "kept 1". Without this, states of two runs could not be compared.
        int kept = 0;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename().string().starts_with("banco-antes-de-restaurar-"))
                s["kept " + std::to_string(++kept)] = stateOf(e.path().string());
        return s;
    }
    // The library's dated name may come before the copy takes its place.
    bool acceptable(const State& s, const State& before, const State& after) const override {
        // The third allowed state is the one before with one entry more: "kept 1" holding the old
        // library's rows, while banco.db still holds them as well.
        State linked = before;
        linked["kept 1"] = before.at("banco.db");
        return s == before || s == after || s == linked;
    }
};

// The daily copy: the library's folder and the user's data folder.
class DailyRun : public Run {
public:
    // With 0 the data folder stays empty, so the command has to create the whole path down to its
    // copy. With 8 there are copies for the eight days before kToday, from 1 January 2027 back to
    // 25 December 2026.
    explicit DailyRun(int olderCopies) {
        writeTable(dir_.file("banco.db"), libraryRows());
        if (olderCopies == 0) return;
        const fs::path folder = root() / backup::backupFolderName(dir_.file("banco.db"));
        fs::create_directories(folder);
        // The same text, line end included, that state() later recognises as the library's path.
        writeBytes((folder / "biblioteca.txt").string(),
                   backup::libraryIdentity(dir_.file("banco.db")).string() + "\n");
        // One table is built and then copied under each date; the template is removed below so
        // that it does not count as a file of the state before.
        writeTable((folder / "old.db").string(), otherRows());
        for (int i = 1; i <= olderCopies; ++i)
            fs::copy_file(folder / "old.db", folder / (backup::dateText(kToday - std::chrono::days(i)) + ".db"));
        fs::remove(folder / "old.db");
    }
    std::vector<std::string> folders() const override { return {dir_.path().string(), data_.path().string()}; }
    State state() const override {
        State s{{"banco.db", stateOf(dir_.file("banco.db"))}};
        // Each run has folders of its own: their names are left out.
        const std::string ours = backup::backupFolderName(dir_.file("banco.db"));
        const std::string identity = backup::libraryIdentity(dir_.file("banco.db")).string() + "\n";
        // Replaces the first occurrence only. A path such as korvana/backups/X/biblioteca.txt,
        // with X the folder's name for this library, becomes korvana/backups/(its
        // folder)/biblioteca.txt, the same in every run.
        auto replace = [](std::string text, const std::string& what, const std::string& by) {
            if (const std::size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), by);
            return text;
        };
        for (const auto& e : fs::recursive_directory_iterator(data_.path())) {
            const std::string name = fs::relative(e.path(), data_.path()).string();
            // A copy abandoned in the making is the next copy's to remove.
            if (!e.is_regular_file() || name.find(".parcial-") != std::string::npos) continue;
            std::string content =
                e.path().extension() == ".db" ? stateOf(e.path().string()) : bytesOf(e.path().string());
            // Only an exact match is renamed. A torn or half-written file keeps its own bytes and
            // so differs from both the old and the new state.
            if (content == identity) content = "(the library's path)";
            s[replace(name, ours, "(its folder)")] = content;
        }
        return s;
    }
    bool command() override {
        return backup::dailyBackup(dir_.file("banco.db"), root(), kToday).kind == backup::DailyResult::Made;
    }
    // Each copy, and the file naming the library, whole or absent; a copy
    // that failed may leave its record of the failure.
    bool acceptable(const State& s, const State& before, const State& after) const override {
        // The failure record is dropped from the state under test alone. The other files are
        // judged one by one, because this command changes several of them and a cut may fall
        // between two changes.
        State rest = s;
        std::erase_if(rest, [](const auto& e) { return e.first.ends_with("/falha.txt"); });
        return eachFileOldOrNew(rest, before, after);
    }

private:
    // A fixed day gives the copies the same names in every run, which the comparison of states by
    // file name depends on.
    static constexpr backup::Date kToday = backup::Date(std::chrono::year(2027) / 1 / 2);
    fs::path root() const { return data_.path() / "korvana" / "backups"; }
    TempDir dir_, data_;
};

// ---- converting a Paradox table, importing JSON ----------------------------------

class ConversionRun : public Run {
public:
    // The rows include a byte that is not valid UTF-8 and a long text of 3000 characters. Both
    // files are then read back, to be compared byte for byte with what the conversion keeps.
    ConversionRun() {
        writeParadoxTable(at("banco.db"), at("banco.mb"), standardFields(),
                          {{1LL, 0LL, std::string("Caf\xe9"), std::string("-"), {}, {}},
                           {1LL, 0LL, {}, std::string("s"), std::string(3000, 'c'), std::string("n")},
                           {2LL, 1LL, std::string("Sub"), std::string("-"), {}, {}}});
        table_ = bytesOf(at("banco.db"));
        blob_ = bytesOf(at("banco.mb"));
    }
    std::vector<std::string> folders() const override { return {dir_.path().string()}; }
    // The library, and once it is there, the originals kept beside it.
    State state() const override {
        // The prefix "bytes:" marks a file that is not SQLite, so the conversion has not replaced
        // it yet. That state has no "originals" entry; any other content of banco.db does, and it
        // says "kept" only when both renamed files equal the bytes saved by the constructor.
        std::string s = stateOf(at("banco.db"));
        if (s.rfind("bytes:", 0) == 0)
            return {{"banco.db", s == "bytes:" + table_ ? "the Paradox table" : "a damaged table"}};
        const bool kept = fs::exists(at("banco.paradox.db")) && bytesOf(at("banco.paradox.db")) == table_ &&
                          fs::exists(at("banco.paradox.mb")) && bytesOf(at("banco.paradox.mb")) == blob_;
        return {{"banco.db", s}, {"originals", kept ? "kept" : "LOST"}};
    }
    // An exception counts as a reported failure, so it must not leave this method.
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
    // The JSON comes from exporting a throwaway library, which is then deleted. The folder the
    // command finds holds in.json and no banco.db, so the state before is "absent".
    ImportRun() {
        const std::string source = dir_.file("source.db");
        writeTable(source, libraryRows());
        interchange::exportJson(source, dir_.file("in.json"));
        fs::remove(source);
    }
    std::vector<std::string> folders() const override { return {dir_.path().string()}; }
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

}  // namespace

// Each entry holds a function rather than a run, because every cut needs folders that no earlier
// run has touched.
std::vector<Scenario> scenarios() {
    std::vector<Scenario> all;
    // The captured reference stays valid after this function returns, since it names an element of
    // the static table.
    for (const FormCommand& c : kFormCommands) all.push_back({c.name, [&c] { return std::make_unique<FormRun>(c); }});
    all.push_back({"convert a Paradox table", [] { return std::make_unique<ConversionRun>(); }});
    all.push_back({"import JSON", [] { return std::make_unique<ImportRun>(); }});
    all.push_back({"korvana-db new", [] {
                       return std::make_unique<ToolRun>([](const TempDir& d) {
                           return std::vector<std::string>{"new", d.file("banco.db")};
                       });
                   }});
    all.push_back({"korvana-db sample", [] {
                       return std::make_unique<ToolRun>([](const TempDir& d) {
                           return std::vector<std::string>{"sample", d.file("banco.db")};
                       });
                   }});
    all.push_back({"korvana-db backup", [] { return std::make_unique<BackupRun>(); }});
    all.push_back({"korvana-db untrash", [] { return std::make_unique<UntrashRun>(); }});
    all.push_back({"korvana-db restore", [] { return std::make_unique<RestoreRun>(); }});
    all.push_back({"the first daily copy", [] { return std::make_unique<DailyRun>(0); }});
    all.push_back({"a daily copy that removes older ones", [] { return std::make_unique<DailyRun>(8); }});
    return all;
}

}  // namespace korvana::testing::powercut
