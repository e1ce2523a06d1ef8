// The shape massCode and SnippetsLab share: folders that name their parent,
// snippets that name their folder and hold one or more fragments, tags by
// id. Each reader fills one; one emitter maps it to categories and snippets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "importers/Source.h"

namespace korvana::importers {

struct Collection {
    struct Folder {
        std::string id, name, parent;  // parent empty at the top
    };
    struct Fragment {
        std::string label, language, value, note;
    };
    struct Snippet {
        std::string id, name, folder, description;  // folder empty: no folder (massCode's Inbox)
        std::vector<Fragment> fragments;
        std::vector<std::string> tags;  // ids
        bool favourite = false, deleted = false;
        std::string where;  // its path in the source for the report, when not folder/name
    };
    std::vector<Folder> folders;
    std::vector<Snippet> snippets;
    std::map<std::string, std::string> tagNames;
};

// Folders as categories (iteratively; a folder in a loop of parents is
// reported and left out), each snippet under its folder: one fragment is
// the code; several give one snippet each, "<name> — <label>"; notes are
// the description, the fragment's own note and language, the tags and the
// favourite mark; a deleted snippet is reported and left out.
void emitCollection(const Collection& c, Sink& sink);

}  // namespace korvana::importers
