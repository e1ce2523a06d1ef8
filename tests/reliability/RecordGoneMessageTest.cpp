// A record another window or program removed or changed, met by a click or
// a save in a window that has not refreshed: the user reads a Portuguese
// sentence first; the store's own words may follow it, never stand alone.
#include <gtest/gtest.h>

#include <functional>

#include "store/SnippetTable.h"
#include "support/FormFixture.h"
#include "support/SecondWindow.h"

namespace korvana::testing {
namespace {

std::vector<Row> library() {
    return {category(1, 0, "A"), snippet(1, "s1", "one"), snippet(1, "s2", "two"), category(2, 0, "B")};
}

bool startsPortuguese(const std::string& message) {
    return message.rfind("Este registro", 0) == 0 || message.rfind("Este snippet", 0) == 0 ||
           message.rfind("Este item", 0) == 0;
}

TEST(RecordGoneMessage, AClickOnASnippetAnotherWindowRemovedSaysSoInPortugueseFirst) {
    FormFixture fx;
    fx.start(library());
    fx.click("s1");
    {
        SecondWindow b(fx);
        b.click("s2");
        b.ui.confirmAnswers.push_back(true);
        ASSERT_TRUE(b.run([&] { b.f().ApagarClick(); }));
    }
    EXPECT_FALSE(fx.run([&] {
        fx.f().Lista.select(fx.node("s2"));
        fx.f().ListaClick();
    }));
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    const std::string& e = fx.ui.errors[0];
    EXPECT_TRUE(startsPortuguese(e)) << e;
    EXPECT_NE(e.find("engrenagem"), std::string::npos) << "says how to see the library as it is: " << e;
    EXPECT_EQ(e.find("Record not found"), e.size() - std::string("Record not found.").size()) << e;
}

// Whatever handler meets them, the store's refusals never reach the user alone.
TEST(RecordGoneMessage, TheStoresRefusalsAlwaysFollowAPortugueseSentence) {
    FormFixture fx;
    fx.start(library());
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* store;
    } cases[] = {
        {"gone", [] { throw RecordGoneError("Record not found"); }, "Record not found."},
        {"changed", [] { throw RecordChangedError("Record changed by another program since it was read"); },
         "Record changed by another program since it was read."},
    };
    for (const auto& c : cases) {
        fx.ui.errors.clear();
        EXPECT_FALSE(fx.run(c.raise)) << c.name;
        ASSERT_EQ(fx.ui.errors.size(), 1u) << c.name;
        const std::string& e = fx.ui.errors[0];
        EXPECT_TRUE(startsPortuguese(e)) << c.name << ": " << e;
        EXPECT_NE(e.find(c.store), std::string::npos) << c.name << ": " << e;
        EXPECT_NE(e, c.store) << c.name;
    }
}

}  // namespace
}  // namespace korvana::testing
