// Durable replacement of files: content and failures, and the removal of temporaries that
// interrupted saves left behind (only those, never a user's file that merely looks alike).
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/durable_files.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, so names() can be compared with an exact set: a leftover
// temporary or a wrongly removed file both show as a difference.
class DurableFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvt-durable-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern holds the real path only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of
    // TearDown.
    fs::remove_all(m_dir, ec);
  }
  void write(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of the statement, so the file is written out and
    // closed before the caller goes on.
    std::ofstream(m_dir / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(m_dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::set<std::string> names() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(m_dir)) out.insert(e.path().filename().string());
    return out;
  }
  // The fill callback writes to the path it is handed, not to the target. flush() returns the
  // stream, which converts to false if opening, writing or flushing failed, and that result
  // becomes the callback's answer.
  bool replace(const std::string& name, const std::string& text) {
    return gf_replaceFileDurably(m_dir / name, [&](const fs::path& temporary) {
      std::ofstream out(temporary, std::ios::binary);
      out << text;
      return static_cast<bool>(out.flush());
    });
  }
  // The id of a process that has ended (a child that exited and was reaped).
  static pid_t endedProcess() {
    // _exit ends the child without running the exit handlers it inherited from the test runner.
    // Reaping it matters too: until waitpid returns, the ended child would still occupy its
    // process id.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
  }

  fs::path m_dir;
};

TEST_F(DurableFilesTest, ReplacesWholeOrNotAtAll) {
  EXPECT_TRUE(replace("a.xml", "one"));
  EXPECT_TRUE(replace("a.xml", "two"));
  EXPECT_EQ(read("a.xml"), "two");
  // A fill that fails, and a temporary that cannot be created, leave the old content and nothing else.
  EXPECT_FALSE(gf_replaceFileDurably(m_dir / "a.xml", [](const fs::path& temporary) {
    // The stream closes at once, so a partly written file really exists when the callback reports
    // failure. The names() check below then shows that it was removed.
    std::ofstream(temporary) << "partial";
    return false;
  }));
  EXPECT_FALSE(replace("missing-folder/b.xml", "x"));
  EXPECT_EQ(read("a.xml"), "two");
  EXPECT_EQ(names(), (std::set<std::string>{"a.xml"}));
  EXPECT_TRUE(gf_syncFolder(m_dir));
  EXPECT_TRUE(gf_syncFile(m_dir / "a.xml"));
  EXPECT_FALSE(gf_syncFile(m_dir / "gone.xml"));
}

TEST(DurableFileNames, TemporariesAreRecognisedExactly) {
  const std::string self = std::to_string(::getpid());
  EXPECT_TRUE(
      gf_temporaryPathFor("/d/parameters.xml").filename().string().starts_with("parameters.xml.kvt-tmp." + self + "."));
  // Two calls for one target in one process give different paths, so two saves do not share a
  // temporary.
  EXPECT_NE(gf_temporaryPathFor("/d/p.xml"), gf_temporaryPathFor("/d/p.xml"));
  struct Case {
    const char* name;
    bool temporary;
  };
  // A match needs the target's exact name, the marker, a process id and a counter, with nothing
  // after them. So "4242." fails for its missing counter, id 0 is refused, and 99999999999 is
  // beyond a 32-bit id. In the older form 12345 passes as the id, while the six digits of 123456
  // do not.
  for (const Case& c : {
           Case{"parameters.xml.kvt-tmp.4242.0", true},
           Case{"parameters.xml.kvt-tmp.4242.17", true},
           Case{"parameters.xml.12345-0.tmp", true},  // earlier versions' name
           Case{"parameters.xml.7-3.tmp", true},
           Case{"parameters.xml", false},
           Case{"parameters.xml.tmp", false},
           Case{"parameters.xml.bad", false},
           Case{"parameters.xml.kvt-tmp.", false},
           Case{"parameters.xml.kvt-tmp.4242", false},
           Case{"parameters.xml.kvt-tmp.4242.", false},
           Case{"parameters.xml.kvt-tmp.backup.1", false},
           Case{"parameters.xml.kvt-tmp.0.1", false},
           Case{"parameters.xml.kvt-tmp.99999999999.1", false},
           Case{"parameters.xml.kvt-tmp.12.1.old", false},
           Case{"parameters.xml.123456-1.tmp", false},
           Case{"parameters.xml.12-1.tmp.txt", false},
           Case{"parameters.xml.12-.tmp", false},
           Case{"parameters.xml.-1.tmp", false},
           Case{"parameters.xml.copy.12-1.tmp", false},
           Case{"other.xml.kvt-tmp.4242.0", false},
           Case{"parameters.xml2.kvt-tmp.4242.0", false},
       }) {
    EXPECT_EQ(gf_isTemporaryNameOf(c.name, "parameters.xml"), c.temporary) << c.name;
  }
}

TEST_F(DurableFilesTest, SaveRemovesStaleTemporariesOfItsTargetOnly) {
  const std::string ended = std::to_string(endedProcess());
  // The parent process serves as a running process other than this one, without starting another.
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  write("parameters.xml", "old");
  const std::set<std::string> stale{"parameters.xml.kvt-tmp." + ended + ".0", "parameters.xml.kvt-tmp." + ended + ".9",
                                    "parameters.xml.31337-2.tmp"};
  const std::set<std::string> kept{
      "parameters.xml.kvt-tmp." + alive + ".0",   // a save of a running process
      "parameters.xml.kvt-tmp." + self + ".900",  // this process's own, maybe being written now
      "other.xml.kvt-tmp." + ended + ".0",        // another target's
      "parameters.xml.kvt-tmp.mine",              // user files that only look alike
      "parameters.xml.tmp",
      "parameters.xml.backup-1.tmp",
      "parameters.xml.bad",
  };
  for (const auto& name : stale) write(name, "stale");
  for (const auto& name : kept) write(name, "keep");
  // There is no separate cleanup call: a successful save of the target is what removes its stale
  // temporaries.
  ASSERT_TRUE(replace("parameters.xml", "new"));
  std::set<std::string> expected = kept;
  expected.insert("parameters.xml");
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(read("parameters.xml"), "new");
}

TEST_F(DurableFilesTest, SaveKilledMidWayLeavesOldContentAndTheNextSaveCleansUp) {
  ASSERT_TRUE(replace("plan.pln", "complete"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A save cut off by SIGKILL half way through writing its temporary file.
    gf_replaceFileDurably(m_dir / "plan.pln", [](const fs::path& temporary) {
      std::ofstream out(temporary);
      out << "half";
      // SIGKILL runs no destructors, so without this flush "half" would be lost in the stream's
      // buffer and the temporary would stay empty.
      out.flush();
      ::raise(SIGKILL);
      return true;
    });
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Death by signal proves that the callback was reached; a save that returned would have ended in
  // _exit(1).
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read("plan.pln"), "complete");
  EXPECT_EQ(names().size(), 2u);  // the target and the killed save's temporary
  // The child has been reaped by now, so its id no longer names a running process and its
  // temporary counts as stale.
  ASSERT_TRUE(replace("plan.pln", "next"));
  EXPECT_EQ(names(), (std::set<std::string>{"plan.pln"}));
  EXPECT_EQ(read("plan.pln"), "next");
}

}  // namespace
}  // namespace kvt
