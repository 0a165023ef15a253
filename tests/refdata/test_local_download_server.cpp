// The local copy of the download server that tools/run.sh serves (tools/make-download-server.sh)
// holds everything a fresh start asks for: a start against it logs no warning.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

#include "core/log.h"
#include "core/paths.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/updates.h"
#include "tests/support/files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_folder_test.h"

namespace kvt {
namespace {

// A data base this small is made in a moment and still reads.
constexpr int kDbaseRecords = 200;

class LocalDownloadServerTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    const std::filesystem::path server = at("server");
    const std::string command = fmt::format("bash '{}/tools/make-download-server.sh' '{}' '{}' {}", KVT_SOURCE_DIR,
                                            server.string(), KVT_DBASEGEN_PATH, kDbaseRecords);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = std::filesystem::relative(entry.path(), server).generic_string();
      m_server.serveFile(path, test::gf_readFile(entry.path()));
    }
    ASSERT_TRUE(gf_setDownloadBase(m_server.base()));
  }
  void TearDown() override {
    gf_initDownloadBase();
    ProgramFolderTest::TearDown();
  }

  test::LoopbackHttpServer m_server;
};

TEST_F(LocalDownloadServerTest, AFreshStartFindsEverythingItAsksFor) {
  EXPECT_NO_THROW(gf_checkForNewVersion()) << "the served version is this program's: no update";
  ASSERT_TRUE(gf_simaddonFolderMissing());
  EXPECT_TRUE(gf_updateAddonData());
  EXPECT_FALSE(gf_simaddonFolderMissing());
  for (const char* icao : {"EHAM", "EGLL"}) {
    const std::filesystem::path redirect = gf_programPath(g_mySimaddon2024Folder) / fmt::format("{}.txt", icao);
    EXPECT_EQ(test::gf_readFile(redirect), fmt::format("archive/simaddon/{}.xml\n", icao));
  }
  ASSERT_TRUE(gf_downloadDbase(at("input/temp2.xml")));
  EXPECT_TRUE(gf_readDbaseFile(at("input/temp2.xml")));

  for (const std::string& line : logLines()) EXPECT_FALSE(line.starts_with(g_logMarker)) << line;
}

}  // namespace
}  // namespace kvt
