// Writes the table refuses because the record is no longer what the window
// shows (another program changed it, deleted it, or filed another record
// under its key): the refusal becomes a message the user can act on.
#pragma once

#include <functional>
#include <string>

namespace korvana {

enum class WriteKind { Save, Rename, Move, RemoveSnippet, RemoveCategory };

// The message for a refused write; `gone` when the record was deleted.
std::string refusalMessage(WriteKind kind, bool gone);

// Runs the write. When the table refuses it for one of those reasons, throws
// a StoreError carrying the user's message; nothing was written.
void refusingWrite(WriteKind kind, const std::function<void()>& write);

// A read or write that met a record removed or changed elsewhere and was not
// turned into one of the messages above: our sentence, then the store's.
std::string staleRecordMessage(bool gone, const std::string& storeText);

// Asked by the refresh before it replaces text typed into a snippet that
// another program changed since it was shown; the typed text then goes
// into a new snippet.
extern const char* const kReloadChangedSnippetQuestion;
// The category and the name of the snippet that keeps such text.
extern const char* const kKeptTextCategory;
std::string keptTextName(const std::string& snippetName);
// Shown by the refresh when the snippet the typed text belongs to is gone
// and the text went into the new snippet of that name.
std::string typedTextKeptMessage(const std::string& keptName);

}  // namespace korvana
