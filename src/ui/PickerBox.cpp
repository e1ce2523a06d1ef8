#include "ui/PickerBox.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "search/Picker.h"
#include "ui/Colors.h"

namespace korvana::ui {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
// The list holds the best this many: a view's layout of a million rows
// would cost a keystroke more than the ranking does, and nobody pages further.
constexpr std::size_t kMostRows = 10000;

QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The path's grey: as far from the text toward the background as still reads.
QColor greyed(const QColor& text, const QColor& background) {
    for (double t = 0.45; t > 0; t -= 0.05) {
        const QColor c = QColor::fromRgbF(float(text.redF() * (1 - t) + background.redF() * t),
                                          float(text.greenF() * (1 - t) + background.greenF() * t),
                                          float(text.blueF() * (1 - t) + background.blueF() * t));
        if (contrastRatio(c, background) >= kMinContrast) return c;
    }
    return text;
}

}  // namespace

// The ranked entries as rows; only the rows painted are read.
class PickerBox::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    PickIndex* pick = nullptr;
    const std::vector<std::uint32_t>* rows = nullptr;

    void reset(const std::vector<std::uint32_t>* shown) {
        beginResetModel();
        rows = shown;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !rows ? 0 : int(std::min(rows->size(), kMostRows));
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!rows || !i.isValid() || i.row() >= rowCount()) return {};
        const std::uint32_t e = (*rows)[std::size_t(i.row())];
        switch (role) {
            case Qt::DisplayRole: return utf8(pick->name(e));
            case kPathRole: return utf8(pick->path(e));
            case Qt::AccessibleTextRole: {
                const std::string_view path = pick->path(e);
                return path.empty() ? utf8(pick->name(e))
                                    : QStringLiteral("%1, em %2").arg(utf8(pick->name(e)), utf8(path));
            }
            default: return {};
        }
    }
};

// A row: the name, then its path in grey.
class PickerBox::Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString name = opt.text;
        opt.text.clear();
        QWidget* view = const_cast<QWidget*>(opt.widget);
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor text = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor back = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).adjusted(4, 0, -4, 0);
        painter->save();
        painter->setPen(text);
        const QFontMetrics fm(opt.font);
        const QString shownName = fm.elidedText(name, Qt::ElideRight, r.width());
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownName);
        const QString path = index.data(kPathRole).toString();
        const int used = fm.horizontalAdvance(shownName) + fm.horizontalAdvance(QStringLiteral("   "));
        if (!path.isEmpty() && used < r.width()) {
            QRect rest = r.adjusted(used, 0, 0, 0);
            painter->setPen(greyed(text, back));
            painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                              fm.elidedText(path, Qt::ElideLeft, rest.width()));
        }
        painter->restore();
    }
};

PickerBox::PickerBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("PickerBox"));
    setWindowTitle(QStringLiteral("Korvana: escolher snippet"));
    setAccessibleName(QStringLiteral("Escolher snippet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A frameless box draws its own edge.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("PickerFrame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);  // one line in the theme's text colour, light or dark
    frame->setLineWidth(1);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->setSpacing(6);

    field_ = new QLineEdit(frame);
    field_->setObjectName(QStringLiteral("PickerSearch"));
    field_->setPlaceholderText(QStringLiteral("Digite parte do nome ou da categoria"));
    field_->setAccessibleName(QStringLiteral("Procurar snippet"));
    field_->setAccessibleDescription(QStringLiteral(
        "Setas para cima e para baixo escolhem; Enter copia o código, Shift+Enter as notas; Esc fecha."));
    field_->setClearButtonEnabled(false);
    layout->addWidget(field_);

    message_ = new QLabel(frame);
    message_->setObjectName(QStringLiteral("PickerMessage"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->hide();
    layout->addWidget(message_, 1);

    list_ = new QListView(frame);
    list_->setObjectName(QStringLiteral("PickerList"));
    list_->setAccessibleName(QStringLiteral("Snippets encontrados"));
    list_->setUniformItemSizes(true);
    list_->setLayoutMode(QListView::SinglePass);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFocusPolicy(Qt::NoFocus);  // the typing stays in the field
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new Model(this);
    list_->setModel(model_);
    list_->setItemDelegate(new Delegate(list_));
    layout->addWidget(list_, 1);

    count_ = new QLabel(frame);
    count_->setObjectName(QStringLiteral("PickerCount"));
    count_->setAlignment(Qt::AlignRight);
    layout->addWidget(count_);

    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this] { refilter(); });
    connect(list_, &QListView::activated, this,
            [this] { choose(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
    applyTheme();
    resize(640, 420);
}

PickerBox::~PickerBox() = default;

void PickerBox::setIndex(PickIndex* index) {
    index_ = index;
    model_->pick = index;
    refilter();
}

void PickerBox::setMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
    list_->setVisible(text.isEmpty());
    if (!text.isEmpty()) message_->setAccessibleName(text);
}

QString PickerBox::message() const {
    return message_->isVisible() || !message_->text().isEmpty() ? message_->text() : QString();
}

int PickerBox::shownCount() const { return model_->rowCount(); }

std::uint32_t PickerBox::shownEntry(int row) const { return (*model_->rows)[std::size_t(row)]; }

void PickerBox::refilter() {
    if (!index_) {
        model_->reset(nullptr);
        count_->clear();
        return;
    }
    const std::vector<std::uint32_t>& shown = index_->query(field_->text().toStdString());
    model_->reset(&shown);
    if (!shown.empty()) list_->setCurrentIndex(model_->index(0));
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    QString count =
        QStringLiteral("%1 de %2").arg(pt.toString(qlonglong(shown.size())), pt.toString(qlonglong(index_->size())));
    if (shown.size() > kMostRows)
        count += QStringLiteral(" (a lista mostra os %1 melhores)").arg(pt.toString(qlonglong(kMostRows)));
    count_->setText(count);
}

void PickerBox::choose(bool notes) {
    const QModelIndex current = list_->currentIndex();
    if (!index_ || !current.isValid() || model_->rowCount() == 0) {
        QApplication::beep();
        return;
    }
    if (chooser_ && chooser_(shownEntry(current.row()), notes)) accept();
}

void PickerBox::moveCurrent(int key) {
    const int rows = model_->rowCount();
    if (rows == 0) return;
    const int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : 0;
    const int page = std::max(1, list_->viewport()->height() / std::max(1, list_->sizeHintForRow(0)) - 1);
    int to = row;
    switch (key) {
        case Qt::Key_Up: to = row - 1; break;
        case Qt::Key_Down: to = row + 1; break;
        case Qt::Key_PageUp: to = row - page; break;
        case Qt::Key_PageDown: to = row + page; break;
        default: break;
    }
    to = std::clamp(to, 0, rows - 1);
    list_->setCurrentIndex(model_->index(to));
    list_->scrollTo(model_->index(to));
}

bool PickerBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: moveCurrent(key->key()); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter: choose(key->modifiers() & Qt::ShiftModifier); return true;
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PickerBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) applyTheme();
    QDialog::changeEvent(event);
}

// The count and a message in the theme's colours, the count greyed as the paths are.
void PickerBox::applyTheme() {
    QPalette p = count_->palette();
    p.setColor(QPalette::WindowText, greyed(palette().color(QPalette::WindowText), palette().color(QPalette::Window)));
    count_->setPalette(p);
}

void PickerBox::placeCentred() {
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (over) {
        area = over->frameGeometry();
    } else {
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    const QSize size(std::min(640, std::max(320, area.width() - 40)), std::min(420, std::max(200, area.height() - 40)));
    resize(size);
    move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

}  // namespace korvana::ui
