// Where the window opens: the stored placement kept within the screen, and
// the design place when start-up stops before the placement is read.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/FormFixture.h"

namespace korvana {
// Readable failures: found by argument-dependent lookup.
[[maybe_unused]] static void PrintTo(const WindowRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}
}  // namespace korvana

namespace korvana::testing {
namespace {

// A readable table lets start-up get past the library and on to the stored placement.
std::vector<Row> library() { return {category(1, 0, "A"), snippet(1, "s", "code")}; }

struct PlaceCase {
    const char* name;
    std::string janela;  // the lines of the "Janela" section
    int screenW, screenH;
    WindowRect expected;
};

TEST(WindowPlace, StoredBoundsStayWithinTheScreen) {
    // The size is cut to the screen first and then raised to at least 450 by 350. The left edge is
    // kept between -8 and screen width + 8 - window width, and the top likewise: 1024 + 8 - 600 =
    // 432 and 768 + 8 - 400 = 376. On a 400-wide screen the upper bound is 400 + 8 - 450 = -42,
    // below the lower one, and -8 wins. Without stored edges the window is centred free of those
    // bounds: (400 - 450) / 2 = -25.
    const PlaceCase cases[] = {
        {"a hand-edited giant size fills the screen, centred",
         "w=100000\r\nh=100000\r\n",
         1024,
         768,
         {0, 0, 1024, 768}},
        {"the largest integers",
         "x=2147483647\r\ny=2147483647\r\nw=2147483647\r\nh=2147483647\r\n",
         1024,
         768,
         {8, 8, 1024, 768}},
        {"far beyond the right and bottom edges",
         "x=100000\r\ny=5000\r\nw=600\r\nh=400\r\n",
         1024,
         768,
         {432, 376, 600, 400}},
        {"far beyond the left and top edges",
         "x=-100000\r\ny=-2147483648\r\nw=600\r\nh=400\r\n",
         1024,
         768,
         {-8, -8, 600, 400}},
        {"maximised bounds reach past the screen by the frame",
         "x=-8\r\ny=-8\r\nw=1040\r\nh=784\r\n",
         1024,
         768,
         {-8, -8, 1024, 768}},
        {"a top of -1 stays when left is not -1",
         "x=100\r\ny=-1\r\nw=600\r\nh=400\r\n",
         1024,
         768,
         {100, -1, 600, 400}},
        {"a window that fits stays where it was",
         "x=1000\r\ny=700\r\nw=450\r\nh=350\r\n",
         1920,
         1080,
         {1000, 700, 450, 350}},
        {"the minimum size holds", "x=10\r\ny=20\r\nw=10\r\nh=-5\r\n", 1024, 768, {10, 20, 450, 350}},
        {"the minimum size holds on a screen smaller than it",
         "x=50\r\ny=50\r\nw=9000\r\nh=9000\r\n",
         400,
         300,
         {-8, -8, 450, 350}},
        {"-1 still centres on a screen smaller than the window",
         "w=9000\r\nh=9000\r\n",
         400,
         300,
         {-25, -25, 450, 350}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        fx.ui.screenW = c.screenW;
        fx.ui.screenH = c.screenH;
        // Only this section is written, so the other settings fall back to their defaults and must
        // not raise an error.
        writeBytes(fx.ini(), "[Janela]\r\n" + c.janela);
        fx.start(library());
        EXPECT_TRUE(fx.ui.errors.empty());
        EXPECT_EQ(fx.ui.rect, c.expected);
    }
}

TEST(WindowPlace, AGiantStoredSizeIsNotWrittenBack) {
    FormFixture fx;
    writeBytes(fx.ini(), "[Janela]\r\nx=3\r\ny=4\r\nw=100000\r\nh=100000\r\nmax=1\r\n");
    fx.start(library());
    EXPECT_TRUE(fx.ui.maximized);
    ASSERT_TRUE(fx.run([&] { fx.f().FormCloseQuery(); }));
    const std::string text = bytesOf(fx.ini());
    // Closing stores the size after it was cut to the screen, even though the window is maximised.
    // The leading line break in the search text ties w to the start of a line.
    EXPECT_NE(text.find("\r\nw=1024\r\nh=768\r\n"), std::string::npos) << text;
}

struct StopCase {
    const char* name;
    std::string settings;  // config.ini
    bool table;            // banco.db holds the table
    WindowRect expected;
};

TEST(WindowPlace, AStartUpThatStopsLeavesTheWindowAtItsDesignPlace) {
    // A new window stands where the toolkit puts it, here the screen's corner.
    const WindowRect fresh{0, 0, 534, 407};
    const std::string placed = "[Janela]\r\nx=5\r\ny=6\r\nw=600\r\nh=400\r\n";
    // The expected rectangles show the order of the steps. The design place 195, 103, 534, 407
    // comes first, then both sizes together, then the left edge, then the top, and a bad value
    // stops everything after it. So a bad x keeps 600 by 400 but leaves 195, and a bad y keeps x
    // at 5 and leaves 103. A missing table or a bad font size stops before any of the placement is
    // used.
    const StopCase cases[] = {
        {"the table is missing", placed, false, {195, 103, 534, 407}},
        {"a bad font size", "[Fonte]\r\nTamanho=abc\r\n" + placed, true, {195, 103, 534, 407}},
        {"a bad width", "[Janela]\r\nw=abc\r\nh=400\r\nx=5\r\ny=6\r\n", true, {195, 103, 534, 407}},
        {"a bad left edge after the size",
         "[Janela]\r\nw=600\r\nh=400\r\nx=abc\r\ny=6\r\n",
         true,
         {195, 103, 600, 400}},
        {"a bad top edge after the left edge",
         "[Janela]\r\nw=600\r\nh=400\r\nx=5\r\ny=abc\r\n",
         true,
         {5, 103, 600, 400}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        // Starting from the corner proves that 195, 103 was set by the program and is not just
        // where the window already stood.
        fx.ui.rect = fresh;
        writeBytes(fx.ini(), c.settings);
        if (c.table) {
            fx.start(library());
        } else {
            sqlite3* db = nullptr;  // a database without the table
            // No statement is run on the new database, so it opens but holds no table.
            ASSERT_EQ(sqlite3_open(fx.db().c_str(), &db), SQLITE_OK);
            sqlite3_close(db);
            fx.start(nullptr);
        }
        // One error exactly: start-up ends at the first problem and does not go on to report
        // others.
        EXPECT_EQ(fx.ui.errors.size(), 1u);
        EXPECT_EQ(fx.ui.rect, c.expected);
    }
}

}  // namespace
}  // namespace korvana::testing
