#include <gtest/gtest.h>

#include <functional>

#include "support/FormFixture.h"
#include "support/OtherProgram.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

Node* makeNode(Tree& t, Node* parent, const std::string& text, bool category) {
    Node* n = t.add(parent, text);
    t.attachData(n, TDadosNo{1, 1, category});
    return n;
}

}  // namespace

TEST(SiblingOrder, SnippetsFirstThenFoldedByteOrder) {
    struct Case {
        std::vector<std::pair<std::string, bool>> added;  // name, is category
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"beta", false}, {"Zeta", true}, {"Alpha", false}, {"alpha2", true}}, "Alpha,beta,alpha2,Zeta"},
        {{{"abcd", false}, {"abc", false}}, "abc,abcd"},
        {{{"aB", false}, {"a_b", false}}, "a_b,aB"},
        {{{"Ábaco", true}, {"Zebra", true}}, "Zebra,Ábaco"},
        {{{"ábaco", true}, {"Ábaco", true}}, "Ábaco,ábaco"},
        {{{"9", false}, {"10", false}}, "10,9"},
        // Outside Windows-1252: after every byte, by code point.
        {{{"日本", false}, {"ÿ", false}, {"z", false}}, "z,ÿ,日本"},
        // "€" is byte 0x80 in Windows-1252: after ASCII, before "Á" (0xC1).
        {{{"Á", false}, {"€", false}, {"b", false}}, "b,€,Á"},
    };
    for (const Case& c : cases) {
        Tree t;
        for (const auto& [name, cat] : c.added) makeNode(t, nullptr, name, cat);
        EXPECT_EQ(FormFixture::dumpList(t.root()), c.expected);
    }
}

// The rebuild sorts each list once by keys made once per name: byte order of
// the keys is the compare event's order of the names, and the batch gives
// the order of attaching one by one, ties kept in their order of adding.
TEST(SiblingOrder, SortKeysOrderAsTheCompareEvent) {
    const std::vector<std::string> names = {
        "", "a", "A", "ab", "aB", "a_b", "abc", "abcd", "Ábaco", "ábaco", "Zebra", "zebra", "9", "10", "€", "\xc3\x81",
        "ÿ", "日本", "z", "\xff", "a\xff", "a\xc3", "\xe2\x82", "Ω", "ω", "\x7f", "~", "[", "{", "Diversos", "diversos",
        "DIVERSOS", "x\xf4\x8f\xbf\xbf",
        // Eight bytes and more: whole words of ASCII, the letters' neighbours,
        // keys equal in their first eight bytes, a NUL byte, accents after a word.
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[`{", "@abcdefghijklmnopqrstuvwxyz[`{", "abcdefgh", "ABCDEFGHI", "abcdefghX",
        "abcdefghy", "ABCDEFGHIJ", "abcdefghij", "abcdefghÁbaco", "Ábacoabcdefgh", "[\\]^_`@@zz",
        std::string("abcdefgh\0", 9), std::string("abc\0defghijk", 12),
        // Two-byte characters on both sides of U+00A0, cut short or broken.
        "\xc2\x80", "\xc2\x9f", "\xc2\xa0", "\xc2\xbf", "\xc3\x80", "a\xc2", "\xc3(", "ab\xc3\xa7\xc3\xa3o",
        // Keys equal in their first sixteen bytes, or ending on either side of them.
        "Converter arquivo", "converter arquivos", "Converter arquivo XML", "Converter arquiv", "Converter arqui",
        "Converter arquivo\xc3\x81", std::string("Converter arquiv\0", 17), std::string("Converter\0arquivo", 17),
        // Equal in 16 bytes and more: whole words after them, the last bytes,
        // letters' case, an accent or a NUL byte further on.
        "Format number with error handling 8", "format number with error handling 10",
        "FORMAT NUMBER WITH ERROR HANDLING", "Format number with error handlinG 8", "Format number with err\xc3\xb3r",
        "Format number with error handling 8 \xc3\xa7", "Format number with error handling 8 a",
        "Format number with error handling 8 [", "Format number wi", "Format number wit",
        std::string("Format number with\0error", 24), "Format number with@", "Format number with`"};
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const std::string& a : names)
        for (const std::string& b : names) {
            std::string ka, kb;
            appendFoldedSortKey(a, ka);
            appendFoldedSortKey(b, kb);
            EXPECT_EQ(sign(ka.compare(kb)), sign(compareFoldedNames(a, b))) << a << " / " << b;
        }

    Tree oneByOne, batch;
    batch.beginBulk();
    int k = 0;
    for (const std::string& name : names)
        for (bool category : {false, true}) {
            const std::string& text = name;
            makeNode(oneByOne, nullptr, text, category);
            Node* n = batch.add(nullptr, text);
            batch.attachData(n, TDadosNo{++k, k, category});
        }
    batch.endBulk();
    // Same names, in the same order; ties (equal folded names) in adding order.
    std::vector<std::string> want, got;
    for (Node* n = oneByOne.firstTopLevel(); n; n = oneByOne.nextAfterSubtree(n)) want.push_back(n->text);
    for (Node* n = batch.firstTopLevel(); n; n = batch.nextAfterSubtree(n)) got.push_back(n->text);
    EXPECT_EQ(got, want);
    int lastId = 0;
    for (Node *n = batch.firstTopLevel(), *prev = nullptr; n; prev = n, n = batch.nextAfterSubtree(n)) {
        if (prev && ListaCompareNodes(*prev, *n) == 0) {
            EXPECT_LT(lastId, n->data.ID);
        }
        lastId = n->data.ID;
    }
}

// A node added with its data and pictures in one step is the node the three
// steps make, in a batch and outside one (where the tree is re-ordered as
// each is attached).
// A name another program stored in Windows-1252 sorts as the tree shows it,
// by the compare and by the sort key alike.
TEST(SiblingOrder, AWindows1252NameSortsAsItIsShown) {
    struct Case {
        std::string a, b;
        int sign;
    };
    const Case cases[] = {
        {"a\xE7\xE3o", "a\xC3\xA7\xC3\xA3o", 0},   // "ação" both ways
        {"A\xC7\xC3O", "a\xC3\xA7\xC3\xA3o", -1},  // only A-Z fold: "Ç" < "ç"
        {"a\xE7\xE3o",
         "a\xC3\xA7\xC3\xBA"
         "car",
         -1},                                                         // "ação" < "açúcar"
        {"\xFF", "\xC3\xBF", 0},                                      // "ÿ"
        {"pre\x80", "pre\xE2\x82\xAC", 0},                            // "pre€"
        {"abcdefgh ij\xE9", "abcdefgh ij\xC3\xA8", 1},                // "é" > "è" after eight ASCII bytes
        {"Converter arquivo \xE9", "Converter arquivo \xC3\xA9", 0},  // past sixteen bytes
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(sign(compareFoldedNames(c.a, c.b)), c.sign);
        EXPECT_EQ(sign(compareFoldedNames(c.b, c.a)), -c.sign);
        std::string ka, kb;
        appendFoldedSortKey(c.a, ka);
        appendFoldedSortKey(c.b, kb);
        EXPECT_EQ(sign(ka.compare(kb)), c.sign);
    }
    // In a sibling list, through the sort's own path.
    Tree tree;
    tree.beginBulk();
    int k = 0;
    for (const char* name : {"a\xC3\xA7\xC3\xBA"
                             "car",
                             "b", "a\xE7\xE3o", "Converter arquivo \xFA", "Converter arquivo \xC3\xA9"}) {
        Node* n = tree.add(nullptr, name);
        tree.attachData(n, TDadosNo{++k, k, false});
    }
    tree.endBulk();
    std::vector<std::string> got;
    for (Node* n = tree.firstTopLevel(); n; n = tree.nextAfterSubtree(n)) got.push_back(n->text);
    EXPECT_EQ(got, (std::vector<std::string>{"a\xE7\xE3o",
                                             "a\xC3\xA7\xC3\xBA"
                                             "car",
                                             "b", "Converter arquivo \xC3\xA9", "Converter arquivo \xFA"}));
}

TEST(SiblingOrder, AddWithDataIsAddAttachAndPictures) {
    struct Added {
        const char* name;
        int parent;  // index of an earlier entry, -1 for the top level
        bool category;
    };
    const std::vector<Added> added = {{"Zeta", -1, true}, {"alpha", -1, true}, {"m", 0, false},
                                      {"B", 0, false},    {"Sub", 0, true},    {"a", 4, false},
                                      {"x", -1, false},   {"b", 0, false},     {"Zeta", -1, true}};
    auto dump = [](Tree& t) {
        std::string out;
        for (Node* n = t.firstTopLevel(); n; n = t.nextInOrder(n))
            out += n->text + "/" + std::to_string(n->data.ID) + "/" + std::to_string(n->data.Registro) + "/" +
                   std::to_string(n->data.EhCategoria) + "/" + std::to_string(n->hasData) + "/" +
                   std::to_string(n->imageIndex) + "/" + std::to_string(n->selectedIndex) + "/" +
                   std::to_string(n->row) + "/" + (n->parent ? n->parent->text : "") + ";";
        return out;
    };
    std::string want;
    for (int mode = 0; mode < 3; ++mode) {
        Tree t;
        if (mode != 1) t.beginBulk();
        std::vector<Node*> nodes;
        int k = 0;
        for (const Added& a : added) {
            Node* parent = a.parent < 0 ? nullptr : nodes[std::size_t(a.parent)];
            const TDadosNo data{10 + k, ++k, a.category};
            const int image = a.category ? kImageFolder : kImageSheet;
            const int selected = a.category ? kImageFolder : kImageSheetSelected;
            if (mode == 0) {
                Node* n = t.add(parent, a.name);
                t.attachData(n, data);
                t.setImages(n, image, selected);
                nodes.push_back(n);
            } else {
                nodes.push_back(t.addWithData(parent, a.name, data, image, selected));
            }
        }
        if (mode != 1) t.endBulk();
        EXPECT_EQ(t.count(), int(added.size()));
        EXPECT_EQ(t.firstCategoryWithId(14), nodes[4]);
        EXPECT_EQ(t.firstCategoryWithId(18), nodes[8]);
        if (mode == 0)
            want = dump(t);
        else
            EXPECT_EQ(dump(t), want) << "mode " << mode;
    }
}

TEST(SiblingOrder, AttachReordersOnlyThatList) {
    Tree t;
    Node* a = makeNode(t, nullptr, "A", true);
    Node* z = makeNode(t, a, "z", false);
    makeNode(t, a, "m", false);
    // A move puts z out of order; nothing re-sorts it until the list is re-ordered.
    Node* b = makeNode(t, nullptr, "B", true);
    Node* y = makeNode(t, b, "y", false);
    t.moveTo(y, z, AttachMode::Insert);
    EXPECT_EQ(FormFixture::dumpList(t.root()), "A(m,y,z),B");
    t.moveTo(z, a, AttachMode::Insert);
    EXPECT_EQ(FormFixture::dumpList(t.root()), "z,A(m,y),B");
    makeNode(t, nullptr, "C", true);  // re-orders the top level only
    EXPECT_EQ(FormFixture::dumpList(t.root()), "z,A(m,y),B,C");
    t.setText(z, "zz");
    EXPECT_EQ(FormFixture::dumpList(t.root()), "zz,A(m,y),B,C");
}

TEST(SiblingOrder, OutOfOrderListIsSortedWholeOnNextAttach) {
    Tree t;
    Node* a = makeNode(t, nullptr, "A", true);
    makeNode(t, a, "b", false);
    makeNode(t, a, "c", false);
    Node* other = makeNode(t, nullptr, "B", true);
    Node* z = makeNode(t, other, "a", false);
    t.moveTo(z, a, AttachMode::AddChild);  // dropped at the end, out of order
    EXPECT_EQ(FormFixture::dumpList(t.root()), "A(b,c,a),B");
    makeNode(t, a, "d", false);
    EXPECT_EQ(FormFixture::dumpList(t.root()), "A(a,b,c,d),B");
}

TEST(Rebuild, SnippetsBeforeAndAfterTheirCategory) {
    FormFixture fx;
    fx.start({snippet(1, "b", "code b"), category(1, 0, "A"), snippet(1, "a")});
    EXPECT_EQ(fx.dump(), "A(a,b)");
    EXPECT_EQ(fx.node("b")->data.Registro, 1);
    EXPECT_EQ(fx.node("A")->data.Registro, 2);
    EXPECT_EQ(fx.node("a")->data.Registro, 3);
    EXPECT_EQ(fx.f().ProximoID, 2);
    EXPECT_EQ(fx.f().TotalSnippets, 2);
    EXPECT_EQ(fx.f().Lista.selected(), fx.node("A"));
    EXPECT_TRUE(fx.ui.messages.empty());
    // Pictures follow the kind of node.
    EXPECT_EQ(fx.node("A")->imageIndex, kImageFolder);
    EXPECT_EQ(fx.node("a")->imageIndex, kImageSheet);
    EXPECT_EQ(fx.node("a")->selectedIndex, kImageSheetSelected);
}

TEST(Rebuild, SubcategoryBeforeItsParentGetsNoNodeAndBothMessages) {
    FormFixture fx;
    fx.start({category(5, 2, "X"), category(2, 1, "Y"), category(1, 0, "Z")});
    EXPECT_EQ(fx.dump(), "Z(Y)");
    ASSERT_EQ(fx.ui.messages.size(), 2u);
    EXPECT_EQ(fx.ui.messages[0], "Houve um erro ao construir a árvore principal.");
    EXPECT_EQ(fx.ui.messages[1], "Houve um erro no banco de dados.");
    EXPECT_EQ(fx.f().ProximoID, 6);
    EXPECT_EQ(fx.f().Lista.selected(), nullptr);
}

TEST(Rebuild, SnippetOfUnknownCategory) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "ok"), snippet(9, "orphan")});
    ASSERT_EQ(fx.ui.messages.size(), 1u);
    EXPECT_EQ(fx.ui.messages[0], "Houve um erro no banco de dados.");
    EXPECT_EQ(fx.node("orphan"), nullptr);
    EXPECT_EQ(fx.f().TotalSnippets, 1);
    EXPECT_EQ(fx.f().ProximoID, 10);
    EXPECT_EQ(fx.f().Lista.selected(), nullptr);
}

TEST(Rebuild, EmptyTable) {
    FormFixture fx;
    fx.start(std::vector<Row>{});
    EXPECT_EQ(fx.f().Lista.count(), 0);
    EXPECT_EQ(fx.f().ProximoID, 1);
    EXPECT_EQ(fx.f().TotalSnippets, 0);
    EXPECT_EQ(fx.f().PosicaoBusca, -1);
    EXPECT_TRUE(fx.ui.messages.empty());
    EXPECT_TRUE(fx.ui.errors.empty());
    EXPECT_FALSE(fx.ui.memoEnabled[0]);
}

TEST(Rebuild, DuplicateCategoryIdsFileEverythingUnderTheFirstInTreeOrder) {
    FormFixture fx;
    // "B" comes first in the table, but "A" comes first in the tree.
    fx.start({category(3, 0, "B"), category(3, 0, "A"), snippet(3, "s"), category(4, 3, "sub")});
    EXPECT_EQ(fx.dump(), "A(s,sub),B");
}

// Categories with identifiers close together or far apart (the rebuild
// finds a snippet's category by a table or by the tree's index) give the
// same tree: duplicates go under the first in tree order, a snippet whose
// identifier names no category is left out, between the categories' or
// beyond them.
TEST(Rebuild, CategoryIdentifiersCloseOrFarApartGiveTheSameTree) {
    for (const std::int32_t far : {7, 5000000}) {
        SCOPED_TRACE(far);
        FormFixture fx;
        fx.start({snippet(far, "early"), category(3, 0, "B"), category(3, 0, "A"), category(far, 0, "C"),
                  snippet(3, "s"), category(far + 1, far, "sub"), snippet(far, "t"), snippet(far + 1, "u"),
                  snippet(5, "between"), snippet(far + 9, "beyond"), snippet(-4, "below")});
        EXPECT_EQ(fx.dump(), "A(s),B,C(early,t,sub(u))");
        EXPECT_EQ(fx.f().TotalSnippets, 4);
        ASSERT_EQ(fx.ui.messages.size(), 1u);
        EXPECT_EQ(fx.ui.messages[0], "Houve um erro no banco de dados.");
    }
}

TEST(Rebuild, CategoryWhoseParentIsItself) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), category(2, 2, "self"), category(3, 1, "ok")});
    EXPECT_EQ(fx.dump(), "A(ok)");
    EXPECT_EQ(fx.ui.messages.size(), 2u);
}

TEST(Rebuild, RecordsWithoutValuesDoNotStopTheOthers) {
    // A missing identifier reads as 0, a missing name as empty text.
    FormFixture fx;
    Row noId = snippet(1, "noid");
    noId.id.reset();
    Row noName = category(2, 0, "");
    noName.categoria.reset();
    Row noParent = category(3, 0, "P");
    noParent.parentId.reset();
    fx.start({category(1, 0, "A"), snippet(1, "fine"), noId, noName, noParent});
    EXPECT_EQ(fx.dump(), ",A(fine),P");
    EXPECT_EQ(fx.ui.messages, std::vector<std::string>{"Houve um erro no banco de dados."});
    EXPECT_TRUE(fx.ui.errors.empty());
}

TEST(Rebuild, UnreadableIdentifierStopsWithTheErrorAndKeepsWhatWasPlaced) {
    FormFixture fx;
    fx.start(std::vector<Row>{});
    // Text in an integer field: the conversion refuses it.
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);
    sqlite3_exec(db,
                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1,0,'A','-');"
                 "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (2,'abc','B','-');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fx.run([&] { fx.f().SpeedButton1Click(); });
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_NE(fx.ui.errors[0].find("Integer"), std::string::npos);
    EXPECT_EQ(fx.dump(), "A");
    EXPECT_EQ(fx.f().ProximoID, 3);
}

TEST(Rebuild, MissingTableFileIsReportedAndRefreshRetries) {
    FormFixture fx;
    fx.start(nullptr);
    ASSERT_EQ(fx.ui.errors.size(), 1u);
    EXPECT_EQ(fx.f().Lista.count(), 0);
    EXPECT_EQ(fx.f().PosicaoBusca, 0);  // later start-up steps were skipped
    EXPECT_EQ(fx.ui.appearanceApplied, 0);
    fx.run([&] { fx.f().SpeedButton1Click(); });
    EXPECT_EQ(fx.ui.errors.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(fx.db())) << "the program never creates the table";
    writeTable(fx.db(), {category(1, 0, "A"), snippet(1, "s")});
    fx.run([&] { fx.f().SpeedButton1Click(); });
    EXPECT_EQ(fx.ui.errors.size(), 2u);
    EXPECT_EQ(fx.dump(), "A(s)");
}

TEST(Rebuild, RefreshShowsRecordsAnotherProgramAppended) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "b")});
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);
    sqlite3_exec(db, "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO) VALUES (1,0,'','a')", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    fx.run([&] { fx.f().SpeedButton1Click(); });
    EXPECT_EQ(fx.dump(), "A(a,b)");
    EXPECT_EQ(fx.f().TotalSnippets, 2);
}

TEST(Selection, CategoryEmptiesAndDisablesTheMemos) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "s", "int x;", "nota")});
    fx.click("s");
    EXPECT_TRUE(fx.ui.memoEnabled[0]);
    EXPECT_EQ(fx.ui.memo[0], "int x;");
    EXPECT_EQ(fx.ui.memo[1], "nota");
    EXPECT_FALSE(fx.f().Alterado);
    EXPECT_FALSE(fx.f().CategoriaAtual);
    EXPECT_EQ(fx.f().RegistroAtual, 2);
    fx.click("A");
    EXPECT_FALSE(fx.ui.memoEnabled[0]);
    EXPECT_FALSE(fx.ui.memoEnabled[1]);
    EXPECT_EQ(fx.ui.memo[0], "");
    EXPECT_EQ(fx.ui.memo[1], "");
    EXPECT_FALSE(fx.f().Alterado);
    EXPECT_TRUE(fx.f().CategoriaAtual);
}

// A click runs the selection handler on the press and again on the release.
// What happened between the two decides what the release shows.
TEST(Selection, TheReleaseShowsWhatTheFileAndTheUserLeftAfterThePress) {
    struct Case {
        const char* name;
        std::function<void(FormFixture&)> between;
        std::string memo, stored;
    };
    const std::vector<Case> cases = {
        {"nothing", [](FormFixture&) {}, "two", "two"},
        {"another program changed the code",
         [](FormFixture& fx) { execOn(fx.db(), "UPDATE snippets SET CODIGO = 'changed' WHERE DESCRICAO = 's2'"); },
         "changed", "changed"},
        {"another program changed it to the same length",
         [](FormFixture& fx) { execOn(fx.db(), "UPDATE snippets SET CODIGO = 'TWO' WHERE DESCRICAO = 's2'"); }, "TWO",
         "TWO"},
        {"the user typed", [](FormFixture& fx) { fx.ui.type(Memo::Codigo, "typed"); }, "typed", "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fx;
        fx.start({category(1, 0, "A"), snippet(1, "s1", "one"), snippet(1, "s2", "two")});
        fx.editMode(true);
        fx.click("s1");
        fx.run([&] { fx.f().Lista.select(fx.node("s2")); });  // the press
        EXPECT_EQ(fx.ui.memo[0], "two");
        c.between(fx);
        fx.run([&] { fx.f().ListaClick(); });  // the release
        EXPECT_TRUE(fx.ui.errors.empty());
        EXPECT_EQ(fx.ui.memo[0], c.memo);
        fx.click("s1");
        EXPECT_EQ(*fx.rows()[2].codigo, c.stored);
    }
}

TEST(Selection, LineBreaksBecomeCrLfAndEmptyFieldsShowEmpty) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "lf", "a\nb\rc\r\nd"), snippet(1, "new")});
    fx.click("lf");
    EXPECT_EQ(fx.ui.memo[0], "a\r\nb\r\nc\r\nd");
    fx.click("new");
    EXPECT_TRUE(fx.ui.memoEnabled[0]);
    EXPECT_EQ(fx.ui.memo[0], "");
    EXPECT_EQ(fx.ui.memo[1], "");
    EXPECT_FALSE(fx.f().Alterado);
}

TEST(Selection, TextOutsideWindows1252IsShownExactly) {
    const std::string code = "// 日本語 🚀 \"quotes\"; DROP TABLE snippets;";
    FormFixture fx;
    fx.start({category(1, 0, "Ünïcode 🚀"), snippet(1, "名前", code)});
    fx.click("名前");
    EXPECT_EQ(fx.ui.memo[0], code);
    EXPECT_NE(fx.node("Ünïcode 🚀"), nullptr);
}

TEST(Rebuild, RefreshSavesPendingTextIntoItsOwnRecordOnly) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "first", "f"), category(2, 0, "B"), snippet(1, "mine", "old"),
              snippet(2, "after", "a")});
    fx.editMode(true);
    fx.click("mine");
    fx.ui.type(Memo::Codigo, "typed before refresh");
    // Another program deletes a record in front of the shown snippet.
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);
    sqlite3_exec(db, "DELETE FROM snippets WHERE DESCRICAO = 'first'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fx.run([&] { fx.f().SpeedButton1Click(); });
    EXPECT_TRUE(fx.ui.errors.empty());
    auto rows = fx.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(*rows[1].categoria, "B");
    EXPECT_FALSE(rows[1].codigo.has_value());
    EXPECT_EQ(*rows[2].codigo, "typed before refresh");
    EXPECT_EQ(*rows[3].codigo, "a");
    EXPECT_EQ(fx.dump(), "A(mine),B(after)");
}

TEST(Rebuild, RefreshWritesNothingForASnippetAnotherProgramDeleted) {
    FormFixture fx;
    fx.start({category(1, 0, "A"), snippet(1, "gone", "g"), snippet(1, "next", "n")});
    fx.editMode(true);
    fx.click("gone");
    fx.ui.type(Memo::Codigo, "typed for a deleted snippet");
    sqlite3* db = nullptr;
    sqlite3_open(fx.db().c_str(), &db);
    sqlite3_exec(db, "DELETE FROM snippets WHERE DESCRICAO = 'gone'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fx.run([&] { fx.f().SpeedButton1Click(); });
    EXPECT_TRUE(fx.ui.errors.empty());
    auto rows = fx.rows();
    // Nothing goes into the record that now stands in its place; the typed
    // text is kept in a snippet of its own, and the user is told where.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[1].codigo, "n");
    EXPECT_EQ(rows[2].descricao, "gone (não gravado)");
    EXPECT_EQ(rows[2].codigo, "typed for a deleted snippet");
    EXPECT_EQ(fx.dump(), "A(gone (não gravado),next)");
    ASSERT_EQ(fx.ui.messages.size(), 1u);
    EXPECT_EQ(fx.ui.messages[0], "Este snippet foi apagado por outro programa. O texto digitado nele foi guardado "
                                 "num novo snippet, \"gone (não gravado)\".");
}

// A batch makes its nodes in the tree's blocks: they keep their addresses
// through the sort, live beside nodes added one by one afterwards, go with
// a removal or a clear, and a second batch after the clear starts afresh.
TEST(SiblingOrder, BatchNodesKeepTheirPlaceInMemory) {
    Tree t;
    for (int round = 0; round < 2; ++round) {
        t.beginBulk();
        t.clear();
        std::vector<Node*> made;
        Node* top = t.add(nullptr, "top");
        t.attachData(top, TDadosNo{1, 1, true});
        for (int i = 0; i < 300; ++i) {
            Node* n = t.add(top, 'n' + std::to_string((i * 7919) % 300));
            t.attachData(n, TDadosNo{1, i + 2, false});
            made.push_back(n);
        }
        t.endBulk();
        ASSERT_EQ(t.count(), 301);
        for (int i = 0; i < 300; ++i) {
            const Node* n = made[std::size_t(i)];
            EXPECT_EQ(n->parent, top);
            EXPECT_EQ(top->children[std::size_t(n->row)].get(), n);
            EXPECT_EQ(n->data.Registro, i + 2);
        }
        // One by one after the batch, beside the batch's nodes.
        Node* late = makeNode(t, top, "n150a", false);
        EXPECT_EQ(top->children[std::size_t(late->row) - 1]->text, "n150");
        t.remove(made[10]);
        t.remove(late);
        EXPECT_EQ(t.count(), 300);
    }
}

// A batch large enough for its lists to be sorted on several threads gives
// every list the order attaching node by node gives: names repeated (equal
// names keep their order of insertion), accented, categories and snippets.
TEST(SiblingOrder, ALargeBatchSortsEveryListAsNodeByNode) {
    const char* const names[] = {"beta", "Alfa", "ágata", "alfa", "Zulu", "zulu", "m", "Ímã", "_x", "10", "9"};
    std::string dumps[2];
    for (const bool batch : {false, true}) {
        std::uint32_t seed = 7;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        Tree t;
        if (batch) t.beginBulk();
        std::vector<Node*> categories;
        for (int i = 0; i < 60'000; ++i) {
            const bool category = categories.empty() || next() % 20 == 0;
            Node* parent = categories.empty() || next() % 50 == 0 ? nullptr : categories[next() % categories.size()];
            std::string name = names[next() % std::size(names)];
            name += std::to_string(next() % 3);
            Node* n =
                t.addWithData(parent, std::string(name), TDadosNo{i, i + 1, category},
                              category ? kImageFolder : kImageSheet, category ? kImageFolder : kImageSheetSelected);
            if (category) categories.push_back(n);
        }
        if (batch) t.endBulk();
        std::string& out = dumps[batch];
        t.forEach([&](Node* n) { out += std::to_string(n->data.Registro) + ":" + std::to_string(n->row) + ";"; });
    }
    EXPECT_EQ(dumps[1], dumps[0]);
}
