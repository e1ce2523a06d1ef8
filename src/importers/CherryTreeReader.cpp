// CherryTree: the .ctd XML file (libxml2) and the .ctb SQLite file. A node
// with children is a category; its own text or code becomes a snippet of its
// name inside it. Images and tables are reported as left out.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "importers/MoreReaders.h"
#include "importers/SourceText.h"
#include "importers/SqliteSource.h"
#include "text/Terminal.h"

namespace korvana::importers {

namespace {

// One node as any of the three readers gathers it, before anything goes to the sink. `syntax`
// settles what `text` means: for "custom-colors" it is prose and the code sits in `codeBoxes`; for
// other values `text` is the code itself.
struct Content {
    std::string name, tags, syntax, text;
    std::vector<std::string> codeBoxes;
    long long tables = 0, images = 0;
    bool formatted = false;
};

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The line break goes before a new line, so none is left hanging after the last. Empty lines are
// dropped, which lets callers pass an optional part untested.
void addLine(std::string& notes, const std::string& line) {
    if (line.empty()) return;
    if (!notes.empty()) notes += '\n';
    notes += line;
}

// The node's own snippets, under `parent`; `where` is its path.
void emitContent(const Content& c, int parent, const std::string& where, Sink& sink) {
    if (c.images)
        sink.note(where, std::to_string(c.images) + (c.images == 1 ? " imagem" : " imagens") + "; não importada" +
                             (c.images == 1 ? "" : "s"));
    if (c.tables)
        sink.note(where, std::to_string(c.tables) + (c.tables == 1 ? " tabela" : " tabelas") + "; não importada" +
                             (c.tables == 1 ? "" : "s"));
    if (c.formatted) sink.note(where, "formatação (negrito, cores, links...) reduzida a texto simples");
    std::string tags = c.tags.empty() ? "" : "Etiquetas: " + c.tags;
    if (c.syntax != "custom-colors") {
        std::string notes;
        addLine(notes, tags);
        sink.snippet(parent, c.name, c.text, notes, where);
        return;
    }
    // In rich text the prose becomes the notes and the boxes the code. With no box the snippet
    // still goes out, with empty code, so the prose is kept.
    std::string notes = c.text;
    addLine(notes, tags);
    if (c.codeBoxes.size() <= 1) {
        sink.snippet(parent, c.name, c.codeBoxes.empty() ? "" : c.codeBoxes[0], notes, where);
        return;
    }
    // Two or more boxes give a snippet each, numbered from 1: a node "X" with two becomes "X —
    // código 1" and "X — código 2", both with the full prose.
    for (std::size_t k = 0; k < c.codeBoxes.size(); ++k) {
        const std::string name = c.name + " — código " + std::to_string(k + 1);
        sink.snippet(parent, name, c.codeBoxes[k], notes, where + " — código " + std::to_string(k + 1));
    }
}

// Asked just for nodes with children, to decide whether the category also gets a snippet. Images
// and tables count because emitContent is what reports them; one image and no text yields a note
// and an empty snippet.
bool hasOwn(const Content& c) { return !blank(c.text) || !c.codeBoxes.empty() || c.images || c.tables; }

std::string attribute(xmlNode* n, const char* name) {
    // xmlGetProp hands back an allocated copy that must be freed with xmlFree. A missing attribute
    // reads the same as an empty one.
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

std::string textOf(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// The type is tested first because child lists also hold text and comment nodes, whose names are
// not element names.
bool named(xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The node's own elements: rich text, code boxes, tables, images.
void readOwn(xmlNode* node, Content& c) {
    // Looks at direct children and passes over nested <node> elements, so a child's text stays out
    // of its father's. Runs are joined with nothing between: "int " and "x;" give "int x;".
    // Results are added to `c`, which is not reset.
    for (xmlNode* k = node->children; k; k = k->next) {
        if (named(k, "rich_text")) {
            c.text += textOf(k);
            if (k->properties) c.formatted = true;
        } else if (named(k, "codebox")) {
            c.codeBoxes.push_back(textOf(k));
        } else if (named(k, "table")) {
            ++c.tables;
        } else if (named(k, "encoded_png")) {
            ++c.images;
        }
    }
}

// Owns the parsed tree, and every xmlNode pointer taken from it dies with it. Pass it by
// reference: a copy would free the same tree twice.
struct XmlDoc {
    xmlDocPtr doc = nullptr;
    ~XmlDoc() {
        if (doc) xmlFreeDoc(doc);
    }
};

// Parsed without the network and without entity expansion; libxml2 keeps
// its own bound on nesting (256 levels).
void parseXml(std::string_view bytes, const std::string& file, XmlDoc& out) {
    // The first error is the one to name: those after it follow from it.
    struct First {
        bool seen = false;
        int line = 1;
        std::string message;
    } first;
    // The handler stays in libxml2's own state and points at the local `first`, so it has to be
    // removed before this function returns. Warnings are passed over, and the message is copied
    // because libxml2 reuses its error record.
    xmlSetStructuredErrorFunc(&first, [](void* data, xmlErrorPtr e) {
        auto* f = static_cast<First*>(data);
        if (f->seen || !e || e->level < XML_ERR_ERROR) return;
        f->seen = true;
        f->line = std::max(e->line, 1);
        f->message = e->message ? e->message : "";
    });
    out.doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // Some errors, such as an undeclared namespace prefix, still give a document; it is refused as
    // well. `out` already owns it, so the throw leaks nothing.
    if (!out.doc || first.seen) {
        std::string why = first.message.empty() ? "erro desconhecido" : first.message;
        while (!why.empty() && why.back() == '\n') why.pop_back();
        throw ImportError(atLine(file, std::size_t(first.line)) + "XML malformado (libxml2: " + why + ").");
    }
}

}  // namespace

void readCherryTreeXml(std::string_view bytes, const std::string& file, Sink& sink, const Limits& limits) {
    if (bytes.size() > limits.fileBytes)
        throw ImportError("O arquivo " + inQuotes(file) + " passa do limite de " + sizeText(limits.fileBytes) + ".");
    // Must outlive the walk below, whose steps hold pointers into it.
    XmlDoc doc;
    parseXml(bytes, file, doc);
    xmlNode* root = xmlDocGetRootElement(doc.doc);
    if (!root || !named(root, "cherrytree"))
        throw ImportError("O arquivo " + inQuotes(file) + " não é um documento do CherryTree (falta <cherrytree>).");
    struct Step {
        xmlNode* node;
        int parent;
        std::string where;
    };
    std::vector<Step> stack;
    auto pushChildren = [&](xmlNode* of, int parent, const std::string& where) {
        // Children are pushed last to first so that they pop in document order: A, B, C go on as
        // C, B, A. A node's subtree is finished before its next sibling.
        std::vector<xmlNode*> kids;
        for (xmlNode* k = of->children; k; k = k->next)
            if (named(k, "node")) kids.push_back(k);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, parent, where});
    };
    pushChildren(root, Sink::kTop, "");
    while (!stack.empty()) {
        // Moved out before the pop, since pushChildren may reallocate the stack while `s` is still
        // in use.
        const Step s = std::move(stack.back());
        stack.pop_back();
        Content c;
        c.name = attribute(s.node, "name");
        c.tags = attribute(s.node, "tags");
        c.syntax = attribute(s.node, "prog_lang");
        readOwn(s.node, c);
        const std::string where = s.where.empty() ? c.name : s.where + "/" + c.name;
        bool children = false;
        for (xmlNode* k = s.node->children; k && !children; k = k->next) children = named(k, "node");
        if (!children) {
            emitContent(c, s.parent, where, sink);
            continue;
        }
        const int category = sink.category(s.parent, c.name, where);
        if (hasOwn(c)) emitContent(c, category, where, sink);
        pushChildren(s.node, category, where);
    }
}

void readCherryTreeFolder(const std::string& folder, Sink& sink, const Limits& limits) {
    namespace fs = std::filesystem;
    // A folder's children: the ids of subnodes.lst in its order, then any
    // other child folder holding a node.xml, by name.
    auto childrenOf = [&](const fs::path& dir) {
        std::vector<fs::path> kids;
        std::error_code ec;
        const fs::path list = dir / "subnodes.lst";
        if (fs::exists(list, ec)) {
            const std::string text = readBounded(list.string(), limits.textBytes);
            std::size_t from = 0;
            while (from < text.size()) {
                std::size_t to = text.find_first_of(",\n\r ", from);
                if (to == std::string::npos) to = text.size();
                const std::string id = text.substr(from, to - from);
                from = to + 1;
                // Digits only, so an entry such as ".." cannot lead out of `dir`. Empty pieces
                // come from doubled separators, as in "12,\n7".
                if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
                if (fs::exists(dir / id / "node.xml", ec) &&
                    std::find(kids.begin(), kids.end(), dir / id) == kids.end())
                    kids.push_back(dir / id);
            }
        }
        std::vector<fs::path> others;
        // Links are left out here: one pointing back up the tree would repeat its ancestors. Paths
        // compare equal to the listed ones because both are `dir` plus a name.
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_directory(ec) && !e.is_symlink(ec) && fs::exists(e.path() / "node.xml", ec) &&
                std::find(kids.begin(), kids.end(), e.path()) == kids.end())
                others.push_back(e.path());
        // Sorted as text, so "10" comes before "9".
        std::sort(others.begin(), others.end());
        kids.insert(kids.end(), others.begin(), others.end());
        return kids;
    };
    struct Step {
        fs::path dir;
        int parent;
        std::string where;
        int depth;
    };
    std::vector<Step> stack;
    std::size_t seen = 0;
    auto push = [&](const fs::path& dir, int parent, const std::string& where, int depth) {
        const std::vector<fs::path> kids = childrenOf(dir);
        // A node at the limit is imported but what lies under it is not. With a limit of 2, top
        // nodes have depth 1, their children depth 2, and grandchildren are reported once per
        // father.
        if (!kids.empty() && depth >= limits.depth) {
            sink.note(where, "nós a mais de " + std::to_string(limits.depth) + " níveis; não importados");
            return;
        }
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, parent, where, depth + 1});
    };
    push(fs::path(folder), Sink::kTop, "", 0);
    while (!stack.empty()) {
        const Step s = std::move(stack.back());
        stack.pop_back();
        // Counts nodes over the whole import, not per folder. Nodes before the one that throws
        // have already reached the sink.
        if (++seen > limits.items)
            throw ImportError("A pasta " + inQuotes(folder) + " tem mais de " + std::to_string(limits.items) + " nós.");
        const std::string file = (s.dir / "node.xml").string();
        // Freed at the end of each round, so steps keep paths rather than XML pointers and one
        // tree is held at a time.
        XmlDoc doc;
        parseXml(readBounded(file, limits.fileBytes), file, doc);
        xmlNode* node = xmlDocGetRootElement(doc.doc);
        // node.xml holds the node's own <node>, maybe inside <cherrytree>.
        if (node && !named(node, "node"))
            for (xmlNode* k = node->children; k; k = k->next)
                if (named(k, "node")) {
                    node = k;
                    break;
                }
        if (!node || !named(node, "node"))
            throw ImportError("O arquivo " + inQuotes(file) + " não tem o <node> de um nó do CherryTree.");
        Content c;
        c.name = attribute(node, "name");
        c.tags = attribute(node, "tags");
        c.syntax = attribute(node, "prog_lang");
        readOwn(node, c);
        const std::string where = s.where.empty() ? c.name : s.where + "/" + c.name;
        // Here the sub-folders decide whether a node has children, not the XML; a <node> nested
        // inside this one is ignored.
        if (childrenOf(s.dir).empty()) {
            emitContent(c, s.parent, where, sink);
            continue;
        }
        const int category = sink.category(s.parent, c.name, where);
        if (hasOwn(c)) emitContent(c, category, where, sink);
        push(s.dir, category, where, s.depth);
    }
}

void readCherryTreeDb(const std::string& file, Sink& sink, const Limits& limits) {
    SqliteSource db(file, limits);
    for (const char* table : {"node", "children"})
        if (!db.hasTable(table))
            throw ImportError("O arquivo " + inQuotes(file) + " não é um .ctb do CherryTree: falta a tabela \"" +
                              table + "\".");
    std::map<long long, Content> nodes;
    std::map<long long, std::string> richXml;
    db.forEachRow("node", [&](const SqliteSource::Row& r) {
        Content& c = nodes[r.integer("node_id")];
        c.name = r.text("name");
        c.tags = r.text("tags");
        c.syntax = r.text("syntax");
        if (c.syntax.empty()) c.syntax = "plain-text";
        // Rich text is XML, so it waits apart until the parse below; put in `c.text`, its markup
        // would end up in the notes.
        if (c.syntax == "custom-colors")
            richXml[r.integer("node_id")] = r.text("txt");
        else
            c.text = r.text("txt");
    });
    if (db.hasTable("codebox"))
        db.forEachRow(
            "codebox",
            [&](const SqliteSource::Row& r) {
                // Boxes of an unknown node are dropped. They arrive ordered by offset where the
                // column exists, which makes "código 1" the first one in the text.
                if (const auto it = nodes.find(r.integer("node_id")); it != nodes.end())
                    it->second.codeBoxes.push_back(r.text("txt"));
            },
            db.hasColumn("codebox", "offset") ? "node_id, \"offset\"" : "");
    for (const auto& [id, n] : db.countBy("image", "node_id"))
        if (const auto it = nodes.find(id); it != nodes.end()) it->second.images = n;
    for (const auto& [id, n] : db.countBy("grid", "node_id"))
        if (const auto it = nodes.find(id); it != nodes.end()) it->second.tables = n;
    // A rich-text node's text is XML of its own.
    for (auto& [id, xml] : richXml) {
        Content& c = nodes[id];
        if (blank(xml)) continue;
        XmlDoc doc;
        // One bad node must not stop the import: it loses its text but keeps its name, code boxes
        // and counts.
        try {
            parseXml(xml, file, doc);
        } catch (const ImportError&) {
            sink.note(c.name, "o texto do nó não é XML válido; não importado");
            continue;
        }
        if (xmlNode* root = xmlDocGetRootElement(doc.doc)) readOwn(root, c);
        xml.clear();
    }
    std::map<long long, std::vector<std::pair<long long, long long>>> children;  // father -> (sequence, id)
    db.forEachRow("children", [&](const SqliteSource::Row& r) {
        children[r.integer("father_id")].push_back({r.integer("sequence"), r.integer("node_id")});
    });
    // Orders by sequence, then by id on a tie: (2,9), (1,7), (2,4) gives the ids 7, 4, 9.
    for (auto& [father, kids] : children) std::sort(kids.begin(), kids.end());
    struct Step {
        long long id;
        int parent;
        std::string where;
    };
    std::vector<Step> stack;
    std::map<long long, bool> done;
    auto push = [&](long long father, int parent, const std::string& where) {
        const auto it = children.find(father);
        if (it == children.end()) return;
        for (auto k = it->second.rbegin(); k != it->second.rend(); ++k) stack.push_back({k->second, parent, where});
    };
    // Father 0 is the top of the tree, not a node.
    push(0, Sink::kTop, "");
    while (!stack.empty()) {
        const Step s = std::move(stack.back());
        stack.pop_back();
        const auto it = nodes.find(s.id);
        // A row may name an unknown id, or give a node two fathers; the first visit wins. This
        // also ends a loop: with 6 under 5 and 5 under 6, the second 5 is skipped.
        if (it == nodes.end() || done[s.id]) continue;
        done[s.id] = true;
        const Content& c = it->second;
        const std::string where = s.where.empty() ? c.name : s.where + "/" + c.name;
        const auto kids = children.find(s.id);
        if (kids == children.end() || kids->second.empty()) {
            emitContent(c, s.parent, where, sink);
            continue;
        }
        const int category = sink.category(s.parent, c.name, where);
        if (hasOwn(c)) emitContent(c, category, where, sink);
        push(s.id, category, where);
    }
    // What the walk from 0 did not reach: nodes with no row in `children`, or whose father is
    // itself out of reach.
    for (const auto& [id, c] : nodes)
        if (!done[id]) sink.note(c.name, "o nó não está ligado à árvore (tabela children); não importado");
}

}  // namespace korvana::importers
