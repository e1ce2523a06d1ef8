// The quick pick's rule: which entries a typed text finds, and in what order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "search/Picker.h"

using korvana::pickFolded;
using korvana::PickIndex;

namespace {

struct Entry {
    std::string path;
    std::string name;
};

struct Case {
    const char* what;
    std::string typed;
    std::vector<Entry> entries;       // in the tree's order
    std::vector<std::string> expect;  // names, best first
};

// Entry numbers from the query are turned into names, so a failing check prints readable text. The
// index is shared by reference: calls on the same one also test what it keeps between queries.
std::vector<std::string> namesFound(PickIndex& index, const std::string& typed) {
    std::vector<std::string> names;
    for (std::uint32_t e : index.query(typed)) names.emplace_back(index.name(e));
    return names;
}

TEST(PickerRank, OrdersByTheRule) {
    // Two orders worth tracing. For "ar", "Abrir registro" has one break and "Parar" none, yet it
    // comes first because both its letters start words, and word starts are compared before gaps.
    // For "sock", "socket" has no break, "so ck" has one and "Se o canal kill" has three, which
    // gives their order.
    const std::vector<Case> cases = {
        {"accents and case are folded",
         "acao",
         {{"", "Acesso"}, {"", "Ação rápida"}, {"Outros", "ACAO"}, {"", "cao"}},
         {"Ação rápida", "ACAO"}},
        {"typed accents and capitals fold too",
         "ÇÃO",
         {{"", "Ação"}, {"", "caos"}, {"", "cão"}},
         {"caos", "cão", "Ação"}},
        {"the letters in order, not together", "cfg", {{"", "configurar"}, {"", "gfc"}}, {"configurar"}},
        {"the name before the path",
         "rede",
         {{"Rede", "abrir socket"}, {"Outros", "Rede local"}, {"Outros", "nada"}},
         {"Rede local", "abrir socket"}},
        {"a word's start before a run inside a word, even with gaps",
         "ar",
         {{"", "Parar"}, {"", "Abrir registro"}},
         {"Abrir registro", "Parar"}},
        {"word starts after punctuation and the path's slash",
         "sv",
         {{"", "xsv"}, {"", "ler_sv"}, {"", "a.sv"}},
         {"ler_sv", "a.sv", "xsv"}},
        {"fewer gaps first",
         "sock",
         {{"", "Se o canal kill"}, {"", "so ck"}, {"", "socket"}},
         {"socket", "so ck", "Se o canal kill"}},
        {"each word must match, in any order",
         "local rede",
         {{"Rede", "Servidor local"}, {"", "Rede"}, {"", "Local"}, {"", "Rede local"}},
         {"Rede local", "Servidor local"}},
        {"a word may match across the path", "bdsel", {{"Banco de dados", "select"}, {"Outros", "bd"}}, {"select"}},
        {"ties keep the tree's order",
         "ab",
         {{"", "ab 2"}, {"", "ab 1"}, {"x", "ab 3"}, {"", "ab 0"}},
         {"ab 2", "ab 1", "ab 3", "ab 0"}},
        {"blanks only list everything in order", "   ", {{"b", "z"}, {"", "a"}}, {"z", "a"}},
        {"letters of other scripts fold by their own case", "δελ", {{"", "ΔΕΛΤΑ"}, {"", "Delta"}}, {"ΔΕΛΤΑ"}},
        {"a character is matched whole, never byte by byte",
         "ж",
         // "ж" is D0 B6; "ж"'s bytes do not lie in "аѶ" (D0 B0, D1 B6) as one character.
         {{"", "аѶ"}, {"", "Жук"}},
         {"Жук"}},
        {"nothing found", "zzz", {{"", "abc"}}, {}},
    };
    for (const Case& c : cases) {
        // Each case gets a new index, so no earlier query's matches can affect it.
        PickIndex index;
        for (const Entry& e : c.entries) index.add(e.path, e.name);
        // The whole list is compared, so an entry that should not be found fails the case just as
        // a wrong order does.
        EXPECT_EQ(namesFound(index, c.typed), c.expect) << c.what;
    }
}

TEST(PickerRank, RankParts) {
    PickIndex index;
    index.add("Rede", "servidor de ação");
    // The parts are outsideName, insideWord and gaps, compared in that order, and a smaller value
    // is better.
    PickIndex::Rank rank;
    ASSERT_TRUE(index.rankOf(0, "acao", rank));
    EXPECT_EQ(rank, (PickIndex::Rank{0, 0, 0}));
    ASSERT_TRUE(index.rankOf(0, "rede sdac", rank));
    // "rede" needs the path; "sdac": s, d (a word start), a, c: two breaks.
    EXPECT_EQ(rank, (PickIndex::Rank{1, 0, 2}));
    // "ervi" lies unbroken in "servidor" from its second letter on, so only the middle part rises.
    ASSERT_TRUE(index.rankOf(0, "ervi", rank));
    EXPECT_EQ(rank, (PickIndex::Rank{0, 1, 0}));
    EXPECT_FALSE(index.rankOf(0, "xyz", rank));
}

TEST(PickerFold, FoldsCaseAndAccents) {
    // Ø keeps its stroke because Unicode does not decompose it into O and a mark, unlike the
    // accented letters here.
    EXPECT_EQ(pickFolded("Ação É Ü ñ Ø"), "acao e u n ø");
    EXPECT_EQ(pickFolded("a\xCC\x81"), "a");                   // a + combining acute
    EXPECT_EQ(pickFolded(std::string("A\xE7\xE3o")), "acao");  // Windows-1252 bytes
    // The last capital sigma must become σ too. Lowercasing by position in the word would give ς
    // there.
    EXPECT_EQ(pickFolded("ΣΊΣΥΦΟΣ"), "σισυφοσ");
}

TEST(PickerIndex, AnEntryAddedAfterAQueryIsFoundByTheNextOne) {
    PickIndex index;
    index.add("", "alfa");
    EXPECT_EQ(namesFound(index, "a"), std::vector<std::string>{"alfa"});
    index.add("", "beta");
    EXPECT_EQ(namesFound(index, "a"), (std::vector<std::string>{"alfa", "beta"}));
    // Neither name matches: "alfa" has no b, and the only a of "beta" comes after its b.
    EXPECT_EQ(namesFound(index, "ab"), std::vector<std::string>{});
    index.add("", "ab");
    // The same text was typed just before and found nothing. That empty result must not be reused
    // once an entry has been added.
    EXPECT_EQ(namesFound(index, "ab"), std::vector<std::string>{"ab"});
}

TEST(PickerIndex, KeepsTheLevelsNearestTheNameOfADeepPath) {
    PickIndex index;
    std::string deep;
    // The first level gets no slash, so the path has 9999 slashes and comes to 98889 bytes.
    for (int i = 0; i < 10000; ++i) deep += (i ? "/nivel" : "nivel") + std::to_string(i);
    index.add(deep, "fundo");
    const std::string_view path = index.path(0);
    // The limit counts bytes, not characters. "…" takes three of them in UTF-8, and the bound
    // leaves room for one more.
    EXPECT_LE(path.size(), PickIndex::kMaxPath + 4);
    EXPECT_TRUE(path.starts_with("…"));
    EXPECT_TRUE(path.ends_with("/nivel9999"));
    // Only the path holds "nivel9999", so this shows that the levels kept can still be searched.
    EXPECT_EQ(namesFound(index, "nivel9999 fundo"), std::vector<std::string>{"fundo"});
}

// Typing letter by letter (each query read from the last one's matches),
// deleting, and the threads of a large index all give what one fresh query
// over the whole index gives: every match, sorted by its rank, then order.
TEST(PickerIndex, NarrowingAndThreadsGiveTheFreshOrder) {
    // The fixed seed gives each run of the same build the same entries, so a failure can be
    // repeated.
    std::mt19937 random(7);
    const char* words[] = {"abrir", "arquivo", "ação", "Rede", "socket", "JSON", "ler", "gravar", "Teste", "SQL"};
    PickIndex index;
    const int n = 60000;  // enough for several threads
    for (int i = 0; i < n; ++i) {
        std::string path = std::string(words[random() % 10]) + "/" + words[random() % 10];
        // With so few words many entries share a rank, and then only the entry number decides
        // their order.
        std::string name = std::string(words[random() % 10]) + " " + words[random() % 10] + " " + std::to_string(i);
        index.add(path, name);
    }
    // The reference answer ranks each entry on its own, without threads or the matches of an
    // earlier query. The entry number is the tuple's last member, so no two tuples are equal and a
    // plain sort keeps ties in the order of adding.
    auto expected = [&](const std::string& typed) {
        std::vector<std::tuple<int, int, int, std::uint32_t>> ranked;
        for (std::uint32_t e = 0; e < index.size(); ++e) {
            PickIndex::Rank r;
            if (index.rankOf(e, typed, r)) ranked.emplace_back(r.outsideName, r.insideWord, r.gaps, e);
        }
        std::sort(ranked.begin(), ranked.end());
        std::vector<std::uint32_t> order;
        for (const auto& t : ranked) order.push_back(std::get<3>(t));
        return order;
    };
    // The order of this list matters, since one index answers all of it. The first six texts
    // narrow step by step; the next three get shorter, so entries dropped earlier must come back;
    // the last two do not continue the text before them, so its matches cannot be the starting
    // point.
    for (const std::string typed : {"a", "ar", "arq", "arq ", "arq s", "arq so", "arq s", "ar", "", "reso", "acaor"}) {
        const std::vector<std::uint32_t> got = index.query(typed);
        EXPECT_EQ(got, expected(typed)) << typed;
        if (!typed.empty()) {
            // Two empty lists would be equal, so this makes sure the comparison had matches to
            // order.
            EXPECT_FALSE(got.empty()) << typed;
        }
    }
}

}  // namespace
