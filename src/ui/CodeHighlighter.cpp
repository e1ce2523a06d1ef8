#include "ui/CodeHighlighter.h"

#include <QMetaObject>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace korvana::ui {

Utf8Line toUtf8Line(const QString& text) {
    Utf8Line line;
    const qsizetype n = text.size();
    line.bytes.reserve(std::size_t(n));
    line.unitAt.reserve(std::size_t(n) + 1);
    auto put = [&line](char32_t c, int unit) {
        const std::size_t before = line.bytes.size();
        if (c < 0x80) {
            line.bytes += char(c);
        } else if (c < 0x800) {
            line.bytes += char(0xC0 | (c >> 6));
            line.bytes += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            line.bytes += char(0xE0 | (c >> 12));
            line.bytes += char(0x80 | ((c >> 6) & 0x3F));
            line.bytes += char(0x80 | (c & 0x3F));
        } else {
            line.bytes += char(0xF0 | (c >> 18));
            line.bytes += char(0x80 | ((c >> 12) & 0x3F));
            line.bytes += char(0x80 | ((c >> 6) & 0x3F));
            line.bytes += char(0x80 | (c & 0x3F));
        }
        line.unitAt.insert(line.unitAt.end(), line.bytes.size() - before, unit);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            put(QChar::surrogateToUcs4(u, text[i + 1].unicode()), int(i));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            put(0xFFFD, int(i));
        } else {
            put(u, int(i));
        }
    }
    line.unitAt.push_back(int(n));
    return line;
}

CodeHighlighter::CodeHighlighter(QTextDocument* document) : QSyntaxHighlighter(document), document_(document) {
    // Qt colours a new document's text from the event loop, inside an edit
    // block whose end tells the editor its text changed (which would mark
    // the snippet changed), and skips every change before that: it is done
    // now, quietly.
    {
        const QSignalBlocker quiet(document);
        QMetaObject::invokeMethod(this, "_q_delayedRehighlight", Qt::DirectConnection);
    }
    catchUp_ = new QTimer(this);
    catchUp_->setInterval(0);
    connect(catchUp_, &QTimer::timeout, this, &CodeHighlighter::catchUp);
    // An edit moves the blocks after it: the first pending one is no
    // earlier than the edited block.
    connect(document, &QTextDocument::contentsChange, this, [this](int from, int, int) {
        if (pendingFrom_ < 0) return;
        pendingFrom_ = std::min(pendingFrom_, document_->findBlock(from).blockNumber());
    });
}

void CodeHighlighter::attach() {
    if (attached_) return;
    attached_ = true;
    setDocument(document_);
    // As in the constructor: the whole text now, quietly.
    const QSignalBlocker quiet(document_);
    QMetaObject::invokeMethod(this, "_q_delayedRehighlight", Qt::DirectConnection);
}

void CodeHighlighter::detach() {
    if (!attached_) return;
    attached_ = false;
    catchUp_->stop();
    pendingFrom_ = -1;
    // Taking it off clears the formats inside an edit block: quietly.
    const QSignalBlocker quiet(document_);
    setDocument(nullptr);
}

void CodeHighlighter::setEngine(highlight::Engine* engine, bool recolour) {
    engine_ = engine;
    pendingFrom_ = -1;
    catchUp_->stop();
    if (recolour && attached_) recolourAll();
}

void CodeHighlighter::recolourAll() {
    // Qt's re-colouring ends an edit block, which would tell the editor its
    // text changed: the document keeps quiet meanwhile (its layout is still told).
    const QSignalBlocker quiet(document());
    rehighlight();
}

void CodeHighlighter::setFormats(const std::array<QTextCharFormat, highlight::kTokenKinds>& formats) {
    formats_ = formats;
    if (engine_ && attached_) recolourAll();
}

bool CodeHighlighter::overBudget(int blockNumber) {
    if (unbounded_) return false;
    // Qt colours a change in one pass over consecutive blocks; a text set
    // into the editor takes two passes. Each pass has its own budget.
    const bool newPass = blockNumber != lastBlock_ + 1;
    lastBlock_ = blockNumber;
    if (!budgetRunning_ || newPass) {
        budgetRunning_ = true;
        budget_.start();
        // The next turn of the event loop starts a new budget.
        QTimer::singleShot(0, this, [this] { budgetRunning_ = false; });
        return false;
    }
    return budget_.nsecsElapsed() > kBudgetNs;
}

void CodeHighlighter::notePending(int blockNumber) {
    pendingFrom_ = pendingFrom_ < 0 ? blockNumber : std::min(pendingFrom_, blockNumber);
    if (!catchUp_->isActive()) catchUp_->start();
}

void CodeHighlighter::highlightBlock(const QString& text) {
    if (!engine_) return;
    const QTextBlock block = currentBlock();
    const int number = block.blockNumber();
    if (number >= kMaxColouredBlocks) {
        setCurrentBlockState(kBeyond);
        return;
    }
    const bool first = !block.previous().isValid();
    const int before = first ? highlight::Engine::kStart : previousBlockState();
    // A block waits when the one before it waits, or when this turn's time is spent.
    if (before < 0 || overBudget(number)) {
        setCurrentBlockState(kPending);
        notePending(number);
        return;
    }
    int after = before;
    // A line past the bound stays plain (checked in UTF-16 units first: never fewer than its bytes).
    if (std::size_t(text.size()) <= highlight::Engine::kMaxLineBytes) {
        const Utf8Line line = toUtf8Line(text);
        after = engine_->colourLine(line.bytes, before, spans_);
        const int units = int(text.size());
        for (const highlight::Span& s : spans_) {
            const std::size_t end = std::min<std::size_t>(std::size_t(s.start) + s.length, line.bytes.size());
            if (s.start >= end) continue;
            const int from = line.unitAt[s.start], to = std::min(line.unitAt[end], units);
            if (to > from) setFormat(from, to - from, formats_[std::size_t(s.token)]);
        }
    }
    setCurrentBlockState(after);
    if (observer_) observer_(number);
}

bool CodeHighlighter::hasPending() const { return pendingFrom_ >= 0; }

void CodeHighlighter::catchUp() {
    budgetRunning_ = false;
    if (!attached_) {
        pendingFrom_ = -1;
        catchUp_->stop();
        return;
    }
    QTextBlock b = pendingFrom_ >= 0 ? document()->findBlockByNumber(pendingFrom_) : QTextBlock();
    while (b.isValid() && b.userState() != kPending) b = b.next();
    if (!b.isValid()) {
        pendingFrom_ = -1;
        catchUp_->stop();
        return;
    }
    pendingFrom_ = b.blockNumber();
    // Colours from here while states change, until this turn's time is spent.
    const int was = pendingFrom_;
    pendingFrom_ = -1;
    {
        const QSignalBlocker quiet(document());
        rehighlightBlock(b);
    }
    if (pendingFrom_ < 0 && b.next().isValid() && b.next().userState() == kPending) notePending(was + 1);
    if (pendingFrom_ < 0) catchUp_->stop();
}

void CodeHighlighter::finishPending() {
    unbounded_ = true;
    while (hasPending()) catchUp();
    unbounded_ = false;
}

}  // namespace korvana::ui
