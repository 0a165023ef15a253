// Archive link paths, the suitability of an archived stock file, the publisher data of a
// generated file, and the copies for offline learning.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "airports/airport_sources.h"
#include "airports/archive_links.h"
#include "airports/scan_files.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "refdata/download.h"
#include "tests/support/program_folder_test.h"
#include "tools/httppeer/http_peer.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;

std::string lf_apf(const std::string& params) {
  return "<meta><info name=\"author\" value=\"Kestrove\"/><info name=\"version\" value=\"1.0.0\"/>"
         "<info name=\"date\" value=\"Dec 26, 2026\"/></meta><parameters>" +
         params + "</parameters><parkpositions/>";
}

std::string lf_param(const std::string& name, const std::string& value) {
  return fmt::format("<parameter name=\"{}\" value=\"{}\"/>", name, value);
}

class ArchiveLinksTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    fs::create_directories(at("output"));
    // Called on the download threads, a few at once.
    gf_setStockDownload([this](const std::string& url, const fs::path& local) {
      std::lock_guard lock(mutex);
      urls.push_back(url);
      const std::string icao = url.substr(url.size() - 8, 4);
      const auto it = stock.find(icao);
      if (it == stock.end()) return false;
      std::ofstream(local) << it->second;
      return true;
    });
  }
  void TearDown() override {
    gf_waitForOfflineLearningCopies();
    gf_setStockDownload(nullptr);
    gf_setOfflineLearningDownloads(0);
    g_offlineLearningCopies.store(0);
    ProgramFolderTest::TearDown();
  }
  // A generated file the scan wrote into the running simulator's thirdparty folder.
  void generated(const std::string& icao, const std::string& params, const std::string& folder = "my_thirdparty") {
    const fs::path file = at("airports/" + folder + "/" + icao + ".xml");
    ASSERT_EQ(gf_writeScanFile(file,
                               [&] {
                                 std::ofstream(file) << lf_apf(params);
                                 return true;
                               }),
              ScanWrite::Written);
  }

  std::mutex mutex;                          // guards the two below while a copy step runs
  std::map<std::string, std::string> stock;  // ICAO -> archived stock file
  std::vector<std::string> urls;
};

TEST_F(ArchiveLinksTest, LinkPaths) {
  EXPECT_EQ(lf_simaddonLinkPath("EHAM"), "archive/simaddon/EHAM.xml");
  EXPECT_EQ(lf_thirdpartyLinkPath("Some Pub", "EGLL"), "archive/thirdparty/Some%20Pub/EGLL.xml");
  // A publisher from outside never steps out of the archive's folder.
  for (const char* bad : {"../../etc", "a/b", "a\\b", "", "..", "x%2F", "a:b"}) {
    EXPECT_EQ(lf_thirdpartyLinkPath(bad, "EGLL"), "") << bad;
  }
}

TEST_F(ArchiveLinksTest, SuitabilityOfAStockFile) {
  struct Case {
    const char* icao;
    std::string file;
    bool suitable;
  };
  const Case cases[] = {
      {"KAAA", lf_apf(lf_param("Qf_real", "-1") + lf_param("Qf_soft", "12") + lf_param("WEEK", "6")), true},
      {"KAAB", lf_apf(lf_param("Qf_real", "-1") + lf_param("Qf_soft", "12") + lf_param("WEEK", "5")), false},
      {"KAAC", lf_apf(lf_param("Qf_real", "0") + lf_param("WEEK", "30")), true},
      {"KAAD", lf_apf(lf_param("Qf_real", "-1") + lf_param("Qf_soft", "-1") + lf_param("WEEK", "30")), false},
      {"KAAE", lf_apf(lf_param("Qf_real", "3")), false},
  };
  for (const Case& c : cases) {
    stock[c.icao] = c.file;
    EXPECT_EQ(gf_suitableForOfflineLearning(c.icao), c.suitable) << c.icao;
  }
  EXPECT_EQ(urls.front().find("MSFS/archive/stock/KAAA.xml") != std::string::npos, true) << urls.front();
  EXPECT_FALSE(gf_suitableForOfflineLearning("KZZZ"));
  EXPECT_TRUE(logHas("===> KZZZ Not suitable for offline learning"));
  // Nothing of the downloads is left, and no file of the user's was touched.
  for (const auto& e : fs::directory_iterator(at("output"))) ADD_FAILURE() << e.path();
}

TEST_F(ArchiveLinksTest, PublisherDataOfAGeneratedFile) {
  struct Case {
    std::string params;
    std::string result;
  };
  const Case cases[] = {
      {lf_param("publisher", "unknown") + lf_param("manufacturer", "abc"), "manufacturer=abc, creator="},
      {lf_param("publisher", "unknown") + lf_param("manufacturer", "abcd"), ""},
      {lf_param("publisher", "unknown") + lf_param("creator", "Some Creator"), ""},
      {lf_param("publisher", "Some Pub"), ""},
  };
  for (const Case& c : cases) {
    writeFile("x.xml", lf_apf(c.params));
    EXPECT_EQ(gf_compareAirportPublisher(at("x.xml")), c.result) << c.params;
  }
  EXPECT_EQ(gf_compareAirportPublisher(at("none.xml")), "\"" + at("none.xml").string() + "\" not found");
}

TEST_F(ArchiveLinksTest, CopiesForOfflineLearning) {
  const std::string good = lf_param("Qf_real", "1") + lf_param("WEEK", "9");
  const std::string known = lf_param("publisher", "unknown") + lf_param("manufacturer", "Good Maker");
  stock = {{"KAAA", lf_apf(good)}, {"KAAB", lf_apf(good)}, {"KMCI", lf_apf(good)}, {"KAAD", lf_apf(good)}};
  generated("KAAA", known);
  generated("KAAB", known);
  writeFile("airports/my_thirdparty/KAAB.txt", "archive/thirdparty/X/KAAB.xml\n");
  generated("KMCI", lf_param("publisher", "TropicalSim"));
  generated("KAAC", known);                                                       // no stock file
  generated("KAAD", lf_param("publisher", "unknown") + lf_param("creator", ""));  // poor publisher data
  writeFile("airports/my_thirdparty/KUSR.xml", lf_apf(known));                    // the user's own
  stock["KUSR"] = lf_apf(good);
  writeFile("TBLO2024/KOLD.xml", "<unsent/>");  // the other generation's copies wait to be sent

  lf_copyForOfflineLearning();
  EXPECT_TRUE(fs::exists(at("TBLO/KAAA.xml")));
  EXPECT_TRUE(fs::exists(at("airports/my_thirdparty/KAAA.xml")));  // no redirect beside it: it stays
  EXPECT_TRUE(fs::exists(at("TBLO/KAAB.xml")));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/KAAB.xml")));  // its redirect serves it
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/KMCI.xml")));
  EXPECT_FALSE(fs::exists(at("TBLO/KMCI.xml")));
  EXPECT_FALSE(fs::exists(at("TBLO/KAAC.xml")));
  EXPECT_FALSE(fs::exists(at("TBLO/KAAD.xml")));
  EXPECT_FALSE(fs::exists(at("TBLO/KUSR.xml")));
  EXPECT_TRUE(fs::exists(at("TBLO2024/KOLD.xml")));
  EXPECT_EQ(g_offlineLearningCopies.load(), 2);
  EXPECT_TRUE(logHas("KAAA copied to " + at("TBLO/KAAA.xml").string()));

  // A scan that copies nothing leaves no TBLO behind.
  stock.clear();
  lf_copyForOfflineLearning();
  EXPECT_FALSE(fs::exists(at("TBLO")));
  EXPECT_TRUE(logHas("All your third party airports are done, no off line learning needed."));
}

// A file where the thirdparty folder should be is reported; the scan goes on.
TEST_F(ArchiveLinksTest, FileSystemTroubleInTheCopiesIsReported) {
  writeFile("airports/my_thirdparty", "a file where the folder goes");
  EXPECT_NO_THROW(lf_copyForOfflineLearning());
  EXPECT_NE(logText().find("===> offline-learning copies in"), std::string::npos) << logText();
}

// Many unknown airports: their stock files are fetched a few at a time, never more, while every
// copy lands in its own place and the log lists them in the folder's order.
TEST_F(ArchiveLinksTest, StockFilesAreFetchedAFewAtATimeAndEachCopyLandsInItsPlace) {
  const std::string good = lf_param("Qf_real", "1") + lf_param("WEEK", "9");
  std::vector<std::string> codes;
  for (char c = 'A'; c <= 'L'; ++c) codes.push_back(std::string("KAA") + c);
  for (const std::string& icao : codes) {
    generated(icao, lf_param("publisher", "unknown") + lf_param("manufacturer", "Maker of " + icao));
    stock[icao] = lf_apf(good);
  }
  // Each fetch waits until as many run as may (or a while), so that the most at once shows.
  std::mutex flightMutex;
  std::condition_variable flightChanged;
  int inFlight = 0;
  int mostInFlight = 0;
  gf_setStockDownload([&](const std::string& url, const fs::path& local) {
    std::unique_lock lock(flightMutex);
    mostInFlight = std::max(mostInFlight, ++inFlight);
    flightChanged.notify_all();
    flightChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mostInFlight >= kOfflineLearningDownloads; });
    std::ofstream(local) << stock.at(url.substr(url.size() - 8, 4));
    --inFlight;
    return true;
  });

  gf_startOfflineLearningCopies();
  gf_waitForOfflineLearningCopies();
  EXPECT_EQ(mostInFlight, kOfflineLearningDownloads);
  EXPECT_EQ(g_offlineLearningCopies.load(), static_cast<int>(codes.size()));
  std::optional<std::size_t> previous;
  const std::string log = logText();
  for (const std::string& icao : codes) {
    const fs::path copy = at("TBLO/" + icao + ".xml");
    ASSERT_TRUE(fs::exists(copy)) << icao;
    std::ifstream in(copy);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Maker of " + icao), std::string::npos) << icao;
    const std::size_t line = log.find(icao + " copied to " + copy.string());
    ASSERT_NE(line, std::string::npos) << icao;
    if (previous) {
      EXPECT_GT(line, *previous) << icao << " in the folder's order";
    }
    previous = line;
  }
  const auto shown = messages();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Offline learning: 12 of 12 airports checked"), shown.end());
}

// The real downloads against a server on this machine that answers several clients at once, as
// the download server does, and stalls, refuses or answers: the scan's thread is back at once,
// the stalled transfer ends by the stall limit, and each airport is reported as before.
class OfflineLearningServerTest : public ArchiveLinksTest {
 protected:
  void SetUp() override {
    ArchiveLinksTest::SetUp();
    m_oldBase = g_downloadBase;
    ASSERT_TRUE(gf_setDownloadBase(m_server.base()));
    gf_setStockDownload(nullptr);
    ArchiveLimits limits;
    limits.stallSeconds = 1;  // a stalled server is given up within a second or two
    gf_setArchiveLimits(limits);
  }
  void TearDown() override {
    gf_waitForOfflineLearningCopies();
    gf_setArchiveLimits(ArchiveLimits{});
    g_downloadBase = m_oldBase;
    g_stopping.store(false);
    ArchiveLinksTest::TearDown();
  }
  httppeer::HttpPeer m_server{0};
  std::string m_oldBase;
};

TEST_F(OfflineLearningServerTest, ASlowOrFailingServerNeverHoldsUpTheScan) {
  const std::string known = lf_param("publisher", "unknown") + lf_param("manufacturer", "Good Maker");
  for (const char* icao : {"KAAA", "KAAB", "KAAC"}) generated(icao, known);
  m_server.stall("MSFS/archive/stock/KAAA.xml");
  m_server.serve("MSFS/archive/stock/KAAB.xml", 500, "broken");
  m_server.serveFile("MSFS/archive/stock/KAAC.xml", lf_apf(lf_param("Qf_real", "1") + lf_param("WEEK", "9")));

  const auto started = std::chrono::steady_clock::now();
  gf_startOfflineLearningCopies();
  const auto back = std::chrono::steady_clock::now() - started;
  // Back before the stalled transfer could have been given up: nothing is known of it yet.
  EXPECT_LT(back, std::chrono::seconds(1));
  EXPECT_FALSE(logHas("===> KAAA Not suitable for offline learning"));
  gf_waitForOfflineLearningCopies();
  EXPECT_TRUE(logHas("===> KAAA Not suitable for offline learning")) << logText();
  EXPECT_TRUE(logHas("===> KAAB Not suitable for offline learning"));
  EXPECT_TRUE(logHas("KAAC copied to " + at("TBLO/KAAC.xml").string())) << logText();
  EXPECT_EQ(g_offlineLearningCopies.load(), 1);
  for (const auto& e : fs::directory_iterator(at("output"))) ADD_FAILURE() << "left behind: " << e.path();
}

// A stop ends the step within about a second: the airports not yet checked are no findings.
TEST_F(OfflineLearningServerTest, AStopEndsTheCopiesWithoutFindings) {
  const std::string known = lf_param("publisher", "unknown") + lf_param("manufacturer", "Good Maker");
  for (const char* icao : {"KAAA", "KAAB", "KAAC", "KAAD", "KAAE", "KAAF"}) {
    generated(icao, known);
    m_server.stall(std::string("MSFS/archive/stock/") + icao + ".xml");
  }
  ArchiveLimits limits;
  limits.stallSeconds = 60;  // only the stop ends these transfers
  gf_setArchiveLimits(limits);
  gf_startOfflineLearningCopies();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  g_stopping.store(true);
  const auto stopped = std::chrono::steady_clock::now();
  gf_waitForOfflineLearningCopies();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
  EXPECT_EQ(logText().find("Not suitable"), std::string::npos) << logText();
  EXPECT_EQ(logText().find("no off line learning needed"), std::string::npos) << logText();
}

}  // namespace
}  // namespace kvt
