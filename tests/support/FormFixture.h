// A form over a small table in a temporary directory, driven through the fake window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "form/Form.h"
#include "support/FakePlatform.h"
#include "support/TestTable.h"

namespace korvana::testing {

struct FormFixture {
    TempDir dir;
    FakePlatform ui;
    std::unique_ptr<TForm1> form;

    std::string db() const { return dir.file("banco.db"); }
    std::string ini() const { return dir.file("config.ini"); }

    // Writes the table (unless `rows` is null) and runs start-up.
    void start(const std::vector<Row>* rows) {
        if (rows) writeTable(db(), *rows);
        form = std::make_unique<TForm1>(ui, ini());
        ui.form = form.get();
        form->Table1.setPath(db());
        form->dispatch([&] { form->FormCreate(); });
    }
    void start(const std::vector<Row>& rows) { start(&rows); }

    TForm1& f() { return *form; }
    std::vector<Row> rows() const { return readTable(db()); }

    // The first node, in absolute order, with this text.
    Node* node(const std::string& text) {
        for (Node* n = form->Lista.firstTopLevel(); n; n = form->Lista.nextInOrder(n))
            if (n->text == text) return n;
        return nullptr;
    }
    // A user's click on a node: the selection change, then the click.
    void click(Node* n) {
        form->dispatch([&] {
            form->Lista.select(n);
            form->ListaClick();
        });
    }
    void click(const std::string& text) { click(node(text)); }
    void editMode(bool on) { ui.setChecked(CheckBox::EditMode, on); }
    // Runs a handler the way an event does.
    template <class F>
    bool run(F&& f) {
        return form->dispatch(std::forward<F>(f));
    }

    // The tree as text: "A(a,b,Sub(c)),B".
    std::string dump() const { return dumpList(form->Lista.root()); }
    static std::string dumpList(const Node* parent) {
        std::string out;
        bool first = true;
        for (const auto& c : parent->children) {
            if (!first) out += ",";
            first = false;
            out += c->text;
            if (!c->children.empty()) out += '(' + dumpList(c.get()) + ")";
        }
        return out;
    }
};

}  // namespace korvana::testing
