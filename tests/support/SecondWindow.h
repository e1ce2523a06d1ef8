// A second window of the program on a fixture's library file, with a fake
// screen of its own.
#pragma once

#include <memory>
#include <string>

#include "support/FormFixture.h"

namespace korvana::testing {

// Opens another form on the fixture's library file, with its own fake screen and settings file,
// and drives it through dispatch as events do, so a test can let two windows change the same data.
struct SecondWindow {
    FakePlatform ui;
    std::unique_ptr<TForm1> form;
    explicit SecondWindow(const FormFixture& fx) {
        form = std::make_unique<TForm1>(ui, fx.ini() + ".2");
        ui.form = form.get();
        form->Table1.setPath(fx.db());
        form->dispatch([&] { form->FormCreate(); });
        // Comes after ui.form is set and FormCreate has run, because the click event this raises
        // must reach a form that has started.
        ui.setChecked(CheckBox::EditMode, true);
    }
    TForm1& f() { return *form; }
    Node* node(const std::string& text) {
        for (Node* n = form->Lista.firstTopLevel(); n; n = form->Lista.nextInOrder(n))
            if (n->text == text) return n;
        return nullptr;
    }
    void click(const std::string& text) {
        form->dispatch([&] {
            form->Lista.select(node(text));
            form->ListaClick();
        });
    }
    template <class F>
    bool run(F&& f) {
        return form->dispatch(std::forward<F>(f));
    }
    bool save() {
        return run([&] { form->AtualizaSnipClick(Sender::AtualizaSnip); });
    }
    std::string dump() const { return FormFixture::dumpList(form->Lista.root()); }
};

}  // namespace korvana::testing
