// The code memo's colours: GNU source-highlight's engine (highlight/Engine)
// behind a QSyntaxHighlighter, block by block. Each block keeps the engine's
// state after it, so an edit re-colours the blocks from the edit on only
// while their state changes. The colouring done in one turn of the event
// loop is bounded in time: what is left is marked pending and coloured from
// the loop afterwards, top down, so a long text shows at once and colours
// what is visible first. Formats live in the blocks' layouts: the text, the
// modified flag and the undo stack never change.
#pragma once

#include <QElapsedTimer>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "highlight/Engine.h"

class QTimer;

namespace korvana::ui {

// A block's text as UTF-8, with the UTF-16 position of every byte: the
// engine's offsets are bytes, the document's are UTF-16 units. A lone
// surrogate goes to the engine as U+FFFD.
struct Utf8Line {
    std::string bytes;
    std::vector<int> unitAt;  // size bytes.size() + 1; the last is the text's length
};
Utf8Line toUtf8Line(const QString& text);

class CodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Block states besides the engine's (0 and up).
    static constexpr int kPending = -2;  // to be coloured from the event loop
    static constexpr int kBeyond = -3;   // past the bound: stays plain
    // Only the first blocks of a text are coloured: formats cost memory.
    static constexpr int kMaxColouredBlocks = 100000;
    // The time one turn of the event loop may spend colouring.
    static constexpr qint64 kBudgetNs = 6'000'000;

    explicit CodeHighlighter(QTextDocument* document);

    // The engine (nullptr: plain text) and the formats of its tokens. With
    // `recolour`, the whole text is coloured again; without it, the next
    // change of the text does it.
    void setEngine(highlight::Engine* engine, bool recolour);
    void setFormats(const std::array<QTextCharFormat, highlight::kTokenKinds>& formats);
    highlight::Engine* engine() const { return engine_; }

    // Qt's highlighter works on every change of the text, even when plain,
    // and holds a format for every character of a changed line: it is taken
    // off the document while nothing is coloured and put back (colouring the
    // whole text anew) when something is.
    void attach();
    void detach();
    bool attached() const { return attached_; }

    // Whether blocks are still waiting to be coloured.
    bool hasPending() const;
    // Colours everything pending now, without a bound.
    void finishPending();
    // Called with the number of each block the engine colours (tests, benchmarks).
    void setObserver(std::function<void(int)> observer) { observer_ = std::move(observer); }

protected:
    void highlightBlock(const QString& text) override;

private:
    // rehighlight() without telling the editor that its text changed.
    void recolourAll();
    bool overBudget(int blockNumber);
    void catchUp();
    void notePending(int blockNumber);

    QTextDocument* document_;
    bool attached_ = true;
    highlight::Engine* engine_ = nullptr;
    std::array<QTextCharFormat, highlight::kTokenKinds> formats_;
    std::vector<highlight::Span> spans_;
    QElapsedTimer budget_;
    bool budgetRunning_ = false;
    int lastBlock_ = -2;  // the block coloured last, to tell a new pass
    bool unbounded_ = false;
    // No pending block lies before this block number.
    int pendingFrom_ = -1;
    QTimer* catchUp_ = nullptr;
    std::function<void(int)> observer_;
};

}  // namespace korvana::ui
