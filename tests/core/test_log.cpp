/*
 * Checks the log file's life: opening it writes a header and keeps copies of the two runs before,
 * lines go out in several forms, and closing ends the output. The log is one global object, so the
 * fixture pins the clock and program folder before a test opens it and closes it afterwards.
 * Failures while opening must leave it closed. The last test covers the star banners, which are
 * plain text and need no file.
 */
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/day_slot.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Depends on the clock value set in the fixture and on the program version, so it must change with
// either.
const std::string kHeader = "Mon Feb 17 10:11:12 2025 (utc) Kestrove version 10.7.1 for MSFS 2020/2024";

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setClock([] { return std::int64_t{1739787072}; });
    gf_setProgramFolder(m_dir.path());
  }
  void TearDown() override {
    // Closed first, while m_dir still exists: the fixture's members are destroyed only after
    // TearDown.
    gf_closeLogFile();
    gf_setProgramFolder({});
    gf_setClock({});
  }
  std::string file(const char* name) { return test::gf_readFile(m_dir / name); }
  TempDir m_dir;
};

TEST_F(LogFileTest, ThreeRunsKeepTwoOlderLogs) {
  for (int run = 1; run <= 3; ++run) {
    gf_openLogFile();
    gf_logLine("run " + std::to_string(run));
    gf_closeLogFile();
    // The first run finds no earlier log, so it must not leave empty copies.
    if (run == 1) {
      EXPECT_FALSE(fs::exists(m_dir / "Log0.txt"));
      EXPECT_FALSE(fs::exists(m_dir / "Log00.txt"));
    }
  }
  // Each opening has to copy Log0 to Log00 before Log to Log0. The other way round, the third run
  // would leave run 2 in both and lose run 1.
  EXPECT_EQ(file("Log00.txt"), kHeader + "\nrun 1\n");
  EXPECT_EQ(file("Log0.txt"), kHeader + "\nrun 2\n");
  EXPECT_EQ(file("Log.txt"), kHeader + "\nrun 3\n");
}

TEST_F(LogFileTest, LineForms) {
  gf_openLogFile();
  gf_logLine("plain");
  gf_log(std::string("string"));
  gf_logIndented("continued");
  // A line break at the start of the text is written as it stands and gives an empty line.
  gf_logLine("\nafter an empty line");
  gf_logMarkedLine("warning");
  // A marked line is on disk at once, before any flush or close.
  EXPECT_EQ(file("Log.txt"), kHeader + "\nplain\nstring\n          continued\n\nafter an empty line\n===> warning\n");
}

TEST_F(LogFileTest, ClosedLogWritesNothing) {
  // Lines written before the opening are dropped, not kept for later: the file must end up with
  // the header alone.
  gf_logLine("before");
  gf_logMarkedLine("before");
  EXPECT_FALSE(gf_logIsOpen());
  gf_openLogFile();
  EXPECT_TRUE(gf_logIsOpen());
  gf_closeLogFile();
  gf_logLine("after");
  gf_logIndented("after");
  gf_closeLogFile();  // twice is harmless
  EXPECT_EQ(file("Log.txt"), kHeader + "\n");
}

TEST_F(LogFileTest, UnwritableLogIsSystemError40) {
  fs::create_directory(m_dir / "Log.txt");  // a folder where the file should be
  try {
    gf_openLogFileAt(m_dir / "Log.txt");
    ADD_FAILURE() << "opened a folder as the log";
  } catch (const SysErrorException& e) {
    EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
  } catch (const fs::filesystem_error&) {
    // the copy of the old log may fail first on a folder; both leave the log closed
  }
  EXPECT_FALSE(gf_logIsOpen());
}

TEST_F(LogFileTest, FailingOldCopyLeavesTheLogUnopened) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    const char* operation;
  };
  // A link that points to itself cannot be resolved, so even asking whether it exists throws. The
  // first case has no Log.txt, which shows that the older copy is queried regardless. The third
  // needs both older files present so that the copy is tried at all.
  const Case cases[] = {
      {"first copy cannot be queried", [](const fs::path& d) { fs::create_symlink("Log0.txt", d / "Log0.txt"); },
       "filesystem error: exists: "},
      {"log cannot be queried", [](const fs::path& d) { fs::create_symlink("Log.txt", d / "Log.txt"); },
       "filesystem error: exists: "},
      {"second copy is a folder",
       [](const fs::path& d) {
         test::gf_writeBytes(d / "Log.txt", "last run");
         test::gf_writeBytes(d / "Log0.txt", "run before");
         fs::create_directory(d / "Log00.txt");
       },
       "filesystem error: copy_file: "},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that one case's links cannot make the next one fail.
    TempDir dir;
    c.prepare(dir.path());
    std::string error = test::gf_fsErrorText([&] { gf_openLogFileAt(dir / "Log.txt"); });
    // rfind with position 0 matches only at the start, so this checks which operation failed and
    // leaves the rest of the text open.
    EXPECT_EQ(error.rfind(c.operation, 0), 0u) << c.what << ": " << error;
    EXPECT_FALSE(gf_logIsOpen()) << c.what;
  }
}

TEST_F(LogFileTest, OldCopiesUseTheFileNameOnly) {
  fs::create_directories(m_dir / "with.dot");
  test::gf_writeBytes(m_dir / "with.dot" / "Report", "no extension");
  // The only dot is in the folder's name. A search for the extension over the whole path would
  // find it and build a name like with0.dot.
  gf_keepOldCopies(m_dir / "with.dot" / "Report");  // nothing to do, and no throw
  EXPECT_FALSE(fs::exists(m_dir / "with0.dot"));
  test::gf_writeBytes(m_dir / "with.dot" / "a.b.txt", "1");
  gf_keepOldCopies(m_dir / "with.dot" / "a.b.txt");
  // The 0 goes before the last dot only, so a.b.txt becomes a.b0.txt.
  EXPECT_EQ(test::gf_readFile(m_dir / "with.dot" / "a.b0.txt"), "1");
}

TEST(LogBanner, Widths) {
  struct Case {
    int width, extra;
    bool lead, trail;
    std::string text, expected;
  };
  const std::string stars34(34, '*');
  // Width 70 gives 34 stars on either side of the text and its two blanks, so the line grows with
  // the text. In width 10, seven letters and two blanks fit, but eight do not. Without text the
  // extra is added to the width, and an odd 63 becomes 64 stars. A negative width leaves the text,
  // and the line breaks asked for still apply.
  const Case cases[] = {
      {70, 0, true, false, "parameters", "\n" + stars34 + " parameters " + stars34},
      {70, 10, false, true, "", std::string(80, '*') + "\n"},
      {63, 0, false, false, "", std::string(64, '*')},
      {10, 0, true, false, "12345678", "\n12345678"},  // does not fit: the text alone
      {10, 0, false, false, "1234567", "**** 1234567 ****"},
      {-20, 0, false, false, "", ""},
      {-20, 5, false, true, "x", "x\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gf_bannerLine(c.width, c.extra, c.lead, c.trail, c.text), c.expected) << c.width << " " << c.text;
  }
}

}  // namespace
}  // namespace kvt
