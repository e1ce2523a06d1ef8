/*
 * Builds the message boxes and the one-line input dialog. Callers fill a box with setUpMessageBox,
 * add their own buttons and run it; showLauncherError does all of that in one call.
 * InputDialog::ask runs a dialog on the stack and returns its answer as a plain string.
 */
#include "ui/Dialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace korvana::ui {

QString messageLines(const QString& text) {
    QString s = text;
    // The pairs go first: replacing lone CRs before them would turn one CR LF into two line
    // breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

void CentredMessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);  // settles the box's final size
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    // Works on the frame, title bar included, because move() places a window by its frame's
    // corner.
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

void setUpMessageBox(QMessageBox& box, const QString& caption, const QString& text, QMessageBox::Icon icon) {
    box.setWindowTitle(caption);
    // Keeps markup in the text literal, so a message containing <b> shows those characters.
    box.setTextFormat(Qt::PlainText);
    box.setText(messageLines(text));
    box.setIcon(icon);
    box.setWindowModality(Qt::ApplicationModal);
}

void showLauncherError(const QString& text) {
    CentredMessageBox box;
    box.setObjectName(QStringLiteral("LauncherError"));
    setUpMessageBox(box, QStringLiteral("Korvana"), text, QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

InputDialog::InputDialog(const QString& caption, const QString& prompt, QWidget* parent) : QDialog(parent) {
    setObjectName("InputBox");
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    prompt_ = new QLabel(prompt, this);
    prompt_->setTextFormat(Qt::PlainText);
    edit_ = new QLineEdit(this);
    edit_->setMaxLength(kMaxLength);
    edit_->setAccessibleName(prompt);
    prompt_->setBuddy(edit_);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    // Without this, moving the focus to Cancel would make it the default button in place of OK.
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    setMinimumWidth(340);
    edit_->setFocus();
}

// A dialog that has not been accepted yields an empty string, the same as OK on an empty line;
// callers cannot tell the two apart here.
QString InputDialog::answer() const { return QDialog::result() == QDialog::Accepted ? edit_->text() : QString(); }

QString InputDialog::ask(QWidget* parent, const QString& caption, const QString& prompt) {
    InputDialog dialog(caption, prompt, parent);
    dialog.exec();
    return dialog.answer();
}

}  // namespace korvana::ui
