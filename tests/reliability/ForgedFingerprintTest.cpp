// The row check compares a record with a fingerprint of what was read.
// Another program that can compute that fingerprint can write a different
// record that passes for the one shown; a keyed fingerprint with a key drawn
// at each start cannot be matched from outside.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/ContentHash.h"
#include "support/FormFixture.h"
#include "support/OtherProgram.h"

namespace korvana::testing {
namespace {

using table_detail::SipHash;
using table_detail::SipKey;

// A fingerprint anyone can compute: the word-at-a-time mixing without a key
// that the checks used before, each of whose steps can be undone.
struct UnkeyedMixing {
    static constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full, P5 = 0x27D4EB2F165667C5ull;
    static std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    static std::uint64_t rotr(std::uint64_t x, int r) { return (x >> r) | (x << (64 - r)); }
    static std::uint64_t inverse(std::uint64_t odd) {
        std::uint64_t x = odd;
        for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
        return x;
    }
    std::uint64_t state = P5;
    void step(std::uint64_t word) { state = rotl(state ^ (word * P2), 31) * P1; }
    // The word that takes `from` to `to` in one step.
    static std::uint64_t wordBetween(std::uint64_t from, std::uint64_t to) {
        return (rotr(to * inverse(P1), 31) ^ from) * inverse(P2);
    }
    void addInt(std::int64_t v) {
        step((2ull << 56) ^ 8);
        step(std::uint64_t(v));
    }
    void addText(const std::string& s) {  // shorter than 32 bytes
        step((3ull << 56) ^ s.size());
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            step(w);
        }
        if (i < s.size()) {
            std::uint64_t w = 0;
            std::memcpy(&w, s.data() + i, s.size() - i);
            step(w);
        }
    }
};

// Deletes the shown snippet and puts under its key a record of another
// category whose name is made so that its short fields mix to the same
// state as the shown one's.
void forgeOver(const std::string& path) {
    UnkeyedMixing shown;
    shown.addInt(1);
    shown.addInt(0);
    shown.addText("");
    shown.addText("last");
    UnkeyedMixing forged;
    forged.addInt(2);
    forged.addInt(0);
    forged.addText("");
    forged.step((3ull << 56) ^ 16);
    std::uint64_t first;
    std::memcpy(&first, "theirs!!", 8);
    forged.step(first);
    const std::uint64_t second = UnkeyedMixing::wordBetween(forged.state, shown.state);
    std::string name = "theirs!!";
    name.append(reinterpret_cast<const char*>(&second), 8);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM snippets WHERE DESCRICAO = 'last'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO) "
                                 "VALUES (2, 0, '', ?1, 'their code')",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(ForgedFingerprint, ARecordMadeToMatchTheShownOnesFingerprintIsNotRenamed) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), category(2, 0, "B"), snippet(1, "s1", "one"), snippet(1, "last", "mine", "n")});
    fx.editMode(true);
    fx.click("last");
    forgeOver(fx.db());
    const std::vector<Row> before = fx.rows();
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(before[3].codigo, "their code");

    EXPECT_FALSE(fx.run([&] { fx.f().ListaEdited(fx.node("last"), "renamed"); }));
    const std::vector<Row> after = fx.rows();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3].descricao, before[3].descricao) << "the rename landed in the other program's record";
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_NE(fx.ui.errors[0].find("outro programa"), std::string::npos) << fx.ui.errors[0];
}

// The reference vectors of SipHash-2-4: key 00..0f, message 00..(n-1).
TEST(ForgedFingerprint, TheFingerprintIsSipHash24) {
    SipKey key;
    for (int i = 0; i < 16; ++i) key[i] = std::uint8_t(i);
    const std::pair<int, std::uint64_t> vectors[] = {
        {0, 0x726fdb47dd0e0e31ull}, {1, 0x74f839c593dc67fdull},  {7, 0xab0200f58b01d137ull},
        {8, 0x93f5f5799a932462ull}, {15, 0xa129ca6149be45e5ull}, {63, 0x958a324ceb064572ull},
    };
    std::string message;
    for (int i = 0; i < 64; ++i) message.push_back(char(i));
    for (const auto& [n, expected] : vectors) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SipHash::of(key, std::string_view(message).substr(0, std::size_t(n))), expected);
        // The same in uneven pieces, as a long text is fed.
        SipHash pieces(key);
        for (int at = 0; at < n; at += 3)
            pieces.update(std::string_view(message).substr(std::size_t(at), std::size_t(std::min(3, n - at))));
        EXPECT_EQ(pieces.finish(), expected);
    }
}

// Words and pieces of any length after any number of bytes give the hash of
// the bytes they make up, least significant byte of a word first: a row's
// fields are fed so.
TEST(ForgedFingerprint, WordsAndPiecesAtEveryOffsetHashTheirBytes) {
    SipKey key;
    for (int i = 0; i < 16; ++i) key[i] = std::uint8_t(0xa0 + i);
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes.push_back(char(0x31 * i + 7));
    const std::uint64_t word = 0x8877665544332211ull;
    const std::string wordBytes = "\x11\x22\x33\x44\x55\x66\x77\x88";
    for (std::size_t before = 0; before <= 17; ++before)
        for (std::size_t after = 0; after <= 17; ++after) {
            SCOPED_TRACE(::testing::Message() << before << " bytes, a word, " << after << " bytes");
            SipHash h(key);
            h.update(std::string_view(bytes).substr(0, before));
            h.updateWord(word);
            h.update(std::string_view(bytes).substr(before, after));
            h.updateWord(word);
            const std::string all = bytes.substr(0, before) + wordBytes + bytes.substr(before, after) + wordBytes;
            EXPECT_EQ(h.finish(), SipHash::of(key, all));
        }
}

// Each field's kind and length count: fields that would give the same bytes
// run together still fingerprint apart.
TEST(ForgedFingerprint, KindsAndLengthsOfTheFieldsCount) {
    auto of = [](const std::vector<Value>& fields) {
        table_detail::ContentHash h;
        for (const Value& v : fields) h.add(v);
        return h.value();
    };
    auto text = [](std::string s) { return Value(std::move(s)); };
    const std::string x7(7, 'x'), x8(8, 'x'), x9(9, 'x');
    const std::vector<std::pair<std::vector<Value>, std::vector<Value>>> apart = {
        {{text("ab"), text("c")}, {text("a"), text("bc")}},
        {{Value(std::int64_t(0x6867666564636261))}, {text("abcdefgh")}},
        {{Value()}, {text("")}},
        {{Value(), text("a")}, {text(""), text("a")}},
        {{Value(std::int64_t(0))}, {Value()}},
        {{text(x8)}, {text(x7), text("x")}},
        {{text(x9)}, {text(x8), text("x")}},
        {{text(x8 + "abcdefgh")}, {text(x8), text("abcdefgh")}},
        {{text("?")}, {Value(std::int64_t('?'))}},
        // Integers in one word with their kind or in two: the same low 56
        // bits, or the bounds between the forms.
        {{Value(std::int64_t(5))}, {Value(std::int64_t(5) + (std::int64_t(1) << 56))}},
        {{Value(std::int64_t(-1))}, {Value((std::int64_t(1) << 56) - 1)}},
        {{Value((std::int64_t(1) << 55) - 1)}, {Value(std::int64_t(1) << 55)}},
        {{Value(-(std::int64_t(1) << 55))}, {Value(-(std::int64_t(1) << 55) - 1)}},
        {{Value(-(std::int64_t(1) << 55))}, {Value(std::int64_t(1) << 55)}},
        {{Value(std::int64_t(0)), Value(std::int64_t(0))}, {text("")}},
        {{Value(std::int64_t(1)), text("a")}, {Value(std::int64_t(1) << 60), text("a")}},
    };
    for (std::size_t i = 0; i < apart.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(of(apart[i].first), of(apart[i].second));
        EXPECT_EQ(of(apart[i].first), of(apart[i].first));
    }
}

// Prints this run's fingerprint of a fixed text, when asked by the next test.
TEST(ForgedFingerprint, PrintsThisRunsFingerprint) {
    if (!std::getenv("KORVANA_PRINT_FINGERPRINT")) GTEST_SKIP() << "run by EachStartHasItsOwnKey";
    std::printf("fingerprint=%llx\n",
                static_cast<unsigned long long>(table_detail::ContentHash::of(Value(std::string("same text")))));
}

// The key is drawn at each start: two runs fingerprint the same text apart.
TEST(ForgedFingerprint, EachStartHasItsOwnKey) {
    std::string seen[2];
    for (std::string& out : seen) {
        const std::string command = "KORVANA_PRINT_FINGERPRINT=1 /proc/" + std::to_string(getpid()) +
                                    "/exe --gtest_filter=ForgedFingerprint.PrintsThisRunsFingerprint 2>/dev/null";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[256];
        while (std::fgets(line, sizeof line, p))
            if (std::strncmp(line, "fingerprint=", 12) == 0) out = line + 12;
        pclose(p);
        ASSERT_FALSE(out.empty());
    }
    EXPECT_NE(seen[0], seen[1]);
}

}  // namespace
}  // namespace korvana::testing
