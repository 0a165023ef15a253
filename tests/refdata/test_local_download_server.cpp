// The local copy of the download server that tools/run.sh serves (tools/make-download-server.sh)
// holds everything a fresh start asks for: a start against it logs no warning.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "core/log.h"
#include "core/paths.h"
#include "core/text.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/scramble.h"
#include "refdata/updates.h"
#include "tests/support/files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_folder_test.h"

namespace kvt {
namespace {

// A data base this small is made in a moment and still reads.
constexpr int kDbaseRecords = 200;

// Each test runs against a server folder made anew by the script. The folder's files are loaded
// into an HTTP server inside the test process, and the program's download base is pointed at it,
// so the download code runs unchanged.
class LocalDownloadServerTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    const std::filesystem::path server = at("server");
    const std::string command = fmt::format("bash '{}/tools/make-download-server.sh' '{}' '{}' {}", KVT_SOURCE_DIR,
                                            server.string(), KVT_DBASEGEN_PATH, kDbaseRecords);
    // A non-zero exit status is fatal here: googletest then skips the test body, so no test runs
    // against a half-made folder.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server)) {
      if (!entry.is_regular_file()) continue;
      // The path relative to the server folder, with forward slashes on each platform, is what the
      // client appends to the base address. A file server/archive/stock/EHAM.xml is thus served as
      // archive/stock/EHAM.xml.
      const std::string path = std::filesystem::relative(entry.path(), server).generic_string();
      m_server.serveFile(path, test::gf_readFile(entry.path()));
    }
    ASSERT_TRUE(gf_setDownloadBase(m_server.base()));
  }
  void TearDown() override {
    // The download base outlives the fixture, so it is set up afresh here. Otherwise a later test
    // in the same process would still hold the address of this fixture's server.
    gf_initDownloadBase();
    ProgramFolderTest::TearDown();
  }

  test::LoopbackHttpServer m_server;
};

TEST_F(LocalDownloadServerTest, AFreshStartFindsEverythingItAsksFor) {
  EXPECT_NO_THROW(gf_checkForNewVersion()) << "the served version is this program's: no update";
  // The folder has to be missing first, or the check after the update would prove nothing about
  // the update.
  ASSERT_TRUE(gf_simaddonFolderMissing());
  EXPECT_TRUE(gf_updateAddonData());
  EXPECT_FALSE(gf_simaddonFolderMissing());
  for (const char* icao : {"EHAM", "EGLL"}) {
    const std::filesystem::path redirect = gf_programPath(g_mySimaddon2024Folder) / fmt::format("{}.txt", icao);
    // A redirect file holds one line, the archive path of the airport with a line feed: EHAM.txt
    // reads archive/simaddon/EHAM.xml.
    EXPECT_EQ(test::gf_readFile(redirect), fmt::format("archive/simaddon/{}.xml\n", icao));
  }
  ASSERT_TRUE(gf_downloadDbase(at("input/temp2.xml")));
  EXPECT_TRUE(gf_readDbaseFile(at("input/temp2.xml")));

  // The AIG registration data: liveries with registrations in the server's scrambled form.
  ASSERT_TRUE(gf_downloadAigRegcodes(at("input/aig.xml")));
  pugi::xml_document aig;
  ASSERT_TRUE(aig.load_file(at("input/aig.xml").c_str()));
  // Counted because the checks in the loop pass trivially when the file has no livery element.
  int liveries = 0;
  for (const pugi::xml_node livery : aig.child("AIG-regcodes").children("livery")) {
    ++liveries;
    EXPECT_FALSE(std::string(livery.attribute("title").as_string()).empty());
    // The reg attribute is a comma-separated list, and each code in it is decrypted on its own.
    for (const std::string& code : gf_splitCsv(livery.attribute("reg").as_string())) {
      const std::string registration = gf_decryptRegCode(code);
      // The dash serves as the sign of a readable registration, so the served data may hold only
      // registrations written with one, such as D-AIZA.
      EXPECT_NE(registration.find('-'), std::string::npos) << code << " reads as " << registration;
    }
  }
  EXPECT_GT(liveries, 0);
  EXPECT_EQ(test::gf_readFile(at("input/aig.xml")).find("D-AIZA"), std::string::npos) << "not scrambled";

  // Checked last, so that the log lines of all the steps above are covered.
  for (const std::string& line : logLines()) EXPECT_FALSE(line.starts_with(g_logMarker)) << line;
}

TEST_F(LocalDownloadServerTest, TheDemoAirportsHaveTheirArchiveFiles) {
  // The stock files a scan of the demo's add-on airports asks for, and the files the add-on data
  // package's redirects point at: each an airport file with its stands.
  std::vector<std::string> paths;
  for (const char* icao : {"EDDF", "EGLL", "EHAM", "EHRD", "KSEA", "LFPG"})
    paths.push_back(fmt::format("archive/stock/{}.xml", icao));
  ASSERT_TRUE(gf_updateAddonData());
  for (const char* icao : {"EHAM", "EGLL"}) {
    // The line end must go, because the text is appended to the download address below.
    std::string redirect = test::gf_readFile(gf_programPath(g_mySimaddon2024Folder) / fmt::format("{}.txt", icao));
    while (!redirect.empty() && (redirect.back() == '\n' || redirect.back() == '\r')) redirect.pop_back();
    paths.push_back(redirect);
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Each pass overwrites the same local file. The fatal checks on download and parsing keep a
    // pass from going on with the file of the pass before.
    const std::filesystem::path local = at("archive.xml");
    CurlHandle handle = gf_newCurlHandle();
    ASSERT_TRUE(gf_downloadToFile(handle.get(), gf_simDownloadUrl(true) + path, local, false));
    pugi::xml_document airport;
    ASSERT_TRUE(airport.load_file(local.c_str()));
    const auto stands = std::distance(airport.child("parkpositions").children("parkpos").begin(),
                                      airport.child("parkpositions").children("parkpos").end());
    EXPECT_GT(stands, 0);
    const pugi::xml_node count = airport.child("parameters").find_child_by_attribute("name", "num_parkpos");
    // The declared number must equal the parkpos elements counted: three elements need a
    // num_parkpos of 3. A missing parameter reads as 0 and fails too, since the count is above 0.
    EXPECT_EQ(count.attribute("value").as_int(), stands);
  }
  for (const std::string& line : logLines()) EXPECT_FALSE(line.starts_with(g_logMarker)) << line;
}

}  // namespace
}  // namespace kvt
