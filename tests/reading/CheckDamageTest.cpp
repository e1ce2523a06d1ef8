// korvana-db check on a library with damaged pages: SQLite's findings one a
// line, the records that can still be read, and at the end the newest
// automatic copy with the command that puts it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "backup/Backup.h"
#include "support/Files.h"
#include "support/UserFolders.h"

namespace korvana::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 4096;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

unsigned pageType(const std::string& file, std::size_t page) {
    return static_cast<unsigned char>(file[(page - 1) * kPage + (page == 1 ? 100 : 0)]);
}
unsigned cellCount(const std::string& file, std::size_t page) {
    const std::size_t at = (page - 1) * kPage;
    return unsigned(static_cast<unsigned char>(file[at + 3])) << 8 | static_cast<unsigned char>(file[at + 4]);
}

// The table's leaf pages (type 13), in file order; page 1 is the schema.
std::vector<std::size_t> leafPages(const std::string& file) {
    std::vector<std::size_t> leaves;
    for (std::size_t p = 2; p * kPage <= file.size(); ++p)
        if (pageType(file, p) == 13) leaves.push_back(p);
    return leaves;
}

// The cell pointers of a page pointed far outside it: SQLite reports the
// page damaged, and every other page still reads.
void damagePage(std::string& file, std::size_t page, unsigned cells) {
    for (std::size_t i = 0; i < 2 * cells; ++i) file[(page - 1) * kPage + 8 + i] = char(0x5A);
}

struct Library {
    TempDir dir;
    std::string lib = dir.file("banco.db");
    std::string bytes;
    int records = 301;
    Library() {
        std::vector<Row> rows{category(1, 0, "A")};
        for (int i = 1; i < records; ++i) rows.push_back(snippet(1, 's' + std::to_string(i), std::string(600, 'c')));
        writeTable(lib, rows);
        bytes = bytesOf(lib);
    }
};

enum class Where { FirstLeaf, MiddleLeaf, LastLeaf };

class DamagedRowPage : public ::testing::TestWithParam<Where> {};

TEST_P(DamagedRowPage, TheFindingsOneALineTheRestReadAndTheCopyLast) {
    Library l;
    // Yesterday's automatic copy, made while the library was whole.
    const fs::path root = fs::path(dataHome()) / "korvana" / "backups";
    ASSERT_EQ(backup::dailyBackup(l.lib, root, backup::today() - std::chrono::days(1)).kind, backup::DailyResult::Made);
    const std::vector<std::size_t> leaves = leafPages(l.bytes);
    ASSERT_GE(leaves.size(), 10u);
    const std::size_t page = GetParam() == Where::FirstLeaf    ? leaves.front()
                             : GetParam() == Where::MiddleLeaf ? leaves[leaves.size() / 2]
                                                               : leaves.back();
    const unsigned lost = cellCount(l.bytes, page);
    ASSERT_GT(lost, 0u);
    damagePage(l.bytes, page, lost);
    writeBytes(l.lib, l.bytes);

    const CommandResult r = korvanaDb({"check", l.lib});
    EXPECT_EQ(r.code, 1);
    const std::vector<std::string> out = linesOf(r.out);
    ASSERT_GE(out.size(), 5u) << r.out << r.err;
    EXPECT_EQ(out[0], "O arquivo está danificado (integrity_check do SQLite):") << r.out;
    // One finding a line, each naming the page, none holding an escaped line break.
    int findings = 0;
    for (const std::string& line : out) {
        EXPECT_EQ(line.find("\\n"), std::string::npos) << line;
        if (line.find("On tree page " + std::to_string(page) + " ") != std::string::npos) ++findings;
    }
    EXPECT_GE(findings, 1) << r.out;
    EXPECT_NE(r.out.find(std::to_string(l.records - int(lost)) + " registros legíveis"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("database disk image is malformed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Resultado: a biblioteca tem problemas"), std::string::npos) << r.out;
    // The last lines: the newest copy, and the restore that brings it back.
    const fs::path copy =
        root / backup::backupFolderName(l.lib) / (backup::dateText(backup::today() - std::chrono::days(1)) + ".db");
    EXPECT_EQ(out[out.size() - 2].rfind("Cópia automática mais recente: ", 0), 0u) << r.out;
    EXPECT_EQ(lastLine(r.out),
              "Para pôr essa cópia no lugar da biblioteca, com o Korvana fechado: korvana-db restore '" +
                  copy.string() + "' '" + l.lib + "'");
    EXPECT_EQ(bytesOf(l.lib), l.bytes) << "check wrote the file";
    fs::remove_all(copy.parent_path());
}

INSTANTIATE_TEST_SUITE_P(Pages, DamagedRowPage, ::testing::Values(Where::FirstLeaf, Where::MiddleLeaf, Where::LastLeaf),
                         [](const auto& info) {
                             return std::string(info.param == Where::FirstLeaf    ? "FirstLeaf"
                                                : info.param == Where::MiddleLeaf ? "MiddleLeaf"
                                                                                  : "LastLeaf");
                         });

// Two damaged pages: both passed over, every other record read.
TEST(CheckDamage, EveryDamagedPlaceIsPassedOver) {
    Library l;
    const std::vector<std::size_t> leaves = leafPages(l.bytes);
    const unsigned a = cellCount(l.bytes, leaves[2]), b = cellCount(l.bytes, leaves[7]);
    damagePage(l.bytes, leaves[2], a);
    damagePage(l.bytes, leaves[7], b);
    writeBytes(l.lib, l.bytes);
    const CommandResult r = korvanaDb({"check", l.lib});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(std::to_string(l.records - int(a + b)) + " registros legíveis"), std::string::npos) << r.out;
    int places = 0;
    for (const std::string& line : linesOf(r.out))
        places += line.rfind("  registros ilegíveis depois da chave ", 0) == 0;
    EXPECT_EQ(places, 2) << r.out;
}

// The table's root page itself damaged, all but its last child pointer: the
// integrity check stops with an error, which is reported as its finding, and
// only what the last child holds is read.
TEST(CheckDamage, ADamagedRootIsReportedAndWhatItStillReachesIsRead) {
    Library l;
    ASSERT_EQ(pageType(l.bytes, 2), 5u);  // the table's interior root
    const std::size_t lastChild = (std::size_t(static_cast<unsigned char>(l.bytes[kPage + 8])) << 24) |
                                  (std::size_t(static_cast<unsigned char>(l.bytes[kPage + 9])) << 16) |
                                  (std::size_t(static_cast<unsigned char>(l.bytes[kPage + 10])) << 8) |
                                  static_cast<unsigned char>(l.bytes[kPage + 11]);
    const unsigned reachable = cellCount(l.bytes, lastChild);
    for (std::size_t i = kPage + 12; i < kPage + 200; ++i) l.bytes[i] = char(0x5A);
    writeBytes(l.lib, l.bytes);
    const CommandResult r = korvanaDb({"check", l.lib});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("O arquivo está danificado (integrity_check do SQLite):\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::to_string(reachable) + " registros legíveis"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("registros ilegíveis no começo da tabela: database disk image is malformed; a leitura "
                         "continua na chave " +
                         std::to_string(l.records - int(reachable) + 1)),
              std::string::npos)
        << r.out;
    EXPECT_NE(lastLine(r.out).find("Nenhuma cópia automática desta biblioteca"), std::string::npos) << r.out;
}

// What cannot be opened at all still gets the newest copy and its restore,
// after the error.
TEST(CheckDamage, AFileThatIsNoLongerADatabaseStillGetsItsCopy) {
    Library l;
    const fs::path root = fs::path(dataHome()) / "korvana" / "backups";
    ASSERT_EQ(backup::dailyBackup(l.lib, root, backup::today()).kind, backup::DailyResult::Made);
    std::string zeroed = l.bytes;
    std::fill(zeroed.begin(), zeroed.begin() + 100, '\0');
    writeBytes(l.lib, zeroed);
    const CommandResult r = korvanaDb({"check", l.lib});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err.rfind("korvana-db: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("file is not a database"), std::string::npos) << r.err;
    EXPECT_NE(lastLine(r.err).find("korvana-db restore '"), std::string::npos) << r.err;
    fs::remove_all(root / backup::backupFolderName(l.lib));
}

}  // namespace
}  // namespace korvana::testing
