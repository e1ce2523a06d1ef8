#include "ui/PickerProgram.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <chrono>

#include "text/Text.h"
#include "ui/Memo.h"
#include "ui/PickerBox.h"

namespace korvana::ui {

QString libraryProblemMessage(const std::string& reason) {
    return QStringLiteral("Não foi possível ler a biblioteca de snippets.\n\n") +
           QString::fromStdString(finishErrorMessage(reason));
}

PickerProgram::PickerProgram(std::string library) {
    loading_ = std::async(std::launch::async, [this, library = std::move(library)] {
        try {
            library_.load(library.empty() ? picking::PickLibrary::defaultPath() : library);
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    });
}

PickerProgram::~PickerProgram() {
    if (loading_.valid()) loading_.wait();
}

void PickerProgram::show() {
    box_ = std::make_unique<PickerBox>();
    // The box goes with the event loop, before the application object.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { box_.reset(); });
    box_->setChooser([this](std::uint32_t entry, bool notes) { return copy(entry, notes); });
    connect(box_.get(), &QDialog::rejected, this, [this] { emit finished(1); });
    box_->placeCentred();
    // A library read at once opens with its list; a slow one (a writer's
    // lock, a huge file) shows the box first, and the list when it comes.
    if (loading_.wait_for(std::chrono::milliseconds(400)) == std::future_status::ready) {
        applyLoad();
        present();
        emit ready();
        return;
    }
    box_->setMessage(QStringLiteral("Lendo a biblioteca…"));
    present();
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (loading_.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) return;
        poll->deleteLater();
        applyLoad();
        emit ready();
    });
    poll->start(20);
}

// Started from a desktop shortcut, the box takes the keyboard at once.
void PickerProgram::present() {
    box_->show();
    box_->raise();
    box_->activateWindow();
    box_->searchField()->setFocus(Qt::ActiveWindowFocusReason);
}

void PickerProgram::applyLoad() {
    loading_.get();
    if (!error_.empty()) {
        box_->setMessage(libraryProblemMessage(error_));
        return;
    }
    box_->setMessage(QString());
    box_->setIndex(&library_.index());
}

bool PickerProgram::copy(std::uint32_t entry, bool notes) {
    std::string text;
    try {
        text = picking::withLfLineEnds(library_.text(entry, notes));
    } catch (const std::exception& e) {
        box_->setMessage(QString::fromStdString(finishErrorMessage(e.what())));
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!serving_) connect(clipboard, &QClipboard::dataChanged, this, &PickerProgram::clipboardChanged);
    // The change our own copy makes is announced inside setText: not a taker.
    settingClipboard_ = true;
    clipboard->setText(fromStored(text), QClipboard::Clipboard);
    settingClipboard_ = false;
    serving_ = true;
    return true;
}

void PickerProgram::clipboardChanged() {
    if (!serving_ || settingClipboard_ || QGuiApplication::clipboard()->ownsClipboard()) return;
    emit finished(0);
}

}  // namespace korvana::ui
