/*
 * Writes texts with SpoolWriter into a temporary folder and reads them back with SpoolReader, both
 * given the folder's descriptor and a file name. The tests check the round trip, then files cut
 * short or holding an impossible length, then names that already exist. A writer must be finished
 * before a reader opens its file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "interchange/TextSpool.h"
#include "support/TestTable.h"

namespace korvana::testing {
namespace {

using namespace korvana::interchange;

class TextSpool : public ::testing::Test {
protected:
    void SetUp() override { folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
    void TearDown() override { ::close(folder); }
    TempDir dir;
    int folder = -1;
};

// The bytes step by 7 and wrap at 256, so the sequence repeats only after 256 bytes and text read
// from a slightly wrong position differs. pattern(3, 'a') is "aho".
std::string pattern(std::size_t size, char seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = char(seed + i * 7);
    return s;
}

TEST_F(TextSpool, GivesBackEveryTextInOrderWhateverItsSizeAgainstTheBuffer) {
    // With an 8-byte length prefix, mib - 8 fills exactly 1 MiB and mib - 9 leaves one byte free.
    const std::size_t mib = std::size_t(1) << 20;
    // Sizes around the 1 MiB buffer and its length prefix, empty texts and
    // NUL bytes, several buffers' worth of small texts between them.
    std::vector<std::string> texts = {"",
                                      std::string("a\0b", 3),
                                      pattern(mib - 8, 'x'),
                                      "",
                                      pattern(mib - 9, 'y'),
                                      pattern(mib, 'z'),
                                      pattern(mib + 1, 'w'),
                                      pattern(3 * mib + 5, 'v'),
                                      "fim"};
    for (int i = 0; i < 20000; ++i) texts.push_back(pattern(std::size_t(i % 211), char(i)));
    texts.push_back(pattern(2 * mib, 'u'));

    SpoolWriter writer(folder, "spool");
    for (const std::string& t : texts) writer.add(t);
    writer.finish();

    SpoolReader reader(folder, "spool");
    // The first text is empty, so next must clear what the string held before.
    std::string got = "previous contents";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        reader.next(got);
        ASSERT_EQ(got, texts[i]) << "text " << i;
    }
    EXPECT_THROW(reader.next(got), std::system_error);  // nothing more
}

TEST_F(TextSpool, ACutFileIsAnErrorAndNeverAnAllocationOfAStrayLength) {
    {
        SpoolWriter writer(folder, "spool");
        writer.add(pattern(5000, 'a'));
        writer.add("depois");
        writer.finish();
    }
    // The prefix still announces 5000 bytes, but fewer than 3000 of them are left.
    ASSERT_EQ(::truncate((dir.path() / "spool").c_str(), 3000), 0);
    SpoolReader cut(folder, "spool");
    std::string got;
    EXPECT_THROW(cut.next(got), std::system_error);

    // A length no file could hold.
    const std::uint64_t huge = std::uint64_t(1) << 60;
    const int fd = ::open((dir.path() / "stray").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::write(fd, &huge, sizeof huge), ssize_t(sizeof huge));
    ::close(fd);
    SpoolReader stray(folder, "stray");
    EXPECT_THROW(stray.next(got), std::system_error);
}

TEST_F(TextSpool, NeverWritesThroughAnExistingEntryOrALink) {
    // The link's target does not exist, so opening through the link would create "alvo".
    ASSERT_EQ(::symlink((dir.path() / "alvo").c_str(), (dir.path() / "link").c_str()), 0);
    EXPECT_THROW(SpoolWriter(folder, "link"), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "alvo"));
    { SpoolWriter(folder, "spool").finish(); }
    EXPECT_THROW(SpoolWriter(folder, "spool"), std::system_error);
}

}  // namespace
}  // namespace korvana::testing
