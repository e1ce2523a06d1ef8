// The window as the form's Platform: messages, memos, check boxes,
// appearance, clipboard and the window's placement.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFrame>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QToolButton>
#include <algorithm>

#include "ui/CodeColouring.h"
#include "ui/Colors.h"
#include "ui/Dialogs.h"
#include "ui/FontDialog.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeView.h"

namespace korvana::ui {

namespace {

constexpr auto kTitle = "Korvana";

// The TypeWriter hint makes Qt look for a fixed-pitch substitute when the named family is not
// installed.
QFont toQFont(const FontSpec& spec) {
    QFont f(QString::fromStdString(spec.name));
    // Qt takes only point sizes above zero, so 0 or a negative size becomes 10; 12 stays 12 and
    // 5000 is cut to 1000.
    f.setStyleHint(QFont::TypeWriter);
    // Sizes far beyond any screen would stall the text layout.
    f.setPointSize(spec.size > 0 ? std::min(spec.size, 1000) : 10);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStrikeOut(spec.strikeOut);
    return f;
}

}  // namespace

// Any value other than Codigo gives the notes memo, so a third memo would need its own case here
// and in setMemoText.
MemoEdit* MainWindow::memo(korvana::Memo m) const { return m == korvana::Memo::Codigo ? codigo_ : notas_; }

QCheckBox* MainWindow::box(korvana::CheckBox b) const {
    switch (b) {
        case korvana::CheckBox::WordWrap: return checkBox1_;
        case korvana::CheckBox::EditMode: return checkBox2_;
        case korvana::CheckBox::Highlight: return checkBox3_;
    }
    return checkBox2_;
}

// ---- Reporting -------------------------------------------------------------

void MainWindow::showMessage(const std::string& text) {
    CentredMessageBox box(this);
    setUpMessageBox(box, kTitle, QString::fromStdString(text), QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::showError(const std::string& text) {
    CentredMessageBox box(this);
    setUpMessageBox(box, kTitle, QString::fromStdString(text), QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::beep() { QApplication::beep(); }

// True comes only from an explicit Yes: No is both the default and the escape button, so Enter on
// the untouched dialog, Escape or closing it all answer false.
bool MainWindow::confirm(const std::string& text, const std::string& caption) {
    CentredMessageBox box(this);
    setUpMessageBox(box, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::string MainWindow::inputBox(const std::string& caption, const std::string& prompt) {
    return InputDialog::ask(this, QString::fromStdString(caption), QString::fromStdString(prompt)).toStdString();
}

// ---- Memos -----------------------------------------------------------------

std::string MainWindow::memoText(korvana::Memo m) const { return memo(m)->crlfText(); }

void MainWindow::setMemoText(korvana::Memo m, std::string crlfText) {
    MemoEdit* edit = memo(m);
    const bool code = m == korvana::Memo::Codigo;
    const bool languageChanged = code && prepareCodeLanguage(crlfText);
    bool changed;
    {
        // The change event is raised below, outside the signal, so that an
        // error it raises reaches the handler that set the text.
        const QSignalBlocker blocker(edit);
        changed = edit->setCrlfText(std::move(crlfText));
    }
    if (code) colouring_->shown(changed, languageChanged);
    if (!changed) return;
    if (m == korvana::Memo::Codigo)
        form_->CodigoChange();
    else
        form_->NotasChange();
}

// Goes through setMemoText, so clearing a memo that is already empty raises no event either.
void MainWindow::clearMemo(korvana::Memo m) { setMemoText(m, {}); }

bool MainWindow::prepareCodeLanguage(const std::string& crlfText) {
    // The memo is filled for the selected node; a category (or nothing) shows no code.
    const Node* node = form_->Lista.selected();
    if (!node || node->data.EhCategoria || form_->CategoriaAtual) return colouring_->aboutToShowNothing();
    std::vector<std::string> categories;
    // Bounded: the nearest categories decide, and a tree may be nested a million deep.
    constexpr int kCategoriesLooked = 64;
    for (const Node* p = node->parent; p && int(categories.size()) < kCategoriesLooked; p = p->parent)
        categories.push_back(p->text);
    return colouring_->aboutToShow(crlfText, node->text, categories);
}

void MainWindow::setMemoEnabled(korvana::Memo m, bool enabled) { memo(m)->setEnabled(enabled); }

void MainWindow::setMemoReadOnly(korvana::Memo m, bool readOnly) { memo(m)->setBrowseOnly(readOnly); }

bool MainWindow::memoReadOnly(korvana::Memo m) const { return memo(m)->isReadOnly(); }

// ---- Check boxes, tree, frame, find next -----------------------------------

bool MainWindow::isChecked(korvana::CheckBox b) const { return box(b)->isChecked(); }

void MainWindow::setChecked(korvana::CheckBox b, bool checked) {
    QCheckBox* cb = box(b);
    if (cb->isChecked() == checked) return;
    {
        const QSignalBlocker blocker(cb);
        cb->setChecked(checked);
    }
    if (b == korvana::CheckBox::WordWrap)
        form_->CheckBox1Click();
    else if (b == korvana::CheckBox::EditMode)
        form_->CheckBox2Click();
    else
        colouring_->setEnabled(checked);
}

void MainWindow::setTreeReadOnly(bool readOnly) { lista_->setReadOnly(readOnly); }

void MainWindow::setEditFrameLowered(bool lowered) {
    panel3_->setFrameStyle(lowered ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    // The width shows only with the sunken panel; NoFrame draws nothing.
    panel3_->setLineWidth(1);
}

void MainWindow::setFindNextEnabled(bool enabled) { procurarProx_->setEnabled(enabled); }

bool MainWindow::findNextEnabled() const { return procurarProx_->isEnabled(); }

// ---- Presentation ----------------------------------------------------------

void MainWindow::setWordWrap(bool wrap) {
    for (MemoEdit* m : {codigo_, notas_}) {
        m->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        // Wrapped lines fit the viewport's width, so the horizontal bar goes away; unwrapped, it
        // stays even for short lines, and the text area keeps its height while the user types.
        m->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void MainWindow::applyAppearance(const FontSpec& font, std::int32_t background) {
    const QFont f = toQFont(font);
    appliedTextColor_ = font.color;
    appliedBackground_ = background;
    pairMemoColors();
    for (MemoEdit* m : {codigo_, notas_}) m->setFont(f);
    colouring_->setAppearance(codigo_->palette().color(QPalette::Active, QPalette::Base), f);
}

void MainWindow::pairMemoColors() {
    for (MemoEdit* m : {codigo_, notas_}) {
        QPalette pal = m->palette();
        setTextColors(pal, memoColors(appliedTextColor_, appliedBackground_, QApplication::palette(m)), QPalette::Text,
                      QPalette::Base);
        m->setPalette(pal);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A new desktop theme: system colours are paired again with the fixed ones.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && codigo_) {
        pairMemoColors();
        colouring_->setAppearance(codigo_->palette().color(QPalette::Active, QPalette::Base), codigo_->font());
        followThemeInIcons();
    }
}

void MainWindow::followThemeInIcons() {
    // The letter of "Fonte..." and the brush of "Fundo" are drawn in the
    // buttons' text colour: black on a light face, light on a dark one.
    for (auto [button, which] : {std::pair{bitBtn1_, Picture::Fonte}, std::pair{bitBtn2_, Picture::Fundo}}) {
        const QPalette pal = QApplication::palette(button);
        button->setIcon(picture(which, readableOn(pal.color(QPalette::ButtonText), pal.color(QPalette::Button))));
    }
}

bool MainWindow::fontDialog(FontSpec& font) { return FontDialog::ask(this, font, form_->ColorDialog1Color); }

// The colour is both input and output: it preselects the dialog's colour and is overwritten only
// when the user accepts.
bool MainWindow::colorDialog(std::int32_t& color) {
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    // Qt's own dialog, not the desktop's: it speaks the program's language
    // whatever the locale, and keeps its custom colours while the program
    // runs. Chosen first, so that the colour is set in the dialog shown.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(toQColor(color, QApplication::palette()));
    if (dialog.exec() != QDialog::Accepted) return false;
    color = fromQColor(dialog.selectedColor());
    return true;
}

void MainWindow::copyCodeToClipboard() {
    codigo_->selectAll();
    // Pasted into a terminal or a script, CR LF breaks the code ("set -o
    // pipefail\r"): the clipboard gets LF, as a copy from the memo does; the
    // library keeps what it stores.
    QString code = fromStored(codigo_->crlfText());
    code.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(code);
    QTextCursor cursor = codigo_->textCursor();
    cursor.movePosition(QTextCursor::Start);
    codigo_->setTextCursor(cursor);
    codigo_->ensureCursorVisible();
}

// ---- The window -------------------------------------------------------------

WindowRect MainWindow::windowRect() const { return WindowRect{x(), y(), width(), height()}; }

void MainWindow::setWindowSize(int w, int h) { resize(std::max(w, minimumWidth()), std::max(h, minimumHeight())); }

void MainWindow::setWindowPos(int x, int y) { move(x, y); }

// Measures the whole primary screen, task bar included. Callers get 0 when no screen is present
// and must not divide by it unchecked.
int MainWindow::screenWidth() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int MainWindow::screenHeight() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// The qualified name is needed: a plain isMaximized() would call this method again without end.
bool MainWindow::isMaximized() const { return QMainWindow::isMaximized(); }

// Adding the flag keeps the other state bits. On a window not yet shown, it takes effect when the
// window is shown.
void MainWindow::setMaximized() { setWindowState(windowState() | Qt::WindowMaximized); }

void MainWindow::terminate() {
    // exit(), not quit(): quit() would ask the window to close, and this
    // road must not run the close query.
    terminateRequested_ = true;
    // This only tells the event loop to return, so the caller's remaining code still runs. With no
    // loop running it does nothing, and terminateRequested_ is then the only trace of the request.
    QCoreApplication::exit(0);
}

}  // namespace korvana::ui
