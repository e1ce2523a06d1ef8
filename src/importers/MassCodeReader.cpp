// massCode: db.json (versions 2 and 3) and massCode.db (version 4, SQLite),
// read by field and column names; SnippetsLab's JSON export, of the same shape.
#include "importers/Collection.h"
#include "importers/Jsonc.h"
#include "importers/MoreReaders.h"
#include "importers/SourceText.h"
#include "importers/SqliteSource.h"
#include "text/Terminal.h"

namespace korvana::importers {

using Json = nlohmann::json;

namespace {

// An id as text, whether the file writes it as a string or a number; empty for null.
std::string idOf(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    // A number goes through dump(), so the id 12 and the id "12" both become the same text, and a
    // reference written in one form still finds an item written in the other.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The value may be a boolean or a number: true, 1 and 2 count as set. A missing key, null or a
// string such as "true" counts as not set.
bool flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && ((it->is_boolean() && it->get<bool>()) || (it->is_number() && *it != 0));
}

// Gives a reference into `doc`, or to one shared empty array when the key is absent, so callers
// can loop without a check; `doc` must outlive the loop. A key that is present but holds something
// else, null included, stops the import instead of passing for an empty list.
const Json& listOf(const Json& doc, const char* key, const std::string& file) {
    static const Json empty = Json::array();
    const auto it = doc.find(key);
    if (it == doc.end()) return empty;
    if (!it->is_array()) throw ImportError("O arquivo " + inQuotes(file) + ": \"" + key + "\" não é uma lista.");
    return *it;
}

}  // namespace

// Excluding "contents" keeps the two JSON formats apart: looksLikeSnippetsLab requires that key,
// so no document passes both tests.
bool looksLikeMassCodeJson(const nlohmann::json& doc) {
    return doc.is_object() && doc.contains("folders") && doc.contains("snippets") && !doc.contains("contents");
}

// The order of the tests matters: operator[] on a const object needs the key to exist, so
// contains() has to come first.
bool looksLikeSnippetsLab(const nlohmann::json& doc) {
    return doc.is_object() && doc.contains("contents") && doc["contents"].is_object() &&
           doc["contents"].contains("snippets");
}

// Folders, tag names and snippets are gathered with their links still as plain ids, and
// emitCollection gets the whole set at the end. Nothing here relies on a parent folder being
// listed before its child.
void readMassCodeJson(const nlohmann::json& doc, const std::string& file, Sink& sink) {
    if (!looksLikeMassCodeJson(doc))
        throw ImportError("O arquivo " + inQuotes(file) +
                          " não é um db.json do massCode (faltam \"folders\" e \"snippets\").");
    Collection c;
    for (const Json& f : listOf(doc, "folders", file)) {
        if (!f.is_object()) continue;
        c.folders.push_back({idOf(f, "id"), textOf(f, "name"), idOf(f, "parentId")});
    }
    for (const Json& t : listOf(doc, "tags", file))
        if (t.is_object()) c.tagNames[idOf(t, "id")] = textOf(t, "name");
    // Counts every entry from 1, skipped ones too, so a stray string in third place is reported as
    // snippets[3].
    std::size_t n = 0;
    for (const Json& s : listOf(doc, "snippets", file)) {
        ++n;
        if (!s.is_object()) {
            sink.note("snippets[" + std::to_string(n) + "]", "não é um objeto; não importado");
            continue;
        }
        Collection::Snippet snippet;
        snippet.id = idOf(s, "id");
        snippet.name = textOf(s, "name");
        snippet.folder = idOf(s, "folderId");
        snippet.description = textOf(s, "description");
        snippet.favourite = flag(s, "isFavorites");
        snippet.deleted = flag(s, "isDeleted");
        // A snippet whose "content" is absent or not a list is still kept, only without fragments;
        // the tags below are treated the same way.
        if (const auto content = s.find("content"); content != s.end() && content->is_array())
            for (const Json& f : *content)
                snippet.fragments.push_back({textOf(f, "label"), textOf(f, "language"), textOf(f, "value"), ""});
        // Tag ids take the same text form as in idOf, so the number 7 here matches the key "7" in
        // tagNames.
        if (const auto tags = s.find("tagsIds"); tags != s.end() && tags->is_array())
            for (const Json& t : *tags) snippet.tags.push_back(t.is_string() ? t.get<std::string>() : t.dump());
        c.snippets.push_back(std::move(snippet));
    }
    emitCollection(c, sink);
}

// The three tables checked first are required, while "tags" and "snippet_tags" may be absent.
// Snippet rows must be read before their contents and tags, because both find their snippet
// through `index`.
void readMassCodeDb(const std::string& file, Sink& sink, const Limits& limits) {
    SqliteSource db(file, limits);
    for (const char* table : {"folders", "snippets", "snippet_contents"})
        if (!db.hasTable(table))
            throw ImportError("O arquivo " + inQuotes(file) + " não é um massCode.db: falta a tabela \"" + table +
                              "\".");
    Collection c;
    db.forEachRow("folders", [&](const SqliteSource::Row& r) {
        c.folders.push_back({r.text("id"), r.text("name"), r.text("parentId")});
    });
    if (db.hasTable("tags"))
        db.forEachRow("tags", [&](const SqliteSource::Row& r) { c.tagNames[r.text("id")] = r.text("name"); });
    // Maps a snippet's id to its position in c.snippets. Positions stay right while the vector
    // grows; pointers to its elements would not.
    std::map<std::string, std::size_t> index;
    db.forEachRow("snippets", [&](const SqliteSource::Row& r) {
        Collection::Snippet s;
        s.id = r.text("id");
        s.name = r.text("name");
        s.folder = r.text("folderId");
        s.description = r.text("description");
        s.favourite = r.integer("isFavorites") != 0;
        s.deleted = r.integer("isDeleted") != 0;
        // Has to run before the push_back: size() is then the position this snippet is about to
        // take (0 for the first), and the move may empty s.id. If an id repeats, the later row
        // takes over the entry.
        index[s.id] = c.snippets.size();
        c.snippets.push_back(std::move(s));
    });
    db.forEachRow("snippet_contents", [&](const SqliteSource::Row& r) {
        const auto it = index.find(r.text("snippetId"));
        if (it == index.end()) {
            sink.note("snippet_contents " + r.text("id"), "fragmento de um snippet que não existe; não importado");
            return;
        }
        c.snippets[it->second].fragments.push_back({r.text("label"), r.text("language"), r.text("value"), ""});
    });
    if (db.hasTable("snippet_tags"))
        db.forEachRow("snippet_tags", [&](const SqliteSource::Row& r) {
            // A link to an unknown snippet is passed over without a note; it carries no text,
            // unlike an orphaned fragment.
            if (const auto it = index.find(r.text("snippetId")); it != index.end())
                c.snippets[it->second].tags.push_back(r.text("tagId"));
        });
    emitCollection(c, sink);
}

void readSnippetsLab(const nlohmann::json& doc, const std::string& file, Sink& sink, const Limits& limits) {
    if (!looksLikeSnippetsLab(doc))
        throw ImportError("O arquivo " + inQuotes(file) + " não é uma exportação do SnippetsLab (falta \"contents\").");
    const Json& contents = doc["contents"];
    Collection c;
    // The folder tree nests by "children": walked with a stack of its own.
    struct Pending {
        // Points into `doc`, which is not changed during the walk, so the pointer stays valid.
        const Json* folder;
        std::string parent;
    };
    std::vector<Pending> stack;
    for (const Json& f : listOf(contents, "folders", file)) stack.push_back({&f, ""});
    while (!stack.empty()) {
        // Copied, not referenced: pop_back destroys the entry, and the pushes below may move the
        // stack's storage.
        const Pending p = stack.back();
        stack.pop_back();
        if (!p.folder->is_object()) continue;
        // Tested before the folder is added, so c.folders never grows past limits.items. Entries
        // that are not objects were skipped above and do not count.
        if (c.folders.size() >= limits.items) throw ImportError("O arquivo " + inQuotes(file) + " tem pastas demais.");
        const std::string id = idOf(*p.folder, "uuid");
        c.folders.push_back({id, textOf(*p.folder, "title"), p.parent});
        // Children take this folder's id as their parent. The folder itself is already in
        // c.folders, so a parent comes before its children there.
        if (const auto kids = p.folder->find("children"); kids != p.folder->end() && kids->is_array())
            for (const Json& k : *kids) stack.push_back({&k, id});
    }
    for (const Json& t : listOf(contents, "tags", file))
        if (t.is_object()) c.tagNames[idOf(t, "uuid")] = textOf(t, "title");
    for (const Json& s : listOf(contents, "snippets", file)) {
        if (!s.is_object()) continue;
        Collection::Snippet snippet;
        snippet.id = idOf(s, "uuid");
        snippet.name = textOf(s, "title");
        snippet.folder = idOf(s, "folder");
        if (const auto tags = s.find("tags"); tags != s.end() && tags->is_array())
            for (const Json& t : *tags) snippet.tags.push_back(t.is_string() ? t.get<std::string>() : t.dump());
        // Here the fourth value of a fragment is filled from "note"; the two massCode readers
        // above leave it empty.
        if (const auto frags = s.find("fragments"); frags != s.end() && frags->is_array())
            for (const Json& f : *frags)
                snippet.fragments.push_back(
                    {textOf(f, "title"), textOf(f, "language"), textOf(f, "content"), textOf(f, "note")});
        c.snippets.push_back(std::move(snippet));
    }
    if (contents.contains("smartGroups"))
        sink.note("smartGroups", "os grupos inteligentes são buscas salvas, sem lugar no Korvana; não importados");
    emitCollection(c, sink);
}

}  // namespace korvana::importers
