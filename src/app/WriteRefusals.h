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

// Asked by the refresh before it drops text typed into a snippet that
// another program changed since it was shown.
extern const char* const kDiscardTypedTextQuestion;
// Shown by the refresh when the snippet the typed text belongs to is gone.
extern const char* const kTypedTextLostMessage;

}  // namespace korvana
