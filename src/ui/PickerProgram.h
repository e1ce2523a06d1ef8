// korvana-escolher: the quick pick's box over a library, Enter copying the
// snippet's code (Shift+Enter its notes) to the clipboard with LF line ends.
// The library is read on a thread of its own while Qt starts. Once something
// is copied the box closes and the program keeps serving the clipboard,
// without a window, until another program takes it (on X11 and Wayland the
// owner serves what was copied), then ends.
#pragma once

#include <QObject>
#include <QString>
#include <future>
#include <memory>
#include <string>

#include "picking/PickLibrary.h"

namespace korvana::ui {

class PickerBox;

class PickerProgram : public QObject {
    Q_OBJECT
public:
    // Starts reading `library` ("" : found as korvana-db finds it) at once;
    // may run before the application object exists.
    explicit PickerProgram(std::string library);
    ~PickerProgram() override;

    // With the application object: the box, centred on the screen, shown
    // with the first results, or with the reason there are none.
    void show();
    PickerBox& box() { return *box_; }
    const picking::PickLibrary& library() const { return library_; }
    // What Enter does: true when the text is on the clipboard.
    bool copy(std::uint32_t entry, bool notes);
    // Whether something was copied and is being served.
    bool serving() const { return serving_; }

signals:
    // The box shows the library's first results (or its message).
    void ready();
    // The program's work is over: exit code 0 when what was copied has been
    // taken over by another program, 1 when the box was closed without copying.
    void finished(int code);

private:
    void present();
    void applyLoad();
    void clipboardChanged();

    picking::PickLibrary library_;
    std::string error_;
    std::future<void> loading_;
    std::unique_ptr<PickerBox> box_;
    bool settingClipboard_ = false;
    bool serving_ = false;
};

// The message the box shows when the library cannot be read.
QString libraryProblemMessage(const std::string& reason);

}  // namespace korvana::ui
