/*
 * Decides which language, if any, colours the memo, and when the colouring runs. A snippet takes
 * two steps: aboutToShow detects the language and prepares the highlighter before the text is set,
 * then shown attaches it or re-colours once the text is in. The switch and a new data folder go
 * through apply too, but take effect at once. Engines are loaded when first needed and kept by
 * language file; a timer loads common ones ahead of time.
 */
#include "ui/CodeColouring.h"

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <cstring>
#include <memory>

#include "highlight/DataFolder.h"
#include "ui/CodeHighlighter.h"
#include "ui/CodePalette.h"
#include "ui/Memo.h"

namespace korvana::ui {

namespace {

// Keeps the caption's children at its right end.
class RightEnd : public QObject {
public:
    RightEnd(QLabel* host, std::vector<QWidget*> children)
        : QObject(host), host_(host), children_(std::move(children)) {
        host->installEventFilter(this);
        place();
    }

protected:
    // Show comes not only from Qt but also from showLabel, which posts one when the label's text
    // changed without a resize. Returning false lets the host handle the event as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
        return false;
    }

private:
    // Works from right to left: in a host 400 wide, children 120 and 60 wide start at 280 and at
    // 280 - 8 - 60 = 212.
    void place() {
        int right = host_->width();
        for (QWidget* c : children_) {
            const int w = c->sizeHint().width();
            right -= w;
            c->setGeometry(right, 0, w, host_->height());
            right -= 8;
        }
    }
    QLabel* host_;
    std::vector<QWidget*> children_;
};

}  // namespace

void buildCodeHeader(QLabel* host, QLabel*& languageLabel, QCheckBox*& toggle) {
    toggle = new QCheckBox(QStringLiteral("Realce de sintaxe"), host);
    toggle->setObjectName(QStringLiteral("CheckBox3"));
    // Matches the initial value of enabled_ in CodeColouring; nothing here passes the state on.
    toggle->setChecked(true);
    toggle->setToolTip(QStringLiteral("Mostra o código em cores, conforme a linguagem do snippet"));
    toggle->setAccessibleName(toggle->text());
    toggle->setAccessibleDescription(toggle->toolTip());
    languageLabel = new QLabel(host);
    languageLabel->setObjectName(QStringLiteral("LinguagemLabel"));
    languageLabel->setToolTip(QStringLiteral("A linguagem em que o código é mostrado"));
    new RightEnd(host, {toggle, languageLabel});
}

CodeColouring::CodeColouring(MemoEdit* memo, QLabel* label, QObject* parent)
    : QObject(parent), memo_(memo), label_(label), highlighter_(new CodeHighlighter(memo->document())) {
    // The base class made the document its parent; from here on the highlighter is deleted with
    // this object.
    highlighter_->setParent(this);
    highlighter_->detach();  // nothing to colour yet
    showLabel();
}

CodeColouring::~CodeColouring() = default;

void CodeColouring::setDataFolder(const std::string& folder) {
    folder_ = folder;
    // The highlighter may still hold a raw pointer to one of these engines, and language_ came
    // from the old table. Both are dropped together, and apply below, finding no language, takes
    // the engine off before anything is coloured again. A snippet already on screen stays plain
    // until the next aboutToShow.
    engines_.clear();
    table_.reset();
    language_ = nullptr;
    if (!folder.empty()) {
        try {
            table_ = highlight::LanguageTable::load(highlight::languageTablePath(folder));
        } catch (const std::exception&) {
            // A damaged installation shows plain text: nothing else depends on it.
        }
    }
    apply(true);
    showLabel();
    warmUp();
}

void CodeColouring::warmUpFaces() {
    // The bold and italic faces are opened and drawn once, off screen, as
    // the first coloured snippet would.
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Bit 0 is bold and bit 1 italic, so style 3 draws both.
    for (int style = 0; style < 4; ++style) {
        QFont f = memo_->font();
        f.setBold(style & 1);
        f.setItalic(style & 2);
        painter.setFont(f);
        painter.drawText(0, 20, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789(){};\"'"));
    }
}

void CodeColouring::warmUp() {
    // Reading a language file takes milliseconds: the most used are read a
    // little after start-up, one per turn of the event loop, so that a click
    // seldom waits for one (each costs some memory: not all of them).
    static constexpr const char* kCommon[] = {"cpp",  "c",      "python", "sh",   "sql",        "javascript",
                                              "java", "pascal", "csharp", "html", "typescript", "php"};
    if (!table_) return;
    // Shared because the lambda cannot change a captured copy. Twelve turns load the twelve
    // entries, and the next one finds the index at the end and deletes the timer. If the table is
    // replaced meanwhile, the timer goes on with the new one, or stops when there is none.
    auto next = std::make_shared<std::size_t>(0);
    auto* timer = new QTimer(this);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, [this, timer, next] {
        if (*next == 0) warmUpFaces();
        if (!table_ || *next >= std::size(kCommon)) {
            timer->deleteLater();
            return;
        }
        engineFor(table_->byId(kCommon[(*next)++]));
    });
    QTimer::singleShot(kWarmUpDelayMs, timer, qOverload<>(&QTimer::start));
}

// Languages with the same file share one engine. A failed load is stored as nullptr, so it is not
// tried again until setDataFolder clears the map. The returned pointer stays owned by the map.
highlight::Engine* CodeColouring::engineFor(const highlight::Language* language) {
    if (!language) return nullptr;
    auto it = engines_.find(language->langFile);
    if (it == engines_.end()) {
        std::unique_ptr<highlight::Engine> engine;
        try {
            engine = highlight::Engine::load(language->langFile, highlight::languageFolders(folder_));
        } catch (const std::exception&) {
            // This language stays plain.
        }
        it = engines_.emplace(language->langFile, std::move(engine)).first;
    }
    return it->second.get();
}

bool CodeColouring::aboutToShow(std::string_view code, std::string_view name,
                                const std::vector<std::string>& categories) {
    // Detection sees at most the first 4096 bytes, while the line check below covers the whole
    // text, stopping at the first line that is too long. A line of 65536 bytes still passes, one
    // of 65537 does not.
    const highlight::Language* found = table_ ? table_->detect(code.substr(0, 4096), name, categories) : nullptr;
    bool longLine = false;
    if (found)
        for (std::size_t at = 0; at < code.size() && !longLine;) {
            const void* lf = std::memchr(code.data() + at, '\n', code.size() - at);
            const std::size_t end = lf ? std::size_t(static_cast<const char*>(lf) - code.data()) : code.size();
            longLine = end - at > kMaxLineForQt;
            at = end + 1;
        }
    // Also true for the first snippet after nothing was shown, and when only the long-line state
    // differs, since either can call for another set-up of the highlighter.
    const bool changed = found != language_ || !snippetShown_ || longLine != longLine_;
    longLine_ = longLine;
    language_ = found;
    snippetShown_ = true;
    // The memo still holds the old text here, so colouring it now would be wasted work.
    if (changed) apply(false);
    showLabel();
    return changed;
}

bool CodeColouring::aboutToShowNothing() {
    // Without a language the highlighter is already detached, so there is nothing to apply.
    const bool changed = language_ != nullptr;
    language_ = nullptr;
    longLine_ = false;
    snippetShown_ = false;
    if (changed) apply(false);
    showLabel();
    return changed;
}

// Three cases: a waiting attach colours the whole new text; a changed text under an attached
// highlighter is coloured by Qt's own change handling; only an unchanged text with a new language
// needs an explicit pass.
void CodeColouring::shown(bool textChanged, bool languageChanged) {
    if (attachAfterShow_) {
        attachAfterShow_ = false;
        highlighter_->attach();
    } else if (!textChanged && languageChanged) {
        apply(true);
    }
}

void CodeColouring::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    apply(true);
    showLabel();
}

void CodeColouring::setAppearance(const QColor& background, const QFont& font) {
    highlighter_->setFormats(tokenFormats(codePalette(background), font));
}

void CodeColouring::apply(bool recolour) {
    // engineFor is not called while the switch is off or a line is too long, so no language file
    // is read for nothing.
    highlight::Engine* engine = enabled_ && !longLine_ ? engineFor(language_) : nullptr;
    // Cancels a wait left by an earlier call, which might no longer apply.
    attachAfterShow_ = false;
    if (!engine) {
        highlighter_->setEngine(nullptr, false);
        highlighter_->detach();
        return;
    }
    if (!highlighter_->attached()) {
        highlighter_->setEngine(engine, false);
        // Attaching colours the whole text: now, or once the new text is in.
        if (recolour)
            highlighter_->attach();
        else
            attachAfterShow_ = true;
        return;
    }
    highlighter_->setEngine(engine, recolour);
}

// The event is posted, not sent, so the host measures the label after the new text is set below.
// With nothing shown the text is empty, and with the switch off the name stays but looks disabled.
void CodeColouring::showLabel() {
    if (!label_) return;
    // The label's width follows its text: its host places it again.
    if (QWidget* host = label_->parentWidget()) QCoreApplication::postEvent(host, new QEvent(QEvent::Show));
    QString text;
    if (snippetShown_) text = language_ ? QString::fromStdString(language_->name) : QStringLiteral("Texto simples");
    label_->setText(text);
    label_->setEnabled(enabled_);
    label_->setAccessibleName(QStringLiteral("Linguagem: %1").arg(text));
}

}  // namespace korvana::ui
