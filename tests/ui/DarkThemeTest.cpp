// Every colour the window sets comes with the colour drawn on it: under a dark
// desktop theme each name, caption and memo text keeps a contrast of at least
// 4.5:1, in the palettes and in what is painted.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTest>
#include <memory>

#include "DarkPalette.h"
#include "support/TestTable.h"
#include "ui/Colors.h"
#include "ui/FontDialog.h"
#include "ui/MainWindow.h"
#include "ui/Memo.h"
#include "ui/TreeModel.h"
#include "ui/TreeView.h"

using namespace korvana;
using korvana::testing::category;
using korvana::testing::snippet;
using korvana::testing::TempDir;
using korvana::ui::contrastRatio;

namespace {

// Measures contrast in two ways: from the palettes the widgets carry and from the pixels they
// paint. Before each test, and before each data row, init sets the dark palette, fills a fresh
// directory with a small table and makes it the working directory; cleanup undoes this. makeWindow
// relies on that directory. checkSurfaces then compares pairs of palette roles, while
// checkPainting grabs the tree and the code memo and lets paintedContrast find text and background
// in the image.
constexpr std::int32_t kClWindow = std::int32_t(0xFF000005u);

// The colour farthest from the most common one, over a painted area: the
// text on its background.
double paintedContrast(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    // QRect's bottom and right are the last row and column inside it, hence <= in both loops. The
    // area must lie within the image, since each of its pixels is read.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    // The colour with the most pixels counts as the background, so the area must hold more bare
    // background than text. With 900 white, 60 black and 40 grey pixels it is white, and black
    // then gives the result, 21.
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    // Smoothed glyph edges blend text and background and give lower ratios, so the largest ratio
    // stands for the text itself. An area of a single colour yields 1, so text that was not
    // painted at all fails the check too.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

}  // namespace

class TestDarkTheme : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    QString oldCwd_;
    // The palette from before the first init: cleanup puts it back, and the theme-change test
    // switches to it and from it.
    QPalette lightPalette_;

    std::unique_ptr<ui::MainWindow> makeWindow() {
        auto w = std::make_unique<ui::MainWindow>(QString::fromStdString(dir_->file("config.ini")));
        w->create();
        w->show();
        // QVERIFY would return without a value, which a function returning a window cannot do, so
        // a failure here ends the whole run.
        if (!QTest::qWaitForWindowExposed(w.get())) qFatal("window not exposed");
        return w;
    }

    // Every surface whose colours the window sets, as pairs of its palette.
    void checkSurfaces(ui::MainWindow& w) {
        struct Pair {
            const char* what;
            QWidget* widget;
            QPalette::ColorGroup group;
            QPalette::ColorRole text, background;
        };
        auto* lista = w.findChild<ui::TreeView*>("Lista");
        auto* codigo = w.findChild<ui::MemoEdit*>("Codigo");
        auto* notas = w.findChild<ui::MemoEdit*>("Notas");
        // A failure returns from this helper only; the calling test still goes on to its next
        // statement, though it is already marked as failed.
        QVERIFY(lista && codigo && notas);
        std::vector<Pair> pairs = {
            {"tree names", lista, QPalette::Active, QPalette::Text, QPalette::Base},
            {"tree names, window inactive", lista, QPalette::Inactive, QPalette::Text, QPalette::Base},
            {"selected name, tree focused", lista, QPalette::Active, QPalette::HighlightedText, QPalette::Highlight},
            {"selected name, tree not focused", lista, QPalette::Inactive, QPalette::HighlightedText,
             QPalette::Highlight},
        };
        // Disabled is checked as well because the theme's own disabled grey would not do: (145,
        // 145, 144) reaches about 3.2:1 on white and 4.4:1 on the theme's base, both under 4.5:1.
        for (ui::MemoEdit* m : {codigo, notas})
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                pairs.push_back({"memo text", m, g, QPalette::Text, QPalette::Base});
        for (const char* label : {"Label4", "Label5"})
            pairs.push_back(
                {"caption", w.findChild<QLabel*>(label), QPalette::Active, QPalette::WindowText, QPalette::Window});
        for (const Pair& p : pairs) {
            const QPalette pal = p.widget->palette();
            const double c = contrastRatio(pal.color(p.group, p.text), pal.color(p.group, p.background));
            // The first arg call takes strings only, filling %1 to %4; the ratio needs a second
            // call for its number format and fills %5.
            QVERIFY2(c >= ui::kMinContrast,
                     qPrintable(QString("%1 (%2): %3 on %4, %5:1")
                                    .arg(p.what, p.widget->objectName(), pal.color(p.group, p.text).name(),
                                         pal.color(p.group, p.background).name())
                                    .arg(c, 0, 'f', 2)));
        }
        // The tree keeps its white background whatever the theme.
        QCOMPARE(lista->palette().color(QPalette::Base), QColor(Qt::white));
    }

    // What the tree and the code memo actually paint.
    void checkPainting(ui::MainWindow& w) {
        auto* lista = w.findChild<ui::TreeView*>("Lista");
        // indexBelow, used in the loop below, steps through visible rows only, so closed
        // categories would hide their children from the check.
        lista->expandAll();
        QTest::qWait(20);
        const QImage tree = lista->viewport()->grab().toImage();
        int rows = 0;
        for (QModelIndex i = lista->model()->index(0, 0); i.isValid(); i = lista->indexBelow(i)) {
            // Cuts the icon's width and 2 pixels more off the left, so that icon colours are not
            // taken for the text's.
            const QRect label = lista->labelRect(i).adjusted(lista->iconSize().width() + 2, 0, 0, 0);
            // A row partly outside the viewport is not fully in the grabbed image, and
            // paintedContrast would read pixels beyond its edge.
            if (!tree.rect().contains(label)) continue;
            const double c = paintedContrast(tree, label);
            QVERIFY2(c >= ui::kMinContrast, qPrintable(QString("%1: %2:1").arg(i.data().toString()).arg(c, 0, 'f', 2)));
            ++rows;
        }
        // Keeps the loop from passing with rows skipped: the table from init gives four,
        // Linguagens with Hello and Shell in it, and Listar in Shell.
        QVERIFY(rows >= 4);

        auto* codigo = w.findChild<ui::MemoEdit*>("Codigo");
        // Selecting the snippet through the form fills the memo; the comparison after it makes
        // sure there is text to measure before the memo is grabbed.
        w.form().Lista.select(w.form().Lista.firstTopLevel()->children.front().get());
        QCOMPARE(codigo->toPlainText(), QString("print('hi')"));
        const QImage memo = codigo->viewport()->grab().toImage();
        const int line = codigo->fontMetrics().height();
        const double c = paintedContrast(memo, QRect(0, 0, memo.width() / 2, line + 4));
        QVERIFY2(c >= ui::kMinContrast, qPrintable(QString("code memo: %1:1").arg(c, 0, 'f', 2)));
    }

private slots:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create("Fusion"));  // what the GTK theme draws with
        // Read after setStyle, because a style can bring its own palette, and before init first
        // replaces the palette with the dark one.
        lightPalette_ = QApplication::palette();
    }

    void init() {
        QApplication::setPalette(korvana::testing::adwaitaDarkPalette());
        dir_ = std::make_unique<TempDir>();
        korvana::testing::writeTable(dir_->file("banco.db"),
                                     {category(1, 0, "Linguagens"), snippet(1, "Hello", "print('hi')", "uma nota"),
                                      category(2, 1, "Shell"), snippet(2, "Listar", "ls -la", "")});
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_->path().string()));
    }

    void cleanup() {
        // Leaves the directory before its TempDir is destroyed, so the process is not left working
        // in a directory that is going away.
        QDir::setCurrent(oldCwd_);
        dir_.reset();
        QApplication::setPalette(lightPalette_);
    }

    void contrastIsMeasuredAsTheGuidelinesDo() {
        // The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminances from 0 to 1:
        // white on black is 1.05 / 0.05 = 21, and equal colours give 1.
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(QColor(90, 90, 90), QColor(90, 90, 90)), 1.0);
        // The fault as reported: the dark theme's names on the white tree.
        QVERIFY(qAbs(contrastRatio(QColor(240, 240, 240), Qt::white) - 1.14) < 0.01);
        // The wanted text colour stays where it can be read and gives way where it cannot: this
        // light grey has 1.14:1 on white and becomes black, but about 14:1 on dark blue and is
        // kept.
        QCOMPARE(ui::readableOn(QColor(240, 240, 240), Qt::white), QColor(Qt::black));
        QCOMPARE(ui::readableOn(QColor(240, 240, 240), QColor(0, 0, 128)), QColor(240, 240, 240));
    }

    void memoColourPairs_data() {
        QTest::addColumn<int>("text");
        QTest::addColumn<int>("background");
        QTest::addColumn<QColor>("shownText");
        QTest::addColumn<QColor>("shownBackground");
        const QPalette dark = korvana::testing::adwaitaDarkPalette();
        const QColor themeText = dark.color(QPalette::Text), themeBase = dark.color(QPalette::Base);
        QTest::newRow("system text on the stored white")
            << kClWindowText << kClWhite << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("system text on the system background") << kClWindowText << kClWindow << themeText << themeBase;
        // Here the background gives way, not the text: black was chosen, and on the theme's (45,
        // 45, 45) it would have only about 1.5:1, so white is shown behind it.
        QTest::newRow("black chosen on the system background")
            << 0 << kClWindow << QColor(Qt::black) << QColor(Qt::white);
        // Stored colours hold red in the lowest byte and blue in the third: 0x800000 is blue 128,
        // not red, and 0xE0FFFF in the next row is (255, 255, 224).
        QTest::newRow("system text on a dark colour chosen")
            << kClWindowText << 0x800000 << themeText << QColor(0, 0, 128);
        QTest::newRow("system text on a light colour chosen")
            << kClWindowText << 0xE0FFFF << QColor(Qt::black) << QColor(255, 255, 224);
        // Both colours pass through unchanged. They have about 5.7:1, which they need, as
        // memoColourPairs holds every row to the minimum.
        QTest::newRow("a colour and a background both chosen")
            << 0x0000C0 << 0xFFF0F0 << QColor(192, 0, 0) << QColor(240, 240, 255);
    }

    void memoColourPairs() {
        QFETCH(int, text);
        QFETCH(int, background);
        QFETCH(QColor, shownText);
        QFETCH(QColor, shownBackground);
        const ui::ColorPair pair = ui::memoColors(text, background, korvana::testing::adwaitaDarkPalette());
        QCOMPARE(pair.text, shownText);
        QCOMPARE(pair.background, shownBackground);
        QVERIFY(contrastRatio(pair.text, pair.background) >= ui::kMinContrast);

        // The window applies the pair to both memos in every state.
        auto w = makeWindow();
        // Only the colour differs from a default FontSpec, so the row's text and background alone
        // decide what the memos show.
        FontSpec font;
        font.color = text;
        w->applyAppearance(font, background);
        for (const char* name : {"Codigo", "Notas"}) {
            auto* m = w->findChild<ui::MemoEdit*>(name);
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                QCOMPARE(m->palette().color(g, QPalette::Text), shownText);
                QCOMPARE(m->palette().color(g, QPalette::Base), shownBackground);
            }
        }
    }

    // This pair has about 1.25:1, so it cannot be a row of memoColourPairs, which demands the
    // minimum contrast.
    void usersOwnPairIsShownAsChosen() {
        // Two colours the user picked are the user's choice, even a poor one.
        const ui::ColorPair pair = ui::memoColors(0x808080, 0x707070, korvana::testing::adwaitaDarkPalette());
        QCOMPARE(pair.text, QColor(0x80, 0x80, 0x80));
        QCOMPARE(pair.background, QColor(0x70, 0x70, 0x70));
    }

    void everySurfaceReadsUnderADarkTheme() {
        auto w = makeWindow();
        checkSurfaces(*w);
        checkPainting(*w);
    }

    void aThemeChangedWhileRunningIsFollowed() {
        // The window has to be built under the light palette, undoing what init set, so that the
        // dark one reaches it as a change.
        QApplication::setPalette(lightPalette_);
        auto w = makeWindow();
        QApplication::setPalette(korvana::testing::adwaitaDarkPalette());
        // Lets the event loop deliver the palette change and the repaints before anything is
        // measured.
        QTest::qWait(20);
        checkSurfaces(*w);
        checkPainting(*w);
        // Back to light: the memos show the theme's own text again.
        QApplication::setPalette(lightPalette_);
        QTest::qWait(20);
        auto* codigo = w->findChild<ui::MemoEdit*>("Codigo");
        QCOMPARE(codigo->palette().color(QPalette::Active, QPalette::Text),
                 lightPalette_.color(QPalette::Active, QPalette::Text));
    }

    void renameEditorAndFontSampleRead() {
        auto w = makeWindow();
        auto* lista = w->findChild<ui::TreeView*>("Lista");
        w->setChecked(CheckBox::EditMode, true);
        lista->setFocus();
        QTest::keyClick(lista, Qt::Key_F2);
        auto* editor = lista->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        const QPalette pe = editor->palette();
        QVERIFY(contrastRatio(pe.color(QPalette::Text), pe.color(QPalette::Base)) >= ui::kMinContrast);
        QTest::keyClick(editor, Qt::Key_Escape);

        // The font dialog's sample: the chosen font on the memos' background.
        for (std::int32_t background : {kClWhite, kClWindow, std::int32_t(0x800000)}) {
            ui::FontDialog d(FontSpec{}, nullptr, background);
            const QPalette ps = d.sample()->palette();
            // A plain label does not fill its own background; without this flag the Window colour
            // checked below would not be what is seen behind the sample.
            QVERIFY(d.sample()->autoFillBackground());
            QCOMPARE(ps.color(QPalette::Window),
                     ui::memoColors(kClWindowText, background, korvana::testing::adwaitaDarkPalette()).background);
            QVERIFY(contrastRatio(ps.color(QPalette::WindowText), ps.color(QPalette::Window)) >= ui::kMinContrast);
        }
    }
};

// Supplies main with a QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestDarkTheme)
#include "DarkThemeTest.moc"
