// Syntax highlighting of the code memo as the window offers it: the language
// found for the shown snippet (named in a small label), the switch "Realce de
// sintaxe", and the palette that follows the memo's background.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/Engine.h"
#include "highlight/Languages.h"

class QCheckBox;
class QColor;
class QFont;
class QLabel;

namespace korvana::ui {

class CodeHighlighter;
class MemoEdit;

// The language's label and the switch "Realce de sintaxe", at the right end
// of the code memo's caption (`host`), kept there when it is resized.
void buildCodeHeader(QLabel* host, QLabel*& languageLabel, QCheckBox*& toggle);

class CodeColouring : public QObject {
    Q_OBJECT
public:
    CodeColouring(MemoEdit* memo, QLabel* label, QObject* parent);
    ~CodeColouring() override;

    // The program's data folder (highlight/DataFolder.h). Without one, or
    // when its table does not read, the memo stays plain.
    void setDataFolder(const std::string& folder);
    bool hasTable() const { return table_.has_value(); }

    // Before the memo is given a snippet's text: its first bytes, its name
    // and its categories, nearest first. Returns whether the language changed.
    bool aboutToShow(std::string_view code, std::string_view name, const std::vector<std::string>& categories);
    // Qt's highlighter holds a format for each character of a line it colours.
    static constexpr std::size_t kMaxLineForQt = 64 * 1024;
    // Before the memo is emptied for a category or nothing.
    bool aboutToShowNothing();
    // After the text was set: re-colours when it did not change but the language did.
    void shown(bool textChanged, bool languageChanged);

    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    void setAppearance(const QColor& background, const QFont& font);

    // The language of the shown snippet; nullptr for plain text or nothing shown.
    const highlight::Language* language() const { return language_; }
    CodeHighlighter* highlighter() const { return highlighter_; }

private:
    highlight::Engine* engineFor(const highlight::Language* language);
    void apply(bool recolour);
    void showLabel();
    void warmUp();
    void warmUpFaces();
    static constexpr int kWarmUpDelayMs = 200;

    MemoEdit* memo_;
    QLabel* label_;
    CodeHighlighter* highlighter_;
    std::string folder_;
    std::optional<highlight::LanguageTable> table_;
    // Engines by language file; nullptr remembers a file that failed.
    std::map<std::string, std::unique_ptr<highlight::Engine>> engines_;
    const highlight::Language* language_ = nullptr;
    bool snippetShown_ = false;
    // The shown text has a line too long for Qt's highlighter: it stays plain.
    bool longLine_ = false;
    // The highlighter goes back on the document once the new text is in.
    bool attachAfterShow_ = false;
    bool enabled_ = true;
};

}  // namespace korvana::ui
