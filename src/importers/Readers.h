// One reader per format. Each hands what it finds to the sink and the
// items it cannot bring across exactly to sink.note; a source it cannot
// read at all is an ImportError naming the file and, where it has one, the line.
#pragma once

#include <string>
#include <string_view>

#include "importers/Source.h"

namespace korvana::importers {

// VS Code: a *.json or *.code-snippets file, or a folder of them; a category per file.
void readVsCode(const std::string& source, Sink& sink, const Limits& limits);
// One file's bytes, named `file`, into a category under `parent`.
void readVsCodeBytes(std::string_view bytes, const std::string& file, Sink& sink, const Limits& limits,
                     int parent = Sink::kTop);
// Whether the bytes (JSONC) look like a VS Code snippets file: an object whose
// values are objects, and some hold "body". Never throws.
bool looksLikeVsCode(std::string_view bytes);

// Any folder: sub-folders are categories, each text file a snippet.
void readFolder(const std::string& folder, Sink& sink, const Limits& limits);
// One file's bytes as the folder reader maps them (a Markdown file's fenced
// blocks are its code).
void readFolderFile(std::string_view bytes, const std::string& name, const std::string& where, int parent, Sink& sink);

// pet: snippet.toml.
void readPet(const std::string& file, Sink& sink, const Limits& limits);
void readPetBytes(std::string_view bytes, const std::string& file, Sink& sink, const Limits& limits);

}  // namespace korvana::importers
