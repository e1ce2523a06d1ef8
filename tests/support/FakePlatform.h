// A scripted stand-in for the window: records what was shown, answers input
// boxes and confirmations from queues, and raises the form's events the way
// the real widgets do.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "form/Form.h"
#include "form/Platform.h"

namespace korvana::testing {

// Implements the window in plain memory: what the form sets or shows lands in public fields for a
// test to read, and queues the test fills beforehand decide what the dialogs answer. Changing a
// memo's text or one of two check boxes calls back into the form, so one call from the form may
// run another of its handlers before returning. Those events need `form` to be set. Memos and
// check boxes are kept in arrays whose slots `idx` chooses.
class FakePlatform : public Platform {
public:
    // Not owned. While it is null, state still changes but no event is raised, as during the
    // form's own construction in `FormFixture::start`.
    TForm1* form = nullptr;

    // What was shown, in order.
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    int beeps = 0;
    struct Question {
        std::string text, caption;
    };
    // Each question is recorded before its answer is looked up, so one asked with an empty queue
    // is here too.
    std::vector<Question> questions;
    struct Prompt {
        std::string caption, prompt;
    };
    std::vector<Prompt> prompts;

    // Scripted answers; an empty queue answers No / Cancel.
    std::deque<bool> confirmAnswers;
    std::deque<std::string> inputAnswers;
    // Each entry accepts (true) or cancels one dialog; `fontChoice` is what an accepted one hands
    // back. The colour pair below works the same way.
    std::deque<bool> fontAnswers;
    FontSpec fontChoice;
    std::deque<bool> colorAnswers;
    std::int32_t colorChoice = 0;

    // Control state.
    std::string memo[2];
    // Slot 0 is `Memo::Codigo` and slot 1 the other memo, here and in the arrays beside it.
    bool memoEnabled[2] = {false, false};
    bool memoReadOnlyState[2] = {true, true};
    bool checked[3] = {false, false, true};  // the colours start on, as the window's switch
    bool treeReadOnly = true;
    bool frameLowered = false;
    bool findNext = false;
    bool wordWrap = false;
    FontSpec appliedFont;
    std::int32_t appliedBackground = kClWhite;
    // Counts every call, so applying the same font and colour again can be seen.
    int appearanceApplied = 0;
    std::string clipboard;
    WindowRect rect;
    int screenW = 1024, screenH = 768;
    int minW = 450, minH = 350;
    bool maximized = false;
    bool terminated = false;

    // User actions.
    void type(Memo m, const std::string& text) {
        // Raises the change even when the text is the same, unlike `setMemoText`, and does not
        // look at the enabled or read-only state.
        memo[idx(m)] = text;
        raiseChange(m);
    }
    // Always asks for the opposite state, so `setChecked` never takes its early return here.
    void toggle(CheckBox b) { setChecked(b, !checked[idx(b)]); }

    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override { errors.push_back(text); }
    void beep() override { ++beeps; }
    bool confirm(const std::string& text, const std::string& caption) override {
        questions.push_back({text, caption});
        if (confirmAnswers.empty()) return false;
        bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    std::string inputBox(const std::string& caption, const std::string& prompt) override {
        prompts.push_back({caption, prompt});
        if (inputAnswers.empty()) return {};
        std::string a = inputAnswers.front();
        inputAnswers.pop_front();
        // Cuts to 255 bytes: a scripted answer of 300 reaches the form as its first 255.
        return a.substr(0, 255);
    }

    std::string memoText(Memo m) const override { return memo[idx(m)]; }
    void setMemoText(Memo m, std::string t) override {
        // Setting the text already there raises nothing, so a handler that writes the same text
        // back does not start a loop.
        if (memo[idx(m)] == t) return;
        // Stored before the event, so a handler that reads the memo sees the new text.
        memo[idx(m)] = std::move(t);
        raiseChange(m);
    }
    void clearMemo(Memo m) override { setMemoText(m, {}); }
    void setMemoEnabled(Memo m, bool e) override { memoEnabled[idx(m)] = e; }
    void setMemoReadOnly(Memo m, bool r) override { memoReadOnlyState[idx(m)] = r; }
    bool memoReadOnly(Memo m) const override { return memoReadOnlyState[idx(m)]; }

    bool isChecked(CheckBox b) const override { return checked[idx(b)]; }
    void setChecked(CheckBox b, bool c) override {
        // As with the memos, an unchanged state raises no event, and the new state is stored
        // before the handler runs.
        if (checked[idx(b)] == c) return;
        checked[idx(b)] = c;
        if (!form) return;
        // Like a widget's signal: the event runs through the form's dispatch.
        if (b == CheckBox::EditMode)
            form->dispatch([this] { form->CheckBox2Click(); });
        else if (b == CheckBox::WordWrap)
            form->dispatch([this] { form->CheckBox1Click(); });
    }

    void setTreeReadOnly(bool r) override { treeReadOnly = r; }
    void setEditFrameLowered(bool l) override { frameLowered = l; }
    void setFindNextEnabled(bool e) override { findNext = e; }
    bool findNextEnabled() const override { return findNext; }

    void setWordWrap(bool w) override { wordWrap = w; }
    void applyAppearance(const FontSpec& f, std::int32_t bg) override {
        appliedFont = f;
        appliedBackground = bg;
        ++appearanceApplied;
    }
    bool fontDialog(FontSpec& f) override {
        // The answer is used up either way, but `f` is written only on acceptance; after a cancel
        // the caller keeps its own font.
        bool ok = !fontAnswers.empty() && fontAnswers.front();
        if (!fontAnswers.empty()) fontAnswers.pop_front();
        if (ok) f = fontChoice;
        return ok;
    }
    bool colorDialog(std::int32_t& c) override {
        bool ok = !colorAnswers.empty() && colorAnswers.front();
        if (!colorAnswers.empty()) colorAnswers.pop_front();
        if (ok) c = colorChoice;
        return ok;
    }
    void copyCodeToClipboard() override { clipboard = memo[0]; }

    WindowRect windowRect() const override { return rect; }
    void setWindowSize(int w, int h) override {
        // Sizes below the minimum are raised to it: 300 by 200 becomes 450 by 350. The screen size
        // sets no upper limit.
        rect.w = std::max(w, minW);
        rect.h = std::max(h, minH);
    }
    void setWindowPos(int x, int y) override {
        // Kept as given, even when negative or off the screen, so a test sees exactly what the
        // form asked for.
        rect.x = x;
        rect.y = y;
    }
    int screenWidth() const override { return screenW; }
    int screenHeight() const override { return screenH; }
    bool isMaximized() const override { return maximized; }
    void setMaximized() override { maximized = true; }
    // Only sets a flag; the caller carries on after this returns.
    void terminate() override { terminated = true; }

    // The undo line, and the trash's and the versions' dialogs: what they
    // were shown, and scripted choices (an empty queue chooses nothing).
    std::string undoNotice;  // "" while hidden
    // One entry per dialog opened, each a copy of the whole list shown.
    std::vector<std::vector<TrashLine>> trashShown;
    std::deque<int> trashChoices;
    std::vector<std::vector<VersionLine>> versionsShown;
    std::deque<int> versionChoices;
    void showUndoNotice(const std::string& text) override { undoNotice = text; }
    void hideUndoNotice() override { undoNotice.clear(); }
    int trashDialog(const std::vector<TrashLine>& lines) override {
        trashShown.push_back(lines);
        return take(trashChoices);
    }
    // The first argument is not recorded; only the lines are.
    int versionsDialog(const std::string&, const std::vector<VersionLine>& lines) override {
        versionsShown.push_back(lines);
        return take(versionChoices);
    }

private:
    static int take(std::deque<int>& q) {
        // -1 stands for choosing nothing. A scripted number is passed on without checking it
        // against the lines shown.
        if (q.empty()) return -1;
        const int v = q.front();
        q.pop_front();
        return v;
    }
    static int idx(Memo m) { return m == Memo::Codigo ? 0 : 1; }
    // Any box other than WordWrap and EditMode falls into slot 2, for which `setChecked` raises no
    // event.
    static int idx(CheckBox b) { return b == CheckBox::WordWrap ? 0 : b == CheckBox::EditMode ? 1 : 2; }
    // Calls the handler directly, not through `dispatch` as the check boxes do.
    void raiseChange(Memo m) {
        if (!form) return;
        if (m == Memo::Codigo)
            form->CodigoChange();
        else
            form->NotasChange();
    }
};

}  // namespace korvana::testing
