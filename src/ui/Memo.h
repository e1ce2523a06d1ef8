// The two text blocks of the window (code and notes): a plain-text editor
// that keeps Tab and Enter, hands every key to the form's key-down handler
// before acting on it, and exchanges its text with CR LF line breaks. A long
// text is shown from its first slice at once and the rest is appended from
// the event loop; anything that could edit, select all or paste first
// completes it.
#pragma once

#include <QPlainTextEdit>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QKeyEvent;
class QTimer;

namespace korvana::ui {

// The Windows virtual-key code of a key event: navigation keys 33-40,
// letters and digits their ASCII upper-case code, and so on. Keys without a
// counterpart give 0.
int windowsVirtualKey(const QKeyEvent& event);
// Shift, Ctrl or Alt held (the keypad flag is not a modifier).
bool hasShiftCtrlAlt(const QKeyEvent& event);

// CR LF, lone CR and lone LF all become one line break ('\n').
QString fromCrLf(std::string_view text);
// A stored value as the window shows it: UTF-8, or Windows-1252 when it is
// not valid UTF-8 (decided for the whole value).
QString fromStored(std::string_view bytes);
// The editor's line breaks become CR LF; every other character is kept.
std::string toCrLf(const QString& text);

class MemoEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoEdit(QWidget* parent = nullptr);

    // Runs before the key acts: virtual-key code and whether a modifier is held.
    void setKeyDownHandler(std::function<void(int, bool)> handler) { keyDown_ = std::move(handler); }

    // The whole text with CR LF line breaks. Unlike toPlainText(), nothing
    // (such as a no-break space) is replaced.
    std::string crlfText() const;
    // A text that is not UTF-8 is shown as Windows-1252; crlfText gives its
    // bytes back as they were until it is edited, and UTF-8 after.
    // Replaces the whole text; returns false and leaves the editor untouched
    // (caret, undo, no textChanged) when the text is already the same. The
    // text moved in is kept as it is (no copy) when it is CR LF already.
    bool setCrlfText(std::string text);

    // Read-only keeps keyboard selection and copying, as a browsing memo should.
    void setBrowseOnly(bool readOnly);

    // Bytes of the text given to setCrlfText per slice put into the document.
    static constexpr std::size_t kSliceBytes = 128 * 1024;
    // True while part of the text set is still to be appended to the document.
    bool isLoading() const { return knownValid_ && loaded_ < known_.size(); }
    // Appends what is left of the text set now.
    void finishLoading();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Where the slice of known_ that starts at `from` ends: after a line
    // break, so no character or CR LF pair is split.
    std::size_t sliceEnd(std::size_t from, std::size_t bytes) const;
    // Appends known_[loaded_, end) to the document, as setting it would have.
    void appendUpTo(std::size_t end);
    // Inserts text at the cursor; the characters a document cannot hold as
    // text (U+2029, U+FDD0, U+FDD1: Qt's own block and frame marks) go in as
    // marked stand-ins, so they come back out as themselves.
    void insertKeeping(QTextCursor& at, const QString& text);
    // The document's characters in [from, to) with the marks restored;
    // block breaks are '\n'.
    QString textBetween(int from, int to) const;

    std::function<void(int, bool)> keyDown_;
    // The text last set, CR LF, valid while the document is unmodified:
    // spares converting many megabytes back to compare or save.
    std::string known_;
    bool knownValid_ = false;
    // known_ is not UTF-8: it is shown decoded as Windows-1252.
    bool knownCp1252_ = false;
    // Bytes of known_ already in the document; the rest is appended by loader_.
    std::size_t loaded_ = 0;
    // Stand-ins were put into the document since it was last set.
    bool standIns_ = false;
    QTimer* loader_ = nullptr;
};

}  // namespace korvana::ui
