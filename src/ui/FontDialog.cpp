/*
 * Lets the user edit a copy of a FontSpec and shows the effect at once in a sample. The
 * constructor fills the controls from the font, then connects them; from there each change leads
 * to updateSample, which reads the controls back through chosenFont, the same method that supplies
 * the result after OK. The original font is kept in initial_ so that whatever was not changed, or
 * cannot be read, keeps its stored value. The size field and the size list follow each other, and
 * the colour is tracked apart with a changed flag.
 */
#include "ui/FontDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Colors.h"
#include "ui/Dialogs.h"

namespace korvana::ui {

namespace {

// The style list, in this order: bold is the lower half, italic every other row.
const char* const kStyles[] = {"Normal", "Itálico", "Negrito", "Negrito itálico"};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Gives 0 to 3, matching kStyles: bold and italic is 2 + 1 = 3, "Negrito itálico". chosenFont
// reverses this sum, so the list order and both places must change together.
int styleRow(bool bold, bool italic) { return (bold ? 2 : 0) + (italic ? 1 : 0); }

// The size the memos show for a stored size: a size outside the range shows
// as its nearest bound, a size below one as the design size.
int shownSize(int size) { return size < FontDialog::kMinSize ? 10 : std::min(size, FontDialog::kMaxSize); }

// Returns the widget it was given, with its own type, so that creating, naming and storing it fit
// in one expression.
template <class W>
W* named(W* widget, const char* objectName, const QString& accessibleName) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// The "&" in the caption makes a shortcut that moves the focus to the buddy. The accessible name
// is made from a copy without the marks: "E&stilo da fonte:" becomes "Estilo da fonte".
QLabel* label(const QString& caption, const char* objectName, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    QString plain = caption;
    l->setObjectName(QString::fromLatin1(objectName));
    l->setAccessibleName(plain.remove(u'&').remove(u':'));
    l->setBuddy(buddy);
    return l;
}

}  // namespace

// The order inside matters: updateSample reads almost every control and writes to sample_, so the
// connections wait until all of them exist.
FontDialog::FontDialog(const FontSpec& font, QWidget* parent, std::int32_t background)
    : QDialog(parent), initial_(font), background_(background) {
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(QStringLiteral("Fonte"));
    setAccessibleName(QStringLiteral("Fonte"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    // Every face the system has, as the memos would use it.
    face_ = named(new QFontComboBox(this), "FaceBox", QStringLiteral("Fonte"));
    face_->setFontFilters(QFontComboBox::AllFonts);
    face_->setEditable(false);
    face_->setCurrentFont(QFont(QString::fromStdString(font.name)));
    // Read back from the box rather than taken from the font, since the box may settle on another
    // family when the stored one is missing. chosenFont compares with this value to tell a real
    // pick from that substitution.
    initialFamily_ = face_->currentFont().family();

    style_ = named(new QListWidget(this), "StyleList", QStringLiteral("Estilo da fonte"));
    for (const char* s : kStyles) style_->addItem(QString::fromUtf8(s));
    style_->setCurrentRow(styleRow(font.bold, font.italic));

    sizeEdit_ = named(new QLineEdit(this), "SizeEdit", QStringLiteral("Tamanho"));
    // An empty field still counts as unfinished input to the validator and can be left that way,
    // so accept() checks the range again.
    sizeEdit_->setValidator(new QIntValidator(kMinSize, kMaxSize, sizeEdit_));
    sizeList_ = named(new QListWidget(this), "SizeList", QStringLiteral("Tamanhos comuns"));
    for (int s : kSizes) sizeList_->addItem(QString::number(s));
    // Called by hand because setText does not emit textEdited, the signal that otherwise brings
    // the list into step. A stored size of 0 selects 10 here, and 2000 shows as 1000 with no row
    // selected.
    sizeTyped(QString::number(shownSize(font.size)));
    sizeEdit_->setText(QString::number(shownSize(font.size)));

    auto* effects = named(new QGroupBox(QStringLiteral("Efeitos"), this), "EffectsGroup", QStringLiteral("Efeitos"));
    strikeOut_ = named(new QCheckBox(QStringLiteral("&Riscado"), effects), "StrikeOut", QStringLiteral("Riscado"));
    underline_ =
        named(new QCheckBox(QStringLiteral("S&ublinhado"), effects), "Underline", QStringLiteral("Sublinhado"));
    strikeOut_->setChecked(font.strikeOut);
    underline_->setChecked(font.underline);
    colorButton_ =
        named(new QPushButton(QStringLiteral("Escolher..."), effects), "ColorButton", QStringLiteral("Cor do texto"));
    colorButton_->setToolTip(QStringLiteral("Escolher a cor do texto"));
    colorButton_->setAutoDefault(false);
    colorButton_->setIconSize(QSize(28, 14));
    // Only the resolved colour, for the swatch and the colour dialog. The stored value, which may
    // name a system colour, stays in initial_.
    color_ = toQColor(font.color, QApplication::palette());
    showColor();
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(label(QStringLiteral("&Cor:"), "ColorLabel", colorButton_, effects));
    colorRow->addWidget(colorButton_, 1);
    auto* effectsLayout = new QVBoxLayout(effects);
    effectsLayout->addWidget(strikeOut_);
    effectsLayout->addWidget(underline_);
    effectsLayout->addLayout(colorRow);
    effectsLayout->addStretch(1);

    auto* sampleBox = named(new QGroupBox(QStringLiteral("Exemplo"), this), "SampleGroup", QStringLiteral("Exemplo"));
    sample_ = named(new QLabel(QStringLiteral("AaBbYyZz"), sampleBox), "Sample", QStringLiteral("Exemplo"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setAutoFillBackground(true);
    sample_->setTextFormat(Qt::PlainText);
    // A large size is clipped by the box instead of growing the dialog.
    sample_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The ignored size policy leaves the label without a size of its own, so this keeps room for
    // the sample.
    sample_->setMinimumHeight(56);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(sample_);

    ok_ = named(new QPushButton(QStringLiteral("OK"), this), "OkButton", QStringLiteral("OK"));
    cancel_ = named(new QPushButton(QStringLiteral("Cancelar"), this), "CancelButton", QStringLiteral("Cancelar"));
    ok_->setDefault(true);
    cancel_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    // Three columns side by side, each a caption over its controls, ending level.
    auto* faceColumn = new QVBoxLayout;
    faceColumn->addWidget(label(QStringLiteral("&Fonte:"), "FaceLabel", face_, this));
    faceColumn->addWidget(face_);
    faceColumn->addWidget(effects, 1);
    auto* styleColumn = new QVBoxLayout;
    styleColumn->addWidget(label(QStringLiteral("E&stilo da fonte:"), "StyleLabel", style_, this));
    styleColumn->addWidget(style_, 1);
    auto* sizeColumn = new QVBoxLayout;
    sizeColumn->addWidget(label(QStringLiteral("&Tamanho:"), "SizeLabel", sizeEdit_, this));
    sizeColumn->addWidget(sizeEdit_);
    sizeColumn->addWidget(sizeList_, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(faceColumn, 1);
    columns->addLayout(styleColumn);
    columns->addLayout(sizeColumn);
    style_->setFixedWidth(130);
    sizeEdit_->setFixedWidth(64);
    sizeList_->setFixedWidth(64);
    face_->setMinimumWidth(220);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(sampleBox);
    layout->addLayout(buttons);

    connect(face_, &QFontComboBox::currentFontChanged, this, &FontDialog::updateSample);
    connect(style_, &QListWidget::currentRowChanged, this, &FontDialog::updateSample);
    // textEdited fires for typing only, textChanged for setText as well. The list is therefore
    // adjusted only when the user types, while the sample follows both.
    connect(sizeEdit_, &QLineEdit::textEdited, this, &FontDialog::sizeTyped);
    connect(sizeEdit_, &QLineEdit::textChanged, this, &FontDialog::updateSample);
    connect(sizeList_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // An empty text means that the list has no current row and must not wipe the field.
        // Setting the text fires textChanged, which refreshes the sample.
        if (!text.isEmpty() && sizeEdit_->text() != text) sizeEdit_->setText(text);
    });
    connect(strikeOut_, &QCheckBox::toggled, this, &FontDialog::updateSample);
    connect(underline_, &QCheckBox::toggled, this, &FontDialog::updateSample);
    connect(colorButton_, &QPushButton::clicked, this, &FontDialog::chooseColor);
    connect(ok_, &QPushButton::clicked, this, &FontDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    updateSample();
    face_->setFocus();
}

// Starts from the original font and overwrites what the controls can answer for, so fields without
// a control here pass through untouched. It is also called while the user is still typing and has
// to cope with an unfinished size.
FontSpec FontDialog::chosenFont() const {
    FontSpec f = initial_;
    const QString family = face_->currentFont().family();
    if (family != initialFamily_) f.name = family.toStdString();
    bool ok = false;
    const int size = sizeEdit_->text().toInt(&ok);
    // An empty or out-of-range field leaves the stored size in place.
    if (ok && size >= kMinSize && size <= kMaxSize) f.size = size;
    const int row = style_->currentRow();
    // Row -1 means that no style is current, and the stored bold and italic stay. Otherwise row 3
    // gives bold, as 3 >= 2, and italic, as 3 % 2 is 1.
    if (row >= 0) {
        f.bold = row >= 2;
        f.italic = row % 2 == 1;
    }
    f.underline = underline_->isChecked();
    f.strikeOut = strikeOut_->isChecked();
    // color_ is always a resolved colour, so writing it back unasked would turn a system colour
    // into a fixed RGB value.
    if (colorChanged_) f.color = fromQColor(color_);
    return f;
}

bool FontDialog::ask(QWidget* parent, FontSpec& font, std::int32_t background) {
    // The dialog works on its own copy; the caller's font is written only after OK.
    FontDialog dialog(font, parent, background);
    if (dialog.exec() != QDialog::Accepted) return false;
    font = dialog.chosenFont();
    return true;
}

// Stands between the OK button and QDialog::accept. With a bad size it shows the allowed range and
// returns without calling the base, which keeps the dialog open with the field selected for
// retyping.
void FontDialog::accept() {
    bool ok = false;
    const int size = sizeEdit_->text().trimmed().toInt(&ok);
    if (!ok || size < kMinSize || size > kMaxSize) {
        CentredMessageBox box(this);
        setUpMessageBox(box, QStringLiteral("Korvana"),
                        QStringLiteral("O tamanho deve estar entre %1 e %2 pontos.").arg(kMinSize).arg(kMaxSize),
                        QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        sizeEdit_->setFocus();
        sizeEdit_->selectAll();
        return;
    }
    QDialog::accept();
}

void FontDialog::chooseColor() {
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TextColorDialog"));
    dialog.setWindowTitle(QStringLiteral("Cor do texto"));
    // In the program's language, as the background's; the colour is set once
    // the dialog is Qt's own.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(color_);
    if (dialog.exec() != QDialog::Accepted) return;
    const QColor chosen = dialog.selectedColor();
    // Picking the colour already shown is no change: a system colour stays one.
    if (chosen.rgb() == color_.rgb()) return;
    color_ = chosen;
    // Nothing clears this flag again, so the result stays an RGB value even if a later pick
    // returns to the first colour.
    colorChanged_ = true;
    showColor();
    updateSample();
}

void FontDialog::showColor() {
    QPixmap swatch(colorButton_->iconSize());
    swatch.fill(color_);
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::WindowText));
    // An outline drawn with a one-pixel pen reaches one pixel past its rectangle's width and
    // height, so 28 by 14 is reduced to 27 by 13 to keep the right and bottom edges inside the
    // swatch.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Painting must be finished before the pixmap is handed on to the icon.
    painter.end();
    colorButton_->setIcon(QIcon(swatch));
}

// Signals of the list are blocked throughout, so selecting a row here cannot write back into the
// field being typed in. Typing 12 selects that row; going on to 123 finds no match and clears it.
void FontDialog::sizeTyped(const QString& text) {
    // The list follows what is typed; a size not in it leaves it unselected.
    const QSignalBlocker blocker(sizeList_);
    const QList<QListWidgetItem*> found = sizeList_->findItems(text.trimmed(), Qt::MatchExactly);
    if (found.isEmpty()) {
        sizeList_->clearSelection();
        // Clearing the selection alone would leave the old row current, and clicking that same row
        // later would then not count as a change.
        sizeList_->setCurrentRow(-1);
    } else {
        sizeList_->setCurrentItem(found.front());
        sizeList_->scrollToItem(found.front());
    }
}

void FontDialog::updateSample() {
    const FontSpec chosen = chosenFont();
    QFont f(QString::fromStdString(chosen.name));
    f.setStyleHint(QFont::TypeWriter);
    // The size may still be the stored one when the field cannot be read, and setPointSize needs a
    // value above zero, so it is bounded again here.
    f.setPointSize(shownSize(chosen.size));
    f.setBold(chosen.bold);
    f.setItalic(chosen.italic);
    f.setUnderline(chosen.underline);
    f.setStrikeOut(chosen.strikeOut);
    sample_->setFont(f);
    // The sample shows the text as the memos will: on their background, a
    // system colour paired with it the same way.
    const std::int32_t textValue = colorChanged_ ? fromQColor(color_) : initial_.color;
    // The text value passed on below is the stored one until another colour is picked: memoColors
    // must see that it is a system colour to be allowed to replace it. The label draws with the
    // roles WindowText and Window.
    QPalette pal = sample_->palette();
    setTextColors(pal, memoColors(textValue, background_, QApplication::palette(sample_)), QPalette::WindowText,
                  QPalette::Window);
    sample_->setPalette(pal);
}

}  // namespace korvana::ui
