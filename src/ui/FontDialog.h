// The memo font dialog: face, style, size, the effects underline and
// strike-out, and the text colour, with a sample. OK hands back the choice;
// Cancel leaves the font as it was.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

#include "form/Platform.h"

class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvana::ui {

class FontDialog : public QDialog {
    Q_OBJECT
public:
    // Sizes the memos can show, in points.
    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 1000;

    // background: the memos' background value, on which the sample is shown.
    explicit FontDialog(const FontSpec& font, QWidget* parent = nullptr, std::int32_t background = kClWhite);

    // The font as OK leaves it: the face only when another was picked (a face
    // the system lacks keeps its name), the colour only when another was
    // chosen (a system colour stays one otherwise), the character set as it was.
    FontSpec chosenFont() const;

    // Runs the dialog modally; on OK replaces font and returns true.
    static bool ask(QWidget* parent, FontSpec& font, std::int32_t background = kClWhite);

    // Opens the colour dialog for the text colour.
    void chooseColor();

    QFontComboBox* faceBox() const { return face_; }
    QListWidget* styleList() const { return style_; }
    QLineEdit* sizeEdit() const { return sizeEdit_; }
    QListWidget* sizeList() const { return sizeList_; }
    QCheckBox* strikeOutBox() const { return strikeOut_; }
    QCheckBox* underlineBox() const { return underline_; }
    QPushButton* colorButton() const { return colorButton_; }
    QLabel* sample() const { return sample_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void accept() override;

private:
    void updateSample();
    void showColor();
    void sizeTyped(const QString& text);

    FontSpec initial_;
    std::int32_t background_;
    QString initialFamily_;
    QColor color_;
    bool colorChanged_ = false;

    QFontComboBox* face_;
    QListWidget* style_;
    QLineEdit* sizeEdit_;
    QListWidget* sizeList_;
    QCheckBox* strikeOut_;
    QCheckBox* underline_;
    QPushButton* colorButton_;
    QLabel* sample_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace korvana::ui
