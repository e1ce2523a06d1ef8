// The standard dialogs of the window: the plain, error and Yes/No message
// boxes (centred on the screen, captioned as asked) and the one-line input box.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvana::ui {

// Message text may break lines with CR, CR LF or LF.
QString messageLines(const QString& text);

// A message box that places itself in the middle of the screen.
class CentredMessageBox : public QMessageBox {
    Q_OBJECT
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override;
};

// Prepares a box: plain text, the caption, the icon; no buttons yet.
void setUpMessageBox(QMessageBox& box, const QString& caption, const QString& text, QMessageBox::Icon icon);

// A message from the menu launcher, korvana-start, which has no window of its
// own: an error box captioned "Korvana", run modally until OK.
void showLauncherError(const QString& text);

// A caption, a prompt and one line of at most 255 characters, starting empty.
class InputDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 255;

    InputDialog(const QString& caption, const QString& prompt, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QLabel* promptLabel() const { return prompt_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The typed text after OK, or "" after Cancel or a close.
    QString answer() const;

    // Runs the dialog modally.
    static QString ask(QWidget* parent, const QString& caption, const QString& prompt);

private:
    QLabel* prompt_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace korvana::ui
