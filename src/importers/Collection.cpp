/*
 * Turns a Collection into calls on the Sink, folders before snippets, because a snippet needs the
 * category number its folder was given. Folders are linked by id and walked from the roots with a
 * stack, and each one's category and path go into vectors parallel to `c.folders`. A category
 * still at -1 after the walk marks a folder no root leads to. Snippets are then placed through
 * those vectors, in their source order, with notes put together from their own fields and each
 * fragment's.
 */
#include "importers/Collection.h"

#include <unordered_map>

#include "text/Terminal.h"

namespace korvana::importers {

namespace {

void add(std::string& notes, const std::string& line) {
    if (line.empty()) return;
    if (!notes.empty()) notes += '\n';
    notes += line;
}

}  // namespace

void emitCollection(const Collection& c, Sink& sink) {
    std::unordered_map<std::string, std::size_t> byId;
    // emplace keeps the first folder of a repeated id, so snippets naming that id go there.
    for (std::size_t i = 0; i < c.folders.size(); ++i) byId.emplace(c.folders[i].id, i);
    std::unordered_map<std::string, std::vector<std::size_t>> children;
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < c.folders.size(); ++i) {
        const Collection::Folder& f = c.folders[i];
        if (f.parent.empty() || !byId.count(f.parent)) {
            if (!f.parent.empty()) sink.note(f.name, "a pasta-mãe não existe na origem; importada no topo");
            roots.push_back(i);
        } else {
            children[f.parent].push_back(i);
        }
    }
    std::vector<int> category(c.folders.size(), -1);
    std::vector<std::string> path(c.folders.size());
    struct Step {
        std::size_t folder;
        int parent;
        std::string where;
    };
    std::vector<Step> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, Sink::kTop, ""});
    while (!stack.empty()) {
        const Step s = std::move(stack.back());
        stack.pop_back();
        // Two folders with one id push the same children twice; the first visit wins.
        if (category[s.folder] >= 0) continue;
        const Collection::Folder& f = c.folders[s.folder];
        path[s.folder] = s.where.empty() ? f.name : s.where + "/" + f.name;
        category[s.folder] = sink.category(s.parent, f.name, path[s.folder]);
        if (const auto kids = children.find(f.id); kids != children.end())
            for (auto it = kids->second.rbegin(); it != kids->second.rend(); ++it)
                stack.push_back({*it, category[s.folder], path[s.folder]});
    }
    // With A under B and B under A neither is a root, so the walk misses both, along with whatever
    // hangs below them.
    for (std::size_t i = 0; i < c.folders.size(); ++i)
        if (category[i] < 0) sink.note(c.folders[i].name, "a pasta está num ciclo de pastas-mãe; não importada");

    int inbox = -1;
    for (const Collection::Snippet& s : c.snippets) {
        int parent = Sink::kTop;
        std::string where = s.name;
        if (s.folder.empty()) {
            where = "Inbox/" + s.name;
        } else if (const auto f = byId.find(s.folder); f != byId.end() && category[f->second] >= 0) {
            parent = category[f->second];
            where = path[f->second] + "/" + s.name;
        } else {
            where = s.name;
        }
        if (!s.where.empty()) where = s.where;
        // Comes before the Inbox is made, so a deleted snippet alone does not create that
        // category.
        if (s.deleted) {
            sink.note(where, "marcado como apagado (na lixeira); não importado");
            continue;
        }
        if (s.folder.empty()) {
            if (inbox < 0) inbox = sink.category(Sink::kTop, "Inbox", "Inbox");
            // Still at the top although a folder was named: its id is unknown, or the folder was
            // left out for a loop.
            parent = inbox;
        } else if (parent == Sink::kTop) {
            sink.note(where, "a pasta do snippet não existe na origem; importado no topo");
        }
        std::string common;
        add(common, s.description);
        std::string tags;
        // A tag with no known name is shown by its id: "1" named "web" and an unnamed "9" give
        // "Etiquetas: web, 9".
        for (const std::string& id : s.tags) {
            const auto t = c.tagNames.find(id);
            tags += (tags.empty() ? "" : ", ") + (t != c.tagNames.end() ? t->second : id);
        }
        if (!tags.empty()) add(common, "Etiquetas: " + tags);
        if (s.favourite) add(common, "Favorito: sim");
        auto notesOf = [&](const Collection::Fragment& f) {
            std::string notes;
            add(notes, f.note);
            add(notes, common);
            if (!f.language.empty() && f.language != "plain_text") add(notes, "Linguagem: " + f.language);
            return notes;
        };
        // Sent even without code, so the description and tags are kept.
        if (s.fragments.empty()) {
            sink.snippet(parent, s.name, "", common, where);
        } else if (s.fragments.size() == 1) {
            sink.snippet(parent, s.name, s.fragments[0].value, notesOf(s.fragments[0]), where);
        } else {
            for (std::size_t k = 0; k < s.fragments.size(); ++k) {
                const Collection::Fragment& f = s.fragments[k];
                // The number is the position among all fragments: an unlabelled one after a
                // labelled one is "Fragmento 2".
                const std::string label = f.label.empty() ? "Fragmento " + std::to_string(k + 1) : f.label;
                sink.snippet(parent, s.name + " — " + label, f.value, notesOf(f), where + " — " + label);
            }
        }
    }
}

}  // namespace korvana::importers
