// Recognising an old Paradox table by its header, and what opening one says.
#include <gtest/gtest.h>

#include "store/ParadoxHeader.h"
#include "store/SnippetTable.h"
#include "support/Files.h"
#include "support/ParadoxFile.h"
#include "support/TestTable.h"

using namespace korvana;
using namespace korvana::testing;

namespace {

// Checks that a Paradox data table is told from other files by its header, and that opening one as
// a library ends in advice on converting it. The first test starts from header fields that are
// accepted and changes them case by case, writing the result to disk for isParadoxTableFile. The
// second gives the same function paths that hold something else or nothing. The last goes through
// SnippetTable::open and checks that the file keeps its bytes.
TEST(ParadoxHeader, RecognisesDataTablesAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(ParadoxHeaderFields&)> change;
        bool recognised;
    };
    // The first row changes nothing and proves the starting fields valid, so a rejected row fails
    // because of its own change. The size 0x0700 is 1792 bytes, which is not a multiple of 2048,
    // and the cut file ends after 0x70, or 112, bytes.
    const Case cases[] = {
        {"Paradox 7 table without a primary index", [](ParadoxHeaderFields&) {}, true},
        {"indexed table", [](ParadoxHeaderFields& h) { h.fileType = 0; }, true},
        {"Paradox 3 (fields right after the fixed header)", [](ParadoxHeaderFields& h) { h.version = 3; }, true},
        {"4 KiB blocks and a 4 KiB header",
         [](ParadoxHeaderFields& h) {
             // Block size is given in KiB but header and file size in bytes, so 4 goes with
             // 0x1000, which is 4096. A file that ends where its header ends is a table with no
             // data blocks yet.
             h.blockKiB = 4;
             h.headerSize = 0x1000;
             h.fileSize = 0x1000;
         },
         true},
        {"with records",
         [](ParadoxHeaderFields& h) {
             // The file size is a header of 0x0800, or 2048, bytes plus one block of 2048, so 4096
             // in all.
             h.recordCount = 3;
             h.fileSize = 0x0800 + 2048;
         },
         true},
        {"primary index file (.PX)", [](ParadoxHeaderFields& h) { h.fileType = 1; }, false},
        {"secondary index file", [](ParadoxHeaderFields& h) { h.fileType = 3; }, false},
        {"version byte too old", [](ParadoxHeaderFields& h) { h.version = 2; }, false},
        {"version byte unknown", [](ParadoxHeaderFields& h) { h.version = 13; }, false},
        {"block size 0", [](ParadoxHeaderFields& h) { h.blockKiB = 0; }, false},
        {"block size 5 KiB", [](ParadoxHeaderFields& h) { h.blockKiB = 5; }, false},
        {"header size 0", [](ParadoxHeaderFields& h) { h.headerSize = 0; }, false},
        {"header size not whole 2 KiB blocks", [](ParadoxHeaderFields& h) { h.headerSize = 0x0700; }, false},
        {"header longer than the file", [](ParadoxHeaderFields& h) { h.headerSize = 0x1000; }, false},
        {"no fields", [](ParadoxHeaderFields& h) { h.fieldCount = 0; }, false},
        {"record size 0", [](ParadoxHeaderFields& h) { h.recordSize = 0; }, false},
        {"record larger than a block", [](ParadoxHeaderFields& h) { h.recordSize = 2048; }, false},
        {"file cut inside the header", [](ParadoxHeaderFields& h) { h.fileSize = 0x70; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, because change edits the fields in place and a shared object
        // would carry one case's damage into the next.
        ParadoxHeaderFields h;
        c.change(h);
        TempDir dir;
        const std::string path = dir.file("banco.db");
        writeBytes(path, paradoxFile(h));
        EXPECT_EQ(store::isParadoxTableFile(path), c.recognised);
    }
}

TEST(ParadoxHeader, OtherFilesAreNotTakenForOne) {
    TempDir dir;
    // The same path is checked again after each change of content, so the steps depend on their
    // order.
    const std::string path = dir.file("banco.db");
    EXPECT_FALSE(store::isParadoxTableFile(path)) << "missing";
    writeBytes(path, "");
    EXPECT_FALSE(store::isParadoxTableFile(path)) << "empty";
    writeBytes(path, std::string(4096, 'x'));
    EXPECT_FALSE(store::isParadoxTableFile(path)) << "text";
    // The text has to go first: SQLite would refuse to create a table in a file whose header is
    // not its own.
    std::filesystem::remove(path);
    writeTable(path, {category(1, 0, "A")});
    EXPECT_FALSE(store::isParadoxTableFile(path)) << "a library";
    EXPECT_FALSE(store::isParadoxTableFile(dir.path().string())) << "a folder";
}

TEST(ParadoxHeader, OpeningOneSaysHowToConvertItAndLeavesItAlone) {
    TempDir dir;
    const std::string path = dir.file("banco.db");
    const std::string bytes = paradoxFile();
    writeBytes(path, bytes);
    SnippetTable table(path);
    try {
        table.open();
        // Reached only if open returns normally. It records the failure and leaves the test, so
        // the checks after the catch run only for a refused file.
        FAIL() << "opened";
    } catch (const StoreError& e) {
        // Unlike the other open errors, this one ends with the advice and carries no store message
        // after an empty line, hence the comparison of the whole text.
        EXPECT_EQ(std::string(e.what()),
                  "O arquivo \"" + path +
                      "\" é uma tabela Paradox, o formato antigo da biblioteca, e precisa ser convertido. Rode o "
                      "comando \"korvana-db convert-paradox banco.db\" na pasta \"" +
                      dir.path().string() + "\" e depois atualize a árvore.");
    }
    EXPECT_FALSE(table.active());
    // The conversion needs the original, so the attempt to open must not change a byte of it.
    EXPECT_EQ(bytesOf(path), bytes);
    // This is the name SQLite gives its rollback journal; none may be left beside the file.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

}  // namespace
