// The narrow seam between the program's behaviour and the screen. The Qt
// window implements it with real widgets; tests implement it with a scripted
// fake. All texts are UTF-8; memo texts use CR LF line breaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvana {

enum class Memo { Codigo, Notas };
// Highlight: "Realce de sintaxe", the code memo's colours (presentation only:
// the window acts on it, the form keeps it in the settings).
enum class CheckBox { WordWrap /* CheckBox1 */, EditMode /* CheckBox2 */, Highlight /* CheckBox3 */ };

// The system's window-text colour, as a signed colour value.
constexpr std::int32_t kClWindowText = -16777208;  // 0xFF000008
constexpr std::int32_t kClWhite = 16777215;

// The memo font as the font dialog holds it.
struct FontSpec {
    std::string name = "Courier New";
    int size = 10;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::int32_t color = kClWindowText;
    int charset = 0;  // ANSI
    bool operator==(const FontSpec&) const = default;
};

// Defaults: the window's design bounds.
struct WindowRect {
    int x = 195, y = 103, w = 534, h = 407;
    bool operator==(const WindowRect&) const = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Reporting.
    virtual void showMessage(const std::string& text) = 0;  // plain box, caption "Korvana"
    virtual void showError(const std::string& text) = 0;    // error icon, caption "Korvana"
    virtual void beep() = 0;
    // Yes/No box, no icon, No the default. True only for Yes.
    virtual bool confirm(const std::string& text, const std::string& caption) = 0;
    // One-line input of at most 255 characters, starting empty; "" on Cancel.
    virtual std::string inputBox(const std::string& caption, const std::string& prompt) = 0;

    // The two memos. setMemoText and clearMemo raise the memo's change event
    // (the form's CodigoChange / NotasChange) when the text differs.
    // setMemoText takes its text by value: a caller done with it moves it in,
    // and a code of many megabytes reaches the memo without a copy.
    virtual std::string memoText(Memo m) const = 0;
    virtual void setMemoText(Memo m, std::string crlfText) = 0;
    virtual void clearMemo(Memo m) = 0;
    virtual void setMemoEnabled(Memo m, bool enabled) = 0;
    virtual void setMemoReadOnly(Memo m, bool readOnly) = 0;
    virtual bool memoReadOnly(Memo m) const = 0;

    // Check boxes. setChecked raises the box's click event when the state changes.
    virtual bool isChecked(CheckBox b) const = 0;
    virtual void setChecked(CheckBox b, bool checked) = 0;

    virtual void setTreeReadOnly(bool readOnly) = 0;
    virtual void setEditFrameLowered(bool lowered) = 0;  // Panel3's outer bevel
    virtual void setFindNextEnabled(bool enabled) = 0;
    virtual bool findNextEnabled() const = 0;

    // Presentation.
    virtual void setWordWrap(bool wrap) = 0;  // both memos, with their scroll bars
    virtual void applyAppearance(const FontSpec& font, std::int32_t background) = 0;
    // Modal dialogs; they change the value only on OK.
    virtual bool fontDialog(FontSpec& font) = 0;
    virtual bool colorDialog(std::int32_t& color) = 0;
    // Select the whole code, copy it as plain text, leave the caret at the start.
    virtual void copyCodeToClipboard() = 0;

    // The window.
    virtual WindowRect windowRect() const = 0;
    virtual void setWindowSize(int w, int h) = 0;  // bounded by the minimum size
    virtual void setWindowPos(int x, int y) = 0;
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
    virtual bool isMaximized() const = 0;
    virtual void setMaximized() = 0;

    // Ends the message loop after the current event, without a close query.
    virtual void terminate() = 0;

    // What a removal took, on a line of the window that asks nothing and
    // offers "Desfazer"; hidden again when there is nothing to undo.
    virtual void showUndoNotice(const std::string& text) { (void)text; }
    virtual void hideUndoNotice() {}
    // "Lixeira": the entries, newest first; the index of the one to put
    // back, or -1 when the user puts nothing back.
    struct TrashLine {
        std::string what, from, when, snippets;
    };
    virtual int trashDialog(const std::vector<TrashLine>& lines) {
        (void)lines;
        return -1;
    }
    // "Versões anteriores": a snippet's earlier texts, newest first, shown
    // read-only; the index of the one to restore, or -1.
    struct VersionLine {
        std::string when, code, notes;
    };
    virtual int versionsDialog(const std::string& snippet, const std::vector<VersionLine>& lines) {
        (void)snippet;
        (void)lines;
        return -1;
    }
};

}  // namespace korvana
