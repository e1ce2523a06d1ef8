// The quick pick's box: a frameless box with a search field over a list of
// snippets, each its name and, greyed, its category path, ranked by the pick's
// rule as the user types (search/Picker.h). Up, Down, Page Up and Page Down
// move; Enter chooses (Shift+Enter: the notes); Esc closes, choosing nothing.
// korvana-escolher copies what is chosen; the window's "Ir para..." selects it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;

namespace korvana {
class PickIndex;
}

namespace korvana::ui {

class PickerBox : public QDialog {
    Q_OBJECT
public:
    explicit PickerBox(QWidget* parent = nullptr);
    ~PickerBox() override;

    // The entries to pick from (kept by the caller); the list shows every
    // one until something is typed.
    void setIndex(PickIndex* index);
    // A message in place of the list (no library, a failed copy); empty: none.
    void setMessage(const QString& text);
    QString message() const;
    // Called with the entry Enter chose and whether Shift was held; the box
    // closes when it returns true. Enter on an empty list calls nothing.
    void setChooser(std::function<bool(std::uint32_t entry, bool notes)> chooser) { chooser_ = std::move(chooser); }

    QLineEdit* searchField() const { return field_; }
    QListView* list() const { return list_; }
    // The entries listed, best first.
    int shownCount() const;
    std::uint32_t shownEntry(int row) const;
    // Centres the box on the screen, or over the parent window.
    void placeCentred();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Model;
    class Delegate;
    void refilter();
    void choose(bool notes);
    void moveCurrent(int key);
    void applyTheme();

    PickIndex* index_ = nullptr;
    Model* model_ = nullptr;
    QLineEdit* field_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* count_ = nullptr;
    std::function<bool(std::uint32_t, bool)> chooser_;
};

}  // namespace korvana::ui
