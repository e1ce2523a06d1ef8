// The one window of the program. It builds every control of the layout
// (MainWindowLayout.cpp), wires each control, menu entry and shortcut to the
// form's handler (MainWindowCommands.cpp), and is the form's Platform
// (MainWindowPlatform.cpp): the form reaches the screen only through the
// overrides below.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

#include "form/Form.h"
#include "form/Platform.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;

namespace korvana::ui {

class CodeColouring;
class MemoEdit;
class TreeView;

class MainWindow : public QMainWindow, public Platform {
    Q_OBJECT
public:
    // Outer size at design: the client area of the layout plus the menu bar.
    static constexpr int kClientWidth = 526;
    static constexpr int kClientHeight = 361;
    static constexpr int kMinWidth = 450;
    static constexpr int kMinHeight = 350;

    // configPath: where the settings live; empty means "config.ini" beside
    // the executable.
    explicit MainWindow(const QString& configPath = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    TForm1& form() { return *form_; }
    // Runs the form's creation handler; errors go to the error display.
    void create();
    // Shows the window, maximised when the settings asked for it.
    void showAsConfigured();
    // Set once the form asked the program to end (the "Sair" road).
    bool terminateRequested() const { return terminateRequested_; }

    static QString defaultConfigPath();

    // "Ir para..." (Ctrl+P): the quick pick over the tree; selects the node chosen.
    void IrPara1Click();

    // The code memo's syntax highlighting (its data folder is set by main()).
    CodeColouring& colouring() { return *colouring_; }
    // The folder of this library's automatic copies, named by the help (F1).
    void setBackupsFolder(const QString& folder) { backupsFolder_ = folder; }
    // "Atalhos e ajuda", modal.
    void showHelpWindow();

    // Platform.
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
    void beep() override;
    bool confirm(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt) override;

    std::string memoText(Memo m) const override;
    void setMemoText(Memo m, std::string crlfText) override;
    void clearMemo(Memo m) override;
    void setMemoEnabled(Memo m, bool enabled) override;
    void setMemoReadOnly(Memo m, bool readOnly) override;
    bool memoReadOnly(Memo m) const override;

    bool isChecked(CheckBox b) const override;
    void setChecked(CheckBox b, bool checked) override;

    void setTreeReadOnly(bool readOnly) override;
    void setEditFrameLowered(bool lowered) override;
    void setFindNextEnabled(bool enabled) override;
    bool findNextEnabled() const override;

    void setWordWrap(bool wrap) override;
    void applyAppearance(const FontSpec& font, std::int32_t background) override;
    bool fontDialog(FontSpec& font) override;
    bool colorDialog(std::int32_t& color) override;
    void copyCodeToClipboard() override;

    WindowRect windowRect() const override;
    void setWindowSize(int w, int h) override;
    void setWindowPos(int x, int y) override;
    int screenWidth() const override;
    int screenHeight() const override;
    bool isMaximized() const override;
    void setMaximized() override;

    void terminate() override;

    // The trash's commands (TrashWindow.cpp).
    void showUndoNotice(const std::string& text) override;
    void hideUndoNotice() override;
    int trashDialog(const std::vector<TrashLine>& lines) override;
    int versionsDialog(const std::string& snippet, const std::vector<VersionLine>& lines) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void connectControls();
    void setTabOrderChain();
    void buildTrashCommands();
    QToolButton* speedButton(QWidget* parent, const QString& name, int left, int top, int width, int height,
                             const QString& caption, const QString& hint);
    QPushButton* bitmapButton(QWidget* parent, const QString& name, int left, int top, int width, int height,
                              const QString& caption, const QString& hint);
    QAction* menuAction(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut = {});
    void run(const std::function<void()>& handler);
    void pairMemoColors();
    // Tells the highlighting what the code memo is about to show.
    bool prepareCodeLanguage(const std::string& crlfText);
    void followThemeInIcons();
    MemoEdit* memo(korvana::Memo m) const;
    QCheckBox* box(korvana::CheckBox b) const;

    std::unique_ptr<TForm1> form_;
    bool terminateRequested_ = false;
    // The memos' colours as last applied, to pair them again with a new theme.
    std::int32_t appliedTextColor_ = kClWindowText;
    std::int32_t appliedBackground_ = kClWhite;
    QString backupsFolder_;

    QFrame* panel1_ = nullptr;
    QFrame* panel2_ = nullptr;
    QFrame* panel3_ = nullptr;
    QFrame* panel4_ = nullptr;
    QFrame* panel5_ = nullptr;
    QFrame* panel6_ = nullptr;
    QSplitter* splitter1_ = nullptr;
    QSplitter* splitter2_ = nullptr;
    TreeView* lista_ = nullptr;
    QLabel* label4_ = nullptr;
    QLabel* label5_ = nullptr;
    MemoEdit* codigo_ = nullptr;
    MemoEdit* notas_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox2_ = nullptr;
    QCheckBox* checkBox3_ = nullptr;  // "Realce de sintaxe"
    QLabel* languageLabel_ = nullptr;
    CodeColouring* colouring_ = nullptr;
    QToolButton* addPasta_ = nullptr;
    QToolButton* addSub_ = nullptr;
    QToolButton* addSnippet_ = nullptr;
    QToolButton* procurar_ = nullptr;
    QToolButton* procurarProx_ = nullptr;
    QToolButton* apagar_ = nullptr;
    QToolButton* speedButton1_ = nullptr;
    QToolButton* copiar_ = nullptr;
    QPushButton* atualizaSnip_ = nullptr;
    QPushButton* bitBtn1_ = nullptr;
    QPushButton* bitBtn2_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
    QWidget* undoBar_ = nullptr;
    QLabel* undoText_ = nullptr;
};

}  // namespace korvana::ui
