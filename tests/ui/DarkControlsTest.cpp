// Under a dark theme (and a light one) the pictures of "Fonte..." and
// "Fundo" and the check boxes' frames stand out from what surrounds them by
// at least 3:1, measured on what the window paints.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "DarkPalette.h"
#include "support/TestTable.h"
#include "ui/Colors.h"
#include "ui/MainWindow.h"

using namespace korvana;
using korvana::ui::contrastRatio;

namespace {

// The share of a button's picture pixels that stand out by 3:1 from the
// face behind them: the button painted with its picture, then with a
// transparent one of the same size (its caption stays where it was).
double pictureShareStandingOut(QPushButton* button) {
    const QImage with = button->grab().toImage();
    const QIcon icon = button->icon();
    QPixmap clear(button->iconSize());
    clear.fill(Qt::transparent);
    button->setIcon(QIcon(clear));
    const QImage without = button->grab().toImage();
    button->setIcon(icon);
    int drawn = 0, standing = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y)) continue;
            ++drawn;
            if (contrastRatio(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))) >= ui::kMinNonTextContrast)
                ++standing;
        }
    return drawn ? double(standing) / drawn : 0;
}

// The frame of an unticked box against the window outside it and the box's
// inside, at the middle of each side: the least of those contrasts.
double checkFrameContrast(QCheckBox* box) {
    const QImage image = box->grab().toImage();
    QStyleOptionButton opt;
    opt.initFrom(box);
    const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    const int midX = r.center().x(), midY = r.center().y();
    const QColor inside = at(midX, midY);
    double least = 21;
    const struct {
        QPoint frame, outside;
    } sides[] = {{{r.left(), midY}, {r.left() - 1, midY}},
                 {{r.right(), midY}, {r.right() + 2, midY}},
                 {{midX, r.top()}, {midX, r.top() - 1}},
                 {{midX, r.bottom()}, {midX, r.bottom() + 1}}};
    for (const auto& s : sides) {
        if (!image.rect().contains(s.outside)) continue;  // the box starts at the control's edge
        const QColor frame = at(s.frame.x(), s.frame.y());
        least = std::min({least, contrastRatio(frame, at(s.outside.x(), s.outside.y())), contrastRatio(frame, inside)});
    }
    return least;
}

}  // namespace

class TestDarkControls : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempDir> dir_;
    QString oldCwd_;
    QPalette lightPalette_;

private slots:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create("Fusion"));  // what the GTK theme draws with
        lightPalette_ = QApplication::palette();
        dir_ = std::make_unique<testing::TempDir>();
        testing::writeTable(dir_->file("banco.db"),
                            {testing::category(1, 0, "Linguagens"), testing::snippet(1, "Hello", "print('hi')", "")});
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_->path().string()));
    }
    void cleanupTestCase() {
        QDir::setCurrent(oldCwd_);
        dir_.reset();
        QApplication::setPalette(lightPalette_);
    }

    void picturesAndFramesStandOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("switched");  // the theme changed while the window was open
        QTest::newRow("dark") << true << false;
        QTest::newRow("light") << false << false;
        QTest::newRow("dark, switched to while open") << true << true;
    }
    void picturesAndFramesStandOut() {
        QFETCH(bool, dark);
        QFETCH(bool, switched);
        QApplication::setPalette(dark && !switched ? korvana::testing::adwaitaDarkPalette() : lightPalette_);
        ui::MainWindow w(QString::fromStdString(dir_->file("config.ini")));
        w.create();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (switched) {
            QApplication::setPalette(korvana::testing::adwaitaDarkPalette());
            QTest::qWait(20);
        }
        for (const char* name : {"BitBtn1", "BitBtn2"}) {
            auto* b = w.findChild<QPushButton*>(name);
            const double share = pictureShareStandingOut(b);
            QVERIFY2(
                share >= 0.5,
                qPrintable(
                    QString("%1: %2% of the picture stands out by 3:1").arg(b->text()).arg(share * 100, 0, 'f', 0)));
        }
        for (const char* name : {"CheckBox1", "CheckBox2"}) {
            auto* box = w.findChild<QCheckBox*>(name);
            QVERIFY(!box->isChecked());
            const double c = checkFrameContrast(box);
            QVERIFY2(c >= ui::kMinNonTextContrast,
                     qPrintable(QString("%1: frame %2:1").arg(box->text()).arg(c, 0, 'f', 2)));
        }
        QApplication::setPalette(lightPalette_);
    }

    void aFrameColourStandsOutFromBothSides() {
        const QColor frame = ui::frameColor(QColor(53, 53, 53), QColor(45, 45, 45), QColor(240, 240, 240));
        QVERIFY(contrastRatio(frame, QColor(53, 53, 53)) >= 3);
        QVERIFY(contrastRatio(frame, QColor(45, 45, 45)) >= 3);
        QVERIFY(contrastRatio(frame, QColor(240, 240, 240)) > 1.5);  // a grey, not the text colour
        // Nothing between two colours that close stands out: the ink itself.
        QCOMPARE(ui::frameColor(QColor(100, 100, 100), QColor(100, 100, 100), QColor(120, 120, 120)),
                 QColor(120, 120, 120));
    }
};

QTEST_MAIN(TestDarkControls)
#include "DarkControlsTest.moc"
