#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/log.h"
#include "tests/support/captured_log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/waiting.h"

namespace kvt {
namespace {

TEST(LogThreads, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  test::CapturedLog log;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        std::string line = fmt::format("thread {} line {} {}", t, i, std::string(40, static_cast<char>('a' + t)));
        if (i % 500 == 0) {
          gf_logMarkedLine(line);
        } else if (i % 3 == 0) {
          gf_logIndented(line);
        } else {
          gf_logLine(line);
        }
      }
    });
  }
  // Open/close races with the writers: the log closes under the same mutex.
  std::thread closer([] { gf_flushLog(); });
  for (auto& th : threads) th.join();
  closer.join();
  std::set<std::string> seen;
  for (std::string line : log.lines()) {
    if (line.rfind("===> ", 0) == 0) line.erase(0, 5);
    if (line.rfind("          ", 0) == 0) line.erase(0, 10);
    int t = -1, i = -1;
    char tail[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %63s", &t, &i, tail), 3) << line;
    EXPECT_EQ(std::string(tail), std::string(40, static_cast<char>('a' + t))) << line;
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(LogThreads, ClosingWhileOthersWriteIsSafe) {
  test::TempDir dir;
  gf_openLogFileAt(dir / "Log.txt");
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) gf_logLine("busy");
    });
  }
  gf_closeLogFile();
  for (auto& th : writers) th.join();
  EXPECT_FALSE(gf_logIsOpen());
  for (const std::string& line : test::gf_splitLines(test::gf_readFile(dir / "Log.txt"))) {
    if (line.find("(utc)") == std::string::npos) {
      EXPECT_EQ(line, "busy");
    }
  }
}

TEST(LogThreads, EveryLineIsInTheFileWithinASecond) {
  // What a reader of the file (tail -f, a crash report) may rely on; the writer itself never flushes.
  constexpr std::chrono::seconds kOnDisk{1};
  test::TempDir dir;
  const auto onDisk = [&](const std::string& line) {
    return test::gf_eventually(
        [&] { return test::gf_readFile(dir / "Log.txt").find(line + "\n") != std::string::npos; }, kOnDisk);
  };
  for (int run = 0; run < 2; ++run) {  // a log opened again gets its lines out as well
    SCOPED_TRACE(run);
    gf_openLogFileAt(dir / "Log.txt");
    gf_logLine("first line");
    EXPECT_TRUE(onDisk("first line"));
    // A burst, and then a lone line after the flush: each reaches the file.
    for (int i = 0; i < 100; ++i) gf_logIndented(fmt::format("burst {}", i));
    EXPECT_TRUE(onDisk("          burst 99"));
    gf_log("lone line");
    EXPECT_TRUE(onDisk("lone line"));
    gf_closeLogFile();
  }
}

}  // namespace
}  // namespace kvt
