#include "ui/Memo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <vector>

#include "text/Text.h"

namespace korvana::ui {

namespace {

// US-layout punctuation and its Windows "OEM" key codes.
int oemKey(int qtKey) {
    // clang-format off
    switch (qtKey) {
    case Qt::Key_Semicolon: case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal: case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma: case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period: case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash: case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash: case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 0xDE;
    default: return 0;
    }
    // clang-format on
}

}  // namespace

int windowsVirtualKey(const QKeyEvent& event) {
    const int key = event.key();
    switch (key) {
        case Qt::Key_Backspace: return 0x08;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 0x09;
        case Qt::Key_Clear: return 0x0C;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 0x0D;
        case Qt::Key_Shift: return 0x10;
        case Qt::Key_Control: return 0x11;
        case Qt::Key_Alt: return 0x12;
        case Qt::Key_Pause: return 0x13;
        case Qt::Key_CapsLock: return 0x14;
        case Qt::Key_Escape: return 0x1B;
        case Qt::Key_Space: return 0x20;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_End: return 35;
        case Qt::Key_Home: return 36;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Print: return 0x2C;
        case Qt::Key_Insert: return 0x2D;
        case Qt::Key_Delete: return 0x2E;
        case Qt::Key_Meta: return 0x5B;
        case Qt::Key_Menu: return 0x5D;
        case Qt::Key_NumLock: return 0x90;
        case Qt::Key_ScrollLock: return 0x91;
        default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if (event.modifiers() & Qt::KeypadModifier) return 0x60 + (key - Qt::Key_0);
        return key;  // '0'..'9'
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 'A'..'Z'
    if (event.modifiers() & Qt::KeypadModifier) {
        switch (key) {
            case Qt::Key_Asterisk: return 0x6A;
            case Qt::Key_Plus: return 0x6B;
            case Qt::Key_Minus: return 0x6D;
            case Qt::Key_Period:
            case Qt::Key_Comma: return 0x6E;
            case Qt::Key_Slash: return 0x6F;
            default: break;
        }
    }
    // Qt gives ASCII punctuation its character code, which would collide
    // with the navigation codes (33-40): never pass it through.
    return oemKey(key);
}

bool hasShiftCtrlAlt(const QKeyEvent& event) {
    return (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

namespace {

// The document's character for each byte of `text`, CR LF and lone CR made
// '\n'; in Windows-1252 when `cp1252`, else UTF-8.
QString documentText(std::string_view text, bool cp1252) {
    // Byte by byte: QString::replace on a text of many megabytes is slow.
    if (cp1252) {
        QString out;
        out.reserve(qsizetype(text.size()));
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b == '\r') {
                out += u'\n';
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                out += QChar(char16_t(korvana::cp1252CodePoint(b)));
            }
        }
        return out;
    }
    std::string s;
    s.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            s += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            s += text[i];
        }
    }
    return QString::fromStdString(s);
}

// Characters QTextCursor::insertText turns into a block break, with the
// private-use stand-in each is shown as. A stand-in counts only where it
// carries the mark: one the user brings stays as it is.
constexpr char16_t kKept[3] = {0x2029, 0xFDD0, 0xFDD1};
constexpr char16_t kStandIn[3] = {0xF8E9, 0xF8EA, 0xF8EB};
constexpr int kKeptProperty = QTextFormat::UserProperty + 29;

int keptIndex(QChar c, const char16_t* table) {
    for (int k = 0; k < 3; ++k)
        if (c.unicode() == table[k]) return k;
    return -1;
}

}  // namespace

QString fromCrLf(std::string_view text) { return documentText(text, false); }

QString fromStored(std::string_view bytes) {
    if (korvana::isUtf8(bytes)) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (char c : bytes) out += QChar(char16_t(korvana::cp1252CodePoint(static_cast<unsigned char>(c))));
    return out;
}

std::string toCrLf(const QString& text) { return korvana::toCrLf(text.toStdString()); }

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A zero interval runs between the window's own events: input and
    // painting stay live while a long text is appended.
    loader_ = new QTimer(this);
    loader_->setInterval(0);
    connect(loader_, &QTimer::timeout, this, [this] {
        if (isLoading()) appendUpTo(sliceEnd(loaded_, kSliceBytes));
        if (!isLoading()) loader_->stop();
    });
}

std::string MemoEdit::crlfText() const {
    // Unchanged since it was set: the text given then is the text held.
    if (knownValid_ && !document()->isModified()) return known_;
    std::string text = toCrLf(textBetween(0, document()->characterCount() - 1));
    // Edited while still loading: the rest will follow at the end, as shown.
    if (isLoading()) {
        const std::string_view rest = std::string_view(known_).substr(loaded_);
        if (knownCp1252_)
            text += korvana::cp1252ToUtf8(rest);
        else
            text += rest;
    }
    return text;
}

bool MemoEdit::setCrlfText(std::string text) {
    // Texts of many megabytes: no copy or conversion that can be spared.
    text = korvana::toCrLf(std::move(text));
    const bool same = (knownValid_ && !document()->isModified()) ? known_ == text : crlfText() == text;
    if (same) return false;
    loader_->stop();
    known_ = std::move(text);
    knownValid_ = true;
    knownCp1252_ = !korvana::isUtf8(known_);
    standIns_ = false;
    // Building the document for tens of megabytes takes seconds: the first
    // slice is shown now, the rest follows from the event loop.
    loaded_ = sliceEnd(0, kSliceBytes);
    const QString first = documentText(std::string_view(known_).substr(0, loaded_), knownCp1252_);
    bool plain = true;
    for (QChar c : first)
        if (keptIndex(c, kKept) >= 0) plain = false;
    if (plain) {
        setPlainText(first);
    } else {
        // As setPlainText does, and the stand-ins marked: no undo step, and
        // the document unmodified until the user types.
        setPlainText(QString());
        const QSignalBlocker blocker(this);
        QTextDocument* doc = document();
        doc->setUndoRedoEnabled(false);
        QTextCursor at(doc);
        insertKeeping(at, first);
        doc->setUndoRedoEnabled(true);
        doc->setModified(false);
        moveCursor(QTextCursor::Start);
    }
    if (isLoading()) loader_->start();
    return true;
}

std::size_t MemoEdit::sliceEnd(std::size_t from, std::size_t bytes) const {
    if (known_.size() - from <= bytes) return known_.size();
    // Line breaks are CR LF here, so a slice ending with LF splits nothing.
    // A line longer than a slice goes whole.
    const std::size_t at = from + (bytes ? bytes - 1 : 0);
    const void* lf = std::memchr(known_.data() + at, '\n', known_.size() - at);
    return lf ? std::size_t(static_cast<const char*>(lf) - known_.data()) + 1 : known_.size();
}

void MemoEdit::appendUpTo(std::size_t end) {
    if (end <= loaded_) return;
    QTextDocument* doc = document();
    const bool modified = doc->isModified();
    {
        // Not an edit: no change event, no undo step, no modified flag.
        const QSignalBlocker blocker(this);
        doc->setUndoRedoEnabled(false);
        QTextCursor at(doc);
        at.movePosition(QTextCursor::End);
        insertKeeping(at, documentText(std::string_view(known_).substr(loaded_, end - loaded_), knownCp1252_));
        doc->setUndoRedoEnabled(true);
        doc->setModified(modified);
    }
    loaded_ = end;
}

void MemoEdit::insertKeeping(QTextCursor& at, const QString& text) {
    at.removeSelectedText();
    const int base = at.position();
    QString shown = text;
    std::vector<int> marked;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int k = keptIndex(shown[i], kKept);
        if (k < 0) continue;
        shown[i] = QChar(kStandIn[k]);
        marked.push_back(int(i));
    }
    at.insertText(shown);
    if (marked.empty()) return;
    standIns_ = true;
    QTextCursor mark(at.document());
    for (int i : marked) {
        QTextCharFormat f;
        f.setProperty(kKeptProperty, true);
        mark.setPosition(base + i);
        mark.setPosition(base + i + 1, QTextCursor::KeepAnchor);
        mark.mergeCharFormat(f);
    }
}

QString MemoEdit::textBetween(int from, int to) const {
    // toRawText keeps every character; blocks are separated by U+2029.
    QString text = document()->toRawText().mid(from, to - from);
    text.replace(QChar::ParagraphSeparator, u'\n');
    if (!standIns_) return text;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().boolProperty(kKeptProperty)) continue;
            for (int p = std::max(f.position(), from); p < std::min(f.position() + f.length(), to); ++p) {
                const int k = keptIndex(text[p - from], kStandIn);
                if (k >= 0) text[p - from] = QChar(kKept[k]);
            }
        }
    return text;
}

QMimeData* MemoEdit::createMimeDataFromSelection() const {
    // What is copied or dragged is plain text (no colours of the code's
    // highlighting), the text's own characters.
    const QTextCursor c = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(c.selectionStart(), c.selectionEnd()));
    return data;
}

void MemoEdit::finishLoading() {
    loader_->stop();
    if (isLoading()) appendUpTo(known_.size());
}

void MemoEdit::setBrowseOnly(bool readOnly) {
    setReadOnly(readOnly);
    if (readOnly) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void MemoEdit::keyPressEvent(QKeyEvent* event) {
    // A key may edit, select all or jump to the end: it acts on the whole text.
    if (isLoading()) finishLoading();
    const bool wasReadOnly = isReadOnly();
    if (keyDown_) keyDown_(windowsVirtualKey(*event), hasShiftCtrlAlt(*event));
    // The key that led the user to switch editing on has done its job by
    // asking: it does not also type into the now editable text.
    if (wasReadOnly && !isReadOnly()) {
        event->accept();
        return;
    }
    // Ctrl+Tab leaves the memo, since Tab itself is text here.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QAbstractScrollArea::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    // Shift+Enter would insert a line separator inside the paragraph; a memo
    // line break is always a real one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier) &&
        !isReadOnly()) {
        textCursor().insertBlock();
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    // An ignored Tab would travel to the parent, which moves the focus.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) event->accept();
}

void MemoEdit::insertFromMimeData(const QMimeData* source) {
    finishLoading();
    const QString text = source ? source->text() : QString();
    bool plain = true;
    for (QChar c : text)
        if (keptIndex(c, kKept) >= 0) plain = false;
    if (plain || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // One undo step, as a paste is; line breaks as the editor makes them.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QTextCursor at = textCursor();
    at.beginEditBlock();
    insertKeeping(at, lines);
    at.endEditBlock();
    setTextCursor(at);
    ensureCursorVisible();
}

void MemoEdit::inputMethodEvent(QInputMethodEvent* event) {
    finishLoading();
    QPlainTextEdit::inputMethodEvent(event);
}

void MemoEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Its entries (select all, paste, delete, undo) act on the whole text.
    finishLoading();
    QPlainTextEdit::contextMenuEvent(event);
}

bool MemoEdit::focusNextPrevChild(bool) {
    // Tab (and Shift+Tab) belong to the text, in browsing mode too.
    return false;
}

}  // namespace korvana::ui
