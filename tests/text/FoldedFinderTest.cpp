// The prepared search (FoldedTermFinder) against the plain rule: fold a copy
// of the text A-Z and find the term in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/Text.h"

using namespace korvana;

namespace {

bool plainRule(const std::string& text, const std::string& term) {
    return !term.empty() && lowerAscii(text).find(term) != std::string::npos;
}

// Deterministic bytes, so a failure repeats.
struct Bytes {
    std::uint64_t state;
    unsigned next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return unsigned(state >> 33);
    }
    // Mostly from a small alphabet, so terms occur and nearly occur often;
    // letters in both cases, the bytes beside A-Z, and bytes >= 0x80.
    char byte() {
        static const std::string alphabet = "aAbBqQzZ@[`{ \n\x80\xc3\xa1\xff";
        return alphabet[next() % alphabet.size()];
    }
};

}  // namespace

// Each test runs with 16-byte vectors only, then with 32-byte ones where the
// processor has them.
class FoldedFinder : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (allowWideVectors(GetParam()) != GetParam()) GTEST_SKIP() << "no 32-byte vectors here";
    }
    void TearDown() override { allowWideVectors(true); }
};

INSTANTIATE_TEST_SUITE_P(Vectors, FoldedFinder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

TEST_P(FoldedFinder, EdgesAgreeWithThePlainRule) {
    struct Case {
        std::string text, term;
        bool contained;
    };
    const std::string filler(40, '.');
    std::vector<Case> cases = {
        {"", "a", false},
        {"abc", "", false},  // the empty term is in nothing
        {"ab", "abc", false},
        {"QZXJWV", "qzxjwv", true},           // the term is the whole text
        {"qzxjwv" + filler, "qzxjwv", true},  // at the start of a long text
        {filler + "QzXjWv", "qzxjwv", true},  // at the very end
        {filler + "QzXjW", "qzxjwv", false},  // cut by the end
        {filler + "{z}", "[z]", false},       // '{' is not '[' folded
        {filler + "[Z]", "[z]", true},
        {filler + "@", "`", false},
        {filler + "\xc3\x81rvore \xc3\xa1rvore", "\xc3\xa1rvore", true},  // only A-Z fold
        {filler + "\xc3\x81RVORE", "\xc3\xa1rvore", false},
        {filler + "\xff\xfe", "\xff\xfe", true},
        {std::string(100, 'Q') + "Z", "qqz", true},  // many candidates before the one
        {std::string(100, 'q'), "qqz", false},
    };
    // Across every vector's boundary: the term at each offset of a 300-byte text.
    for (std::size_t at = 0; at + 6 <= 300; ++at) {
        std::string text(300, 'j');
        text.replace(at, 6, "QzXjWv");
        cases.push_back({text, "qzxjwv", true});
        text[at + 5] = 'x';
        cases.push_back({text, "qzxjwv", false});
    }
    for (const Case& c : cases) {
        ASSERT_EQ(plainRule(c.text, c.term), c.contained) << c.text << " / " << c.term;
        EXPECT_EQ(FoldedTermFinder(c.term).in(c.text), c.contained) << c.text << " / " << c.term;
        EXPECT_EQ(containsFoldedTerm(c.text, c.term), c.contained) << c.text << " / " << c.term;
    }
}

TEST_P(FoldedFinder, RandomTextsAgreeWithThePlainRule) {
    Bytes r{20261216};
    int contained = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text(r.next() % 400, ' ');
        for (char& c : text) c = r.byte();
        std::string term;
        if (!text.empty() && r.next() % 2) {
            // A piece of the text, folded, sometimes with one byte changed.
            const std::size_t from = r.next() % text.size();
            term = lowerAscii(text.substr(from, 1 + r.next() % 8));
            if (r.next() % 3 == 0) term[r.next() % term.size()] = char(r.byte() | 0x20);
        } else {
            term.resize(r.next() % 5);
            for (char& c : term) c = r.byte();
            term = lowerAscii(term);
        }
        const bool expected = plainRule(text, term);
        contained += expected;
        ASSERT_EQ(FoldedTermFinder(term).in(text), expected) << round << ": " << text << " / " << term;
    }
    // The cases cover both answers.
    EXPECT_GT(contained, 2000);
    EXPECT_LT(contained, 18000);
}
