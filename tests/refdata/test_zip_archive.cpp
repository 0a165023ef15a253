// The zip wrapper: entry listing, whole and chunked reads, and the bounds that protect against corrupt or
// hostile archives.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "refdata/zip_archive.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace kvt {
namespace {

using test::ZipBuilder;

class ZipArchiveTest : public ::testing::Test {
 protected:
  test::TempDir m_dir;
};

TEST_F(ZipArchiveTest, ListsEntriesInOrderAndReadsThemWhole) {
  const auto path = m_dir.path() / "a.zip";
  ZipBuilder()
      .file("EGLL.txt", "archive/simaddon/EGLL.xml\n")
      .directory("sub/")
      .file("sub/LFPG.txt", "x", true)
      .write(path);
  ZipArchive zip(path);
  ASSERT_TRUE(zip.open());
  const auto entries = zip.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "EGLL.txt");
  EXPECT_FALSE(entries[0].isDirectory());
  EXPECT_EQ(entries[1].name, "sub/");
  EXPECT_TRUE(entries[1].isDirectory());
  EXPECT_EQ(zip.readAsText(entries[0], 1024), "archive/simaddon/EGLL.xml\n");
  EXPECT_EQ(zip.readAsText(entries[2], 1024), "x");
}

TEST_F(ZipArchiveTest, StreamsALargeEntryInChunksUnchanged) {
  // The size is 786432 bytes, one and a half times the 524288-byte chunk used below, so the read
  // needs one full chunk and a shorter last one of 262144.
  std::string big(3 * 524288 / 2, '\0');
  // The fixed seed gives the same bytes on every run, and random bytes bring in zeros and line
  // ends that a text-minded copy would change.
  std::mt19937 rng(1);
  for (auto& c : big) c = static_cast<char>(rng() & 0xFF);
  const auto path = m_dir.path() / "big.zip";
  ZipBuilder().file("setup.exe", big).write(path);
  ZipArchive zip(path);
  ASSERT_TRUE(zip.open());
  std::ostringstream out;
  // The last argument is the size limit; passing the exact size shows that the limit itself is
  // still allowed.
  EXPECT_EQ(zip.readContent(zip.entries().at(0), out, 524288, big.size()), kZipReadOk);
  EXPECT_EQ(out.str(), big);
}

TEST_F(ZipArchiveTest, RefusesWhatItCannotReadWholeOrWithinBounds) {
  const auto path = m_dir.path() / "c.zip";
  const std::string content = "stored content that will be damaged";
  const std::string good = ZipBuilder().file("a.xml", content, true).bytes(m_dir.path() / "scratch.zip");

  test::gf_writeBytes(path, test::gf_corruptStoredContent(good, content));
  {
    ZipArchive zip(path);
    ASSERT_TRUE(zip.open());
    std::ostringstream out;
    // The content is 35 bytes, so chunks of 8 take several rounds, and the limit of 1024 is far
    // off: only the damage can make this read fail.
    EXPECT_EQ(zip.readContent(zip.entries().at(0), out, 8, 1024), kZipReadFailed) << "CRC mismatch";
    EXPECT_FALSE(zip.readAsText(zip.entries().at(0), 1024).has_value());
  }
  // The block above has ended, so its ZipArchive is destroyed before the bytes under the same path
  // are replaced.
  test::gf_writeBytes(path, good);
  {
    ZipArchive zip(path);
    ASSERT_TRUE(zip.open());
    std::ostringstream out;
    // A limit of 34 is one byte short of the content, and the outcome is a code of its own,
    // distinct from a damaged entry.
    EXPECT_EQ(zip.readContent(zip.entries().at(0), out, 8, content.size() - 1), kZipReadTooLarge);
    EXPECT_FALSE(zip.readAsText(zip.entries().at(0), content.size() - 1).has_value());
    EXPECT_EQ(zip.readAsText(zip.entries().at(0), content.size()), content);
  }
  test::gf_writeBytes(path, "this is no zip archive at all");
  // A file of the wrong format and a missing file both come back as false from open(), not as an
  // exception.
  EXPECT_FALSE(ZipArchive(path).open());
  EXPECT_FALSE(ZipArchive(m_dir.path() / "missing.zip").open());
}

}  // namespace
}  // namespace kvt
