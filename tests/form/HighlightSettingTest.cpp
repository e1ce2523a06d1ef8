// "Realce de sintaxe" in config.ini: [Config], 1 or 0, on when the key is missing.
#include <gtest/gtest.h>

#include "settings/IniFile.h"
#include "support/Files.h"
#include "support/FormFixture.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

std::vector<Row> library() { return {category(1, 0, "A"), snippet(1, "s.py", "print(1)")}; }

TEST(HighlightSetting, ReadFromTheFileAndOnWhenMissing) {
    struct Case {
        const char* file;
        bool expected;
    };
    // A null file means that no config.ini is written at all. The second case has the section but
    // lacks the key, so both ways of being missing are covered.
    for (const Case& c :
         {Case{nullptr, true}, Case{"[Config]\r\nWordWrap=1\r\n", true},
          Case{"[Config]\r\nRealce de sintaxe=0\r\n", false}, Case{"[Config]\r\nRealce de sintaxe=1\r\n", true}}) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        FormFixture fx;
        // Start from the opposite state: reading the file must set it.
        fx.ui.checked[2] = !c.expected;
        // Written before start, because start is what reads the settings; the check below looks at
        // the box with nothing else done in between.
        if (c.file) writeBytes(fx.ini(), c.file);
        fx.start(library());
        EXPECT_EQ(fx.ui.isChecked(CheckBox::Highlight), c.expected);
        EXPECT_TRUE(fx.ui.errors.empty());
    }
}

TEST(HighlightSetting, RoundTripsThroughTheFile) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        FormFixture fx;
        fx.start(library());
        fx.ui.setChecked(CheckBox::Highlight, on);
        bool closes = false;
        // The close query is what writes the settings, so the file is only read after it has run
        // without error.
        ASSERT_TRUE(fx.run([&] { closes = fx.f().FormCloseQuery(); }));
        ASSERT_TRUE(closes);
        // "?" is returned if the key was not written, and it matches neither "1" nor "0", so a
        // missing key fails here for both values.
        EXPECT_EQ(IniFile(fx.ini()).readString("Config", "Realce de sintaxe", "?"), on ? "1" : "0");

        FormFixture again;
        again.ui.checked[2] = !on;
        // The second fixture has its own ini path, so the saved bytes are copied over before it
        // starts.
        writeBytes(again.ini(), bytesOf(fx.ini()));
        again.start(library());
        EXPECT_EQ(again.ui.isChecked(CheckBox::Highlight), on);
    }
}

}  // namespace
