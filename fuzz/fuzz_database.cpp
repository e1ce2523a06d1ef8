// Fuzzes start-up and refresh on arbitrary bytes as "banco.db": open, the
// rebuild, showing every node, and a few writes. Any crash, sanitizer report
// or broken invariant aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "form/Form.h"
#include "support/FakePlatform.h"
#include "support/Files.h"

using namespace korvana;
using korvana::testing::bytesOf;

namespace {

const std::string& workDir() {
    static const fuzzing::WorkDir dir("db");
    return dir.path;
}

int snippetNodes(TForm1& f) {
    int n = 0;
    for (Node* x = f.Lista.firstTopLevel(); x; x = f.Lista.nextInOrder(x))
        if (!x->data.EhCategoria) ++n;
    return n;
}

}  // namespace

// The tests replay the corpus and every past finding through this same
// function under another name.
#ifndef KORVANA_FUZZ_ENTRY
#define KORVANA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KORVANA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    const std::string db = workDir() + "/banco.db";
    for (const char* leftover : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(db + leftover);
    {
        std::ofstream out(db, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // A file in WAL mode is switched to a rollback journal on opening, which
    // rewrites two header bytes; any other file must not be written by reading it.
    const bool wal = size > 19 && (data[18] == 2 || data[19] == 2);

    testing::FakePlatform ui;
    TForm1 f(ui, workDir() + "/config.ini");
    ui.form = &f;
    f.Table1.setPath(db);
    const bool started = f.dispatch([&] { f.FormCreate(); });
    f.dispatch([&] { f.SpeedButton1Click(); });
    CHECK(f.TotalSnippets == snippetNodes(f));
    CHECK(f.ProximoID >= 1 || !started);
    // Show every node, as clicking through the tree does.
    int shown = 0;
    for (Node* n = f.Lista.firstTopLevel(); n && shown < 64; n = f.Lista.nextInOrder(n), ++shown)
        f.dispatch([&] {
            f.Lista.select(n);
            f.ListaClick();
        });
    f.Table1.close();
    if (!wal) CHECK(bytesOf(db) == std::string(reinterpret_cast<const char*>(data), size));

    // Then edit: save into the shown snippet, add a snippet, remove the selection.
    f.dispatch([&] { f.Table1.open(); });
    ui.setChecked(CheckBox::EditMode, true);
    if (f.Lista.selectionCount() && !f.CategoriaAtual) {
        ui.type(Memo::Codigo, "fuzz");
        f.dispatch([&] { f.AtualizaSnipClick(Sender::AtualizaSnip); });
    }
    ui.inputAnswers.push_back("added");
    f.dispatch([&] { f.AddPastaClick(Sender::AddSnippet); });
    ui.confirmAnswers.push_back(true);
    f.dispatch([&] { f.ApagarClick(); });
    CHECK(f.TotalSnippets == snippetNodes(f) || !ui.errors.empty() || !ui.messages.empty());
    return 0;
}
