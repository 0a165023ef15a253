// Archive link paths, the suitability of an archived stock file, the publisher data of a
// generated file, and the copies for offline learning.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "airports/archive_links.h"
#include "airports/scan_files.h"
#include "core/settings_keys.h"
#include "tests/support/program_folder_test.h"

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
    gf_setStockDownload([this](const std::string& url, const fs::path& local) {
      urls.push_back(url);
      const std::string icao = url.substr(url.size() - 8, 4);
      const auto it = stock.find(icao);
      if (it == stock.end()) return false;
      std::ofstream(local) << it->second;
      return true;
    });
  }
  void TearDown() override {
    gf_setStockDownload(nullptr);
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

}  // namespace
}  // namespace kvt
