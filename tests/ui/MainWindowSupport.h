// The main window on the offscreen platform, with its message and input
// boxes answered by the test: shared by the main window's test programs.
#pragma once

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "support/TestTable.h"
#include "ui/AccessLetters.h"
#include "ui/Accessibility.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

namespace korvana::testing::mainwindow {

using korvana::testing::category;
using korvana::testing::snippet;
using korvana::testing::TempDir;

// The window with its message boxes and input boxes answered by the test.
class ScriptedWindow : public ui::MainWindow {
public:
    using ui::MainWindow::MainWindow;

    std::vector<std::string> messages, errors, prompts, questions;
    std::deque<std::string> inputAnswers;
    std::deque<bool> confirmAnswers;
    int beeps = 0;
    bool terminated = false;

    // Recorded only: ending a loop that is not running would end the next one.
    void terminate() override { terminated = true; }

    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override { errors.push_back(text); }
    void beep() override { ++beeps; }
    bool confirm(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + "|" + text);
        if (confirmAnswers.empty()) return false;
        const bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    std::string inputBox(const std::string& caption, const std::string& prompt) override {
        prompts.push_back(caption + "|" + prompt);
        if (inputAnswers.empty()) return {};
        std::string a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    bool nothingShown() const {
        return messages.empty() && errors.empty() && prompts.empty() && questions.empty() && beeps == 0;
    }
};

// Runs fn on the modal dialog that the next exec() opens.
inline void onNextModal(const std::function<void(QWidget*)>& fn, int triesLeft = 200) {
    QTimer::singleShot(10, [fn, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget())
            fn(w);
        else if (triesLeft > 0)
            onNextModal(fn, triesLeft - 1);
    });
}

inline Node* firstSnippet(TForm1& form) {
    Node* found = nullptr;
    form.Lista.forEach([&](Node* n) {
        if (!found && n->hasData && !n->data.EhCategoria) found = n;
    });
    return found;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test in a fresh directory holding a small library, made the current one.
class MainWindowFixture : public QObject {
protected:
    std::unique_ptr<TempDir> dir_;
    QString oldCwd_;

    // A window over a small library in a fresh directory, created but not shown.
    std::unique_ptr<ScriptedWindow> makeWindow(bool create = true) {
        auto w = std::make_unique<ScriptedWindow>(QString::fromStdString(dir_->file("config.ini")));
        if (create) w->create();
        return w;
    }
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    static ui::MemoEdit* codigo(QWidget& w) { return child<ui::MemoEdit>(w, "Codigo"); }
    static ui::MemoEdit* notas(QWidget& w) { return child<ui::MemoEdit>(w, "Notas"); }
    static QAction* action(QWidget& w, const char* name) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(name));
        if (!a) qFatal("no action %s", name);
        return a;
    }

    void setUp() {
        dir_ = std::make_unique<TempDir>();
        korvana::testing::writeTable(dir_->file("banco.db"),
                                     {category(1, 0, "Linguagens"),
                                      snippet(1, "Hello", "print('hi')\r\nsecond line", "uma nota"),
                                      category(2, 1, "Shell"), snippet(2, "Listar", "ls -la", "")});
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_->path().string()));
    }
    void tearDown() {
        QDir::setCurrent(oldCwd_);
        dir_.reset();
    }
};

}  // namespace korvana::testing::mainwindow
