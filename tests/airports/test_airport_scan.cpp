// The airport scan on generated package trees: what is walked and read, how each airport is
// linked or generated, what the report says, failing files, stops, and the files the scan owns.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "airports/airport_scan.h"
#include "airports/archive_links.h"
#include "airports/generated_file.h"
#include "airports/offline_learning.h"
#include "airports/airport_file.h"
#include "airports/airport_sources.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "airports/scan_files.h"
#include "core/geo.h"
#include "core/run_state.h"
#include "core/workers.h"
#include "refdata/airport_list.h"
#include "refdata/dbase.h"
#include "tests/support/program_folder_test.h"
#include "tools/bglgen/bgl_builder.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using bglgen::BglAirportBuilder;
using bglgen::BglBuilder;
using bglgen::BglParking;

std::vector<BglParking> lf_stands(int count, double lat, double lon) {
  std::vector<BglParking> stands;
  for (int i = 1; i <= count; ++i) {
    BglParking p;
    p.nameCode = 12;
    p.number = static_cast<std::uint32_t>(i);
    p.lat = lat + 0.0002 * i;
    p.lon = lon;
    stands.push_back(p);
  }
  return stands;
}

std::vector<std::uint8_t> lf_airportFile(const std::string& icao, int stands, double lat = 52.3, double lon = 4.7) {
  return BglBuilder().airportSection({BglAirportBuilder(icao, 0).taxiList(lf_stands(stands, lat, lon))}).build();
}

class AirportScanTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    gf_initWorkerSlots();
    for (const char* f : {"airports/my_thirdparty", "airports/my_simaddon", "output/info"})
      fs::create_directories(at(f));
    fs::create_directories(at("packages/Official"));
    fs::create_directories(at("packages/Community"));
    g_msfsInstallPath.set(at("packages").string());
    g_publishers = {{"Some Pub", "somepub-"}};
    g_simaddonAirports20 = {"EHAM"};
    g_thirdParties20 = {{"Some Pub", {"EGLL80", "LEMD20"}}};
    g_airportNames = {{"EHAM", "Schiphol"}};
    gf_setStockDownload([](const std::string&, const fs::path&) { return false; });
  }
  void TearDown() override {
    gf_waitForOfflineLearningCopies();  // the copy step of the last scan ends before its folder goes
    g_publishers.clear();
    g_simaddonAirports20.clear();
    g_thirdParties20.clear();
    g_airportNames.clear();
    gf_setStockDownload(nullptr);
    g_stopping.store(false);
    ProgramFolderTest::TearDown();
  }
  void bgl(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    bglgen::gf_writeBytes(at("packages/Community/" + relative), bytes);
  }
  std::vector<std::string> report() const {
    std::vector<std::string> lines;
    std::ifstream in(at("output/info/AirportsScanLog.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool reportHas(const std::string& line) const {
    const auto lines = report();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(at(relative));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string bglPathIn(const std::string& relative) const {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(at(relative).c_str())) << relative;
    return lf_stringParameter(doc, "BGLpath").value_or("(none)");
  }
  int standsIn(const std::string& relative) const {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(at(relative).c_str())) << relative;
    std::vector<ParkPosition> stands;
    lf_readParkPositions(doc, stands);
    return static_cast<int>(stands.size());
  }
};

// Each airport is linked to the archive, generated, or both, as its publisher and the data
// base's lists say.
TEST_F(AirportScanTest, LinksAndGeneratedFilesFollowThePublisherAndTheArchive) {
  bgl("microsoft-airport-eham/scenery/eham.bgl", lf_airportFile("EHAM", 30));
  bgl("somepub-airport-egll/scenery/egll.bgl", lf_airportFile("EGLL", 100, 51.47, -0.46));
  bgl("somepub-airport-lemd/scenery/lemd.bgl", lf_airportFile("LEMD", 12, 40.47, -3.56));
  bgl("somepub-airport-lfpg/scenery/lfpg.bgl", lf_airportFile("LFPG", 5, 49.0, 2.55));
  bgl("another-lszh/scenery/lszh.BGL", lf_airportFile("LSZH", 12, 47.46, 8.55));

  EXPECT_TRUE(gf_scanAddonAirports({}));
  EXPECT_EQ(g_runningWorkers.load(), 0);

  // The simulator's own add-on airport: a redirect only, whatever it has.
  EXPECT_EQ(read("airports/my_simaddon/EHAM.txt"), "archive/simaddon/EHAM.xml\n");
  EXPECT_FALSE(fs::exists(at("airports/my_simaddon/EHAM.xml")));
  EXPECT_TRUE(reportHas("simaddon airport EHAM linked to archive/simaddon/EHAM.xml"));
  EXPECT_TRUE(reportHas("===> EHAM has 30 parkpos while archived one has 0"));
  // Listed with 80 stands, found 100: the redirect and a generated file beside it.
  EXPECT_EQ(read("airports/my_thirdparty/EGLL.txt"), "archive/thirdparty/Some%20Pub/EGLL.xml\n");
  EXPECT_EQ(standsIn("airports/my_thirdparty/EGLL.xml"), 100);
  EXPECT_TRUE(reportHas("===> EGLL has 100 parkpos while archived one has 80"));
  EXPECT_TRUE(reportHas("Generated EGLL.xml: 100 positions"));
  // Listed with 20, found 12: only the redirect.
  EXPECT_TRUE(fs::exists(at("airports/my_thirdparty/LEMD.txt")));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/LEMD.xml")));
  // The publisher has no entry for it: not linked, generated.
  EXPECT_TRUE(reportHas("thirdparty Some PubLFPG does not exist"));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/LFPG.txt")));
  EXPECT_EQ(standsIn("airports/my_thirdparty/LFPG.xml"), 5);
  // No publisher at all: generated.
  EXPECT_EQ(standsIn("airports/my_thirdparty/LSZH.xml"), 12);
  EXPECT_TRUE(reportHas("===> LSZH has 12 parkpos while archived one has 0"));
  EXPECT_TRUE(reportHas("Generated LSZH.xml: 12 positions"));
  // The file users send in names the scenery file below the packages folder, not where it lies.
  EXPECT_EQ(bglPathIn("airports/my_thirdparty/LSZH.xml"), "Community/another-lszh/scenery/lszh.BGL");
  EXPECT_TRUE(logHas("Airports scan successful"));
  EXPECT_TRUE(logHas(at("output/info/AirportsScanLog.txt").string() + " written"));
}

// The scan is back while the stock files of its generated airports are still being fetched; the
// copies land once they come.
TEST_F(AirportScanTest, TheScanIsBackBeforeTheOfflineLearningDownloads) {
  bgl("somepub-airport-egll/scenery/egll.bgl", lf_airportFile("EGLL", 100, 51.47, -0.46));
  bgl("somepub-airport-lfpg/scenery/lfpg.bgl", lf_airportFile("LFPG", 5, 49.0, 2.55));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> asked{0};
  std::atomic<bool> waitedInVain{false};  // a scan that waited for its downloads would leave them so
  gf_setStockDownload([&](const std::string&, const fs::path& local) {
    ++asked;
    if (released.wait_for(std::chrono::seconds(10)) != std::future_status::ready) waitedInVain = true;
    std::ofstream(local) << "<meta/><parameters><parameter name=\"Qf_real\" value=\"1\"/>"
                            "<parameter name=\"WEEK\" value=\"9\"/></parameters><parkpositions/>";
    return true;
  });
  EXPECT_TRUE(gf_scanAddonAirports({}));
  EXPECT_FALSE(fs::exists(at("TBLO/LFPG.xml")));
  release.set_value();
  gf_waitForOfflineLearningCopies();
  EXPECT_EQ(asked.load(), 2);
  EXPECT_FALSE(waitedInVain.load());
  EXPECT_TRUE(logHas("LFPG copied to " + at("TBLO/LFPG.xml").string())) << logText();
  EXPECT_TRUE(fs::exists(at("TBLO/EGLL.xml")));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/EGLL.xml")));  // its redirect serves it
  EXPECT_TRUE(fs::exists(at("airports/my_thirdparty/LFPG.xml")));
  EXPECT_EQ(g_offlineLearningCopies.load(), 2);
}

TEST_F(AirportScanTest, WhatTheWalkPassesOver) {
  bgl("fsltl-traffic-base/scenery/a.bgl", lf_airportFile("KAAA", 3));
  bgl("my-aircraft-pack/scenery/a.bgl", lf_airportFile("KAAB", 3));
  bgl("Aircraft/scenery/a.bgl", lf_airportFile("KAAC", 3));  // the skip words keep their case
  bgl("pack/scenery/scenery.Bgl", lf_airportFile("KAAD", 3));
  bgl("pack/statics/a.bgl", lf_airportFile("KAAE", 3));
  bgl("pack/_heliports/a.bgl", lf_airportFile("KAAF", 3));
  bgl("pack/scenery/noairport.bgl", BglBuilder().otherSection(4, std::vector<std::uint8_t>(64, 1)).build());
  // Paths of 250 bytes or more are passed over, 249 are walked.
  const std::string prefix = at("packages/Community/").string();
  const std::string longName = std::string(249 - prefix.size() - std::string("/a.bgl").size(), 'x');
  bgl(longName + "/a.bgl", lf_airportFile("KAAG", 3));
  bgl(longName + "y/a.bgl", lf_airportFile("KAAH", 3));

  EXPECT_TRUE(gf_scanAddonAirports({}));
  std::vector<std::string> generated;
  for (const auto& e : fs::directory_iterator(at("airports/my_thirdparty")))
    if (e.path().extension() == ".xml") generated.push_back(e.path().stem().string());
  std::sort(generated.begin(), generated.end());
  EXPECT_EQ(generated, (std::vector<std::string>{"KAAC", "KAAG"}));
}

// A package folder below a folder whose name holds a skip word is still scanned: the words
// count only below the scanned folder.
TEST_F(AirportScanTest, SkipWordsAboveTheScannedFolderDoNotCount) {
  fs::create_directories(at("discovery/Community"));
  bglgen::gf_writeBytes(at("discovery/Community/pack/a.bgl"), lf_airportFile("KAAA", 3));
  EXPECT_TRUE(gf_scanAddonAirports({at("discovery/Community").string()}));
  EXPECT_TRUE(fs::exists(at("airports/my_thirdparty/KAAA.xml")));
  EXPECT_EQ(bglPathIn("airports/my_thirdparty/KAAA.xml"), "a.bgl") << "outside the packages folder: the name alone";
}

// The same for the words of files that are walked but never read: a packages folder below a
// folder named "my_statics" is read.
TEST_F(AirportScanTest, UnreadWordsAboveTheScannedFolderDoNotCount) {
  fs::create_directories(at("my_statics/Community"));
  bglgen::gf_writeBytes(at("my_statics/Community/pack/a.bgl"), lf_airportFile("KAAA", 3));
  bglgen::gf_writeBytes(at("my_statics/Community/pack/statics/b.bgl"), lf_airportFile("KAAB", 3));
  EXPECT_TRUE(gf_scanAddonAirports({at("my_statics/Community").string()}));
  EXPECT_TRUE(fs::exists(at("airports/my_thirdparty/KAAA.xml")));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/KAAB.xml")));
}

TEST_F(AirportScanTest, AFailingFileKeepsWhatItReadAndTheOthersGoOn) {
  // The second airport's taxi list claims more entries than the file holds.
  auto broken = BglBuilder()
                    .airportSection({BglAirportBuilder("KAAA", 0).taxiList(lf_stands(3, 40, -70)),
                                     BglAirportBuilder("KAAB", 0).taxiList(lf_stands(2, 41, -70))})
                    .build();
  broken.resize(broken.size() - 60);
  bgl("a/broken.bgl", broken);
  for (int i = 0; i < 12; ++i) bgl(fmt::format("b{}/good.bgl", i), lf_airportFile(fmt::format("KB{:02}", i), 2));

  EXPECT_TRUE(gf_scanAddonAirports({}));
  EXPECT_EQ(g_runningWorkers.load(), 0);
  EXPECT_TRUE(fs::exists(at("airports/my_thirdparty/KAAA.xml")));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/KAAB.xml")));
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(fs::exists(at(fmt::format("airports/my_thirdparty/KB{:02}.xml", i))));
  const auto lines = report();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("===>  airports search", 0) == 0; }),
            1);
  // The log line and the report line each name the file and the cause.
  const std::string file = at("packages/Community/a/broken.bgl").string();
  const std::string cause = "beyond the end of the file";
  const auto logged = logLines();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& l) {
    return l.starts_with("===> Exception in lf_toParkingPositions: " + file + ", cause: ") &&
           l.find(cause) != std::string::npos;
  })) << logText();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(file + ": ") != std::string::npos && l.find(cause) != std::string::npos;
  }));
}

TEST_F(AirportScanTest, AStopEndsTheWalkAndTheReportIsStillWritten) {
  for (int i = 0; i < 5; ++i) bgl(fmt::format("p{}/a.bgl", i), lf_airportFile(fmt::format("KA{:02}", i), 2));
  g_stopping.store(true);
  EXPECT_FALSE(gf_scanAddonAirports({}));
  EXPECT_EQ(g_runningWorkers.load(), 0);
  EXPECT_TRUE(fs::exists(at("output/info/AirportsScanLog.txt")));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/KA00.xml")));
}

// The user's own files in the add-on folders survive scans; the scan replaces only its own.
TEST_F(AirportScanTest, TheScanOwnsOnlyWhatItWrote) {
  writeFile("airports/my_thirdparty/KJFK.xml", "<mine/>");
  writeFile("airports/my_thirdparty/KLAX.txt", "archive/thirdparty/Mine/KLAX.xml\n");
  bgl("pack/kjfk.bgl", lf_airportFile("KJFK", 4, 40.6, -73.8));
  bgl("pack/kbos.bgl", lf_airportFile("KBOS", 4, 42.3, -71.0));

  EXPECT_TRUE(gf_scanAddonAirports({}));
  EXPECT_EQ(read("airports/my_thirdparty/KJFK.xml"), "<mine/>");
  EXPECT_TRUE(reportHas("===> " + at("airports/my_thirdparty/KJFK.xml").string() + " kept: not written by the scan"));
  EXPECT_TRUE(gf_isScanWrittenFile(at("airports/my_thirdparty/KBOS.xml")));

  // The next start clears the scan's files before it scans again; a second scan finding
  // nothing says so.
  fs::remove_all(at("packages/Community/pack"));
  gf_removeScanWrittenFiles(at("airports/my_thirdparty"));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/KBOS.xml")));
  EXPECT_EQ(read("airports/my_thirdparty/KJFK.xml"), "<mine/>");
  EXPECT_TRUE(fs::exists(at("airports/my_thirdparty/KLAX.txt")));
  EXPECT_FALSE(gf_scanAddonAirports({}));
}

// The scan's own files are replaced atomically: a write that breaks off leaves no file and no
// temporary and is reported; temporaries of an ended scan are cleared, other files stay.
TEST_F(AirportScanTest, TheScansOwnWritesAreAtomicAndItsLeftoversCleared) {
  const std::string dead = "KBOS.xml.kvt-tmp.2147483646.3";  // of a process that has ended
  const std::string running = fmt::format("KSEA.xml.kvt-tmp.{}.999", ::getpid());
  writeFile("airports/my_thirdparty/" + dead, "<half");
  writeFile("airports/my_thirdparty/" + running, "<being written");
  writeFile("airports/my_thirdparty/notes.kvt-tmp.txt", "mine");
  bgl("pack/kbos.bgl", lf_airportFile("KBOS", 4, 42.3, -71.0));

  gf_setApfWriteFault([] { return true; });
  EXPECT_FALSE(gf_scanAddonAirports({}));
  gf_setApfWriteFault(nullptr);
  EXPECT_TRUE(reportHas("===> Generating " + at("airports/my_thirdparty/KBOS.xml").string() + " did not succeed"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(at("airports/my_thirdparty"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{running, "notes.kvt-tmp.txt"}));

  EXPECT_TRUE(gf_scanAddonAirports({}));
  EXPECT_EQ(standsIn("airports/my_thirdparty/KBOS.xml"), 4);
  EXPECT_EQ(read("airports/my_thirdparty/notes.kvt-tmp.txt"), "mine");
}

// Only what the scan wrote is listed as its own: a write that failed leaves the name free, so
// that a file the user puts there later survives the next start's clearing.
TEST_F(AirportScanTest, AFailedWriteLeavesItsNameToTheUser) {
  const fs::path kbos = at("airports/my_thirdparty/KBOS.xml");
  bgl("pack/kbos.bgl", lf_airportFile("KBOS", 4, 42.3, -71.0));
  gf_setApfWriteFault([] { return true; });
  EXPECT_FALSE(gf_scanAddonAirports({}));
  gf_setApfWriteFault(nullptr);
  EXPECT_FALSE(gf_isScanWrittenFile(kbos));
  writeFile("airports/my_thirdparty/KBOS.xml", "<mine/>");
  gf_removeScanWrittenFiles(at("airports/my_thirdparty"));
  EXPECT_EQ(read("airports/my_thirdparty/KBOS.xml"), "<mine/>");

  // A file of ours stays listed (and is cleared) when a later write of it fails.
  fs::remove(kbos);
  EXPECT_TRUE(gf_scanAddonAirports({}));
  EXPECT_EQ(gf_writeScanFile(kbos, [] { return false; }), ScanWrite::Failed);
  EXPECT_TRUE(gf_isScanWrittenFile(kbos));
  gf_removeScanWrittenFiles(at("airports/my_thirdparty"));
  EXPECT_FALSE(fs::exists(kbos));
}

// A scan killed while it writes a file leaves no listed name without its file: the list on disk
// names the file only once it is in place, so a file of that name the user puts there after the
// kill survives the next start's clearing.
TEST_F(AirportScanTest, AScanKilledDuringAWriteLeavesTheNameToTheUser) {
  const fs::path kbos = at("airports/my_thirdparty/KBOS.xml");
  std::string listedDuringWrite = "not called";
  EXPECT_EQ(gf_writeScanFile(kbos,
                             [&] {
                               // What a kill at this moment would leave on disk.
                               listedDuringWrite = fs::exists(at("airports/my_thirdparty.scanned"))
                                                       ? read("airports/my_thirdparty.scanned")
                                                       : std::string();
                               return gf_replaceScanFile(
                                   kbos, [](std::ostream& out) { return static_cast<bool>(out << "<ours/>"); });
                             }),
            ScanWrite::Written);
  EXPECT_EQ(listedDuringWrite, "");
  EXPECT_EQ(read("airports/my_thirdparty.scanned"), "KBOS.xml\n");

  // A kill at that moment (the list as it was then, no file), and a file the user then puts
  // there: it survives the clearing.
  fs::remove(at("airports/my_thirdparty.scanned"));
  if (!listedDuringWrite.empty()) writeFile("airports/my_thirdparty.scanned", listedDuringWrite);
  fs::remove(kbos);
  writeFile("airports/my_thirdparty/KBOS.xml", "<mine/>");
  gf_removeScanWrittenFiles(at("airports/my_thirdparty"));
  EXPECT_EQ(read("airports/my_thirdparty/KBOS.xml"), "<mine/>");
}

// A listed name whose file cannot be tested stays listed, with a marked line: it is never
// dropped as if it were gone.
TEST_F(AirportScanTest, ClearingKeepsNamesItCannotTest) {
  const std::string untestable(300, 'k');  // longer than a file name may be
  writeFile("airports/my_thirdparty.scanned", untestable + "\nKBOS.xml\n");
  writeFile("airports/my_thirdparty/KBOS.xml", "<ours/>");
  gf_removeScanWrittenFiles(at("airports/my_thirdparty"));
  EXPECT_FALSE(fs::exists(at("airports/my_thirdparty/KBOS.xml")));
  EXPECT_EQ(read("airports/my_thirdparty.scanned"), untestable + "\n");
  const auto lines = logLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find("cannot test " + (at("airports/my_thirdparty") / untestable).string()) != std::string::npos;
  })) << logText();
}

// A list whose last line was cut short (a write of it that never ended) gets the next name on a
// line of its own: the scan's own file is found in it and cleared.
TEST_F(AirportScanTest, ANameAfterALineCutShortStandsOnItsOwnLine) {
  writeFile("airports/my_thirdparty.scanned", "KJPK.xm");
  const fs::path kbos = at("airports/my_thirdparty/KBOS.xml");
  EXPECT_EQ(gf_writeScanFile(kbos,
                             [&] {
                               return gf_replaceScanFile(
                                   kbos, [](std::ostream& out) { return static_cast<bool>(out << "<ours/>"); });
                             }),
            ScanWrite::Written);
  EXPECT_EQ(read("airports/my_thirdparty.scanned"), "KJPK.xm\nKBOS.xml\n");
  gf_removeScanWrittenFiles(at("airports/my_thirdparty"));
  EXPECT_FALSE(fs::exists(kbos));
}

// Workers that write one file take turns; every write is ours and listed.
TEST_F(AirportScanTest, WritesOfOneFileNeverOverlap) {
  constexpr int kThreads = 8;
  constexpr int kWritesPerThread = 20;
  const fs::path files[] = {at("airports/my_thirdparty/KAAA.xml"), at("airports/my_thirdparty/KAAB.xml")};
  std::atomic<int> inFlight[2] = {0, 0};
  std::atomic<int> overlaps{0};
  std::atomic<int> written{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWritesPerThread; ++i) {
        const int f = (t + i) % 2;
        const ScanWrite result = gf_writeScanFile(files[f], [&] {
          if (inFlight[f].fetch_add(1) != 0) overlaps.fetch_add(1);
          const bool ok = static_cast<bool>(std::ofstream(files[f]) << "thread " << t << " write " << i);
          inFlight[f].fetch_sub(1);
          return ok;
        });
        if (result == ScanWrite::Written) written.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(written.load(), kThreads * kWritesPerThread);
  for (const fs::path& file : files) EXPECT_TRUE(gf_isScanWrittenFile(file)) << file;
  std::vector<std::string> listed;
  std::istringstream list(read("airports/my_thirdparty.scanned"));
  for (std::string line; std::getline(list, line);) listed.push_back(line);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"KAAA.xml", "KAAB.xml"}));
}

// What the scan generates is what the park airport loads: the file is found by the airport file
// sources and its stands come back through the loading path, numbered, with their positions,
// radii and helipads as the scenery has them.
TEST_F(AirportScanTest, AGeneratedFileLoadsAsTheParkAirportsStands) {
  std::vector<BglParking> stands = lf_stands(4, 47.46, 8.55);
  stands[1].type = 5;  // cargo
  stands[2].radiusM = 30.0f;
  bgl("another-lszh/scenery/lszh.bgl",
      BglBuilder()
          .airportSection({BglAirportBuilder("LSZH", 30480).taxiList(stands).helipad(47.47, 8.56, 16.0f)})
          .build());
  ASSERT_TRUE(gf_scanAddonAirports({}));

  const std::string path = gf_airportFilePath("LSZH");
  ASSERT_EQ(path, "airports/my_thirdparty/LSZH.xml");
  g_parkAirport.assign("LSZH");
  ParkAirportInfo info;
  std::uint64_t quality = 0;
  EXPECT_EQ(gf_readApf(path, info, quality), "");
  EXPECT_EQ(info.publisher, "unknown");
  EXPECT_EQ(info.altitude, 100);
  EXPECT_EQ(quality, kNoQuality);
  EXPECT_EQ(g_learnedFile.path, fs::path("airports/learned/thirdparty/unknown/LSZH.xml"));
  {
    std::lock_guard lock(g_parkPositionsMutex);
    ASSERT_EQ(g_parkPositions.size(), 5u);
    int helipads = 0;
    for (std::size_t i = 0; i < g_parkPositions.size(); ++i) {
      const ParkPosition& p = g_parkPositions[i];
      EXPECT_EQ(p.id, static_cast<std::int32_t>(i + 1));
      EXPECT_TRUE(p.options.empty());
      if (p.heli) {
        ++helipads;
        EXPECT_NEAR(p.lat, 47.47, 1e-6);
        EXPECT_NEAR(p.radius * 1852.0, 8.0, 0.05);
        continue;
      }
      // The scenery's stand with the same position.
      const auto source = std::find_if(stands.begin(), stands.end(),
                                       [&](const BglParking& s) { return std::abs(s.lat - p.lat) < 1e-6; });
      ASSERT_NE(source, stands.end()) << p.name;
      EXPECT_NEAR(p.lon, 8.55, 1e-6);
      EXPECT_NEAR(p.radius * 1852.0, source->radiusM, 0.05) << p.name;
      EXPECT_EQ(p.cargo, source->type == 5) << p.name;
      EXPECT_NEAR(p.heading, source->headingDeg * kDegToRad, 1e-3) << p.name;
    }
    EXPECT_EQ(helipads, 1);
    g_parkPositions.clear();
  }
  g_parkAirport.assign("");
}

TEST_F(AirportScanTest, SymlinkLoopsAndMissingFoldersAreWalkedOnce) {
  bgl("pack/scenery/a.bgl", lf_airportFile("KAAA", 2));
  fs::create_directory_symlink(at("packages/Community/pack"), at("packages/Community/pack/scenery/loop"));
  EXPECT_TRUE(gf_scanAddonAirports({at("nowhere").string()}));
  EXPECT_TRUE(logHas(at("nowhere").string() + " does not exist, skipped!"));
  EXPECT_TRUE(reportHas("Generated KAAA.xml: 2 positions"));
  const auto lines = report();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Generated KAAA.xml: 2 positions"), 1);
}

TEST_F(AirportScanTest, GeneratedFileReportLinesAndOrder) {
  struct Case {
    int stands;
    int helipads;
    std::string line;
  };
  const Case cases[] = {{1, 0, "Generated EHAM.xml: 1 position"},
                        {12, 2, "Generated EHAM.xml: 12 positions, of which 2 helipads"},
                        {3, 1, "Generated EHAM.xml: 3 positions, of which 1 helipad"}};
  for (const Case& c : cases) {
    AirportScanJob job;
    job.data.icao = "EHAM";
    job.data.publisher = "unknown";
    for (int i = 0; i < c.stands; ++i) {
      ParkPosition p;
      p.name = i < c.helipads ? fmt::format("helipad{}", i + 1) : fmt::format("A{}", i);
      p.lat = 52.3 + 0.001 * i;
      p.lon = 4.7;
      p.radius = 20.0 / 1852.0;
      job.data.stands.push_back(p);
    }
    job.nextHelipad = c.helipads + 1;
    lf_generateAirportFile(job);
    ASSERT_FALSE(job.reportLines.empty());
    EXPECT_EQ(job.reportLines[0], c.line);
  }
  // Stands are written sorted by name in byte order.
  AirportScanJob job;
  job.data.icao = "EGLL";
  job.data.publisher = "simaddon";
  for (const char* name : {"p5", "helipad1", "A2", "A10"}) {
    ParkPosition p;
    p.name = name;
    p.lat = 51.4;
    p.lon = -0.4;
    p.radius = 0.01;
    job.data.stands.push_back(p);
  }
  lf_generateAirportFile(job);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(at("airports/my_simaddon/EGLL.xml").c_str()));
  std::vector<ParkPosition> stands;
  lf_readParkPositions(doc, stands);
  std::vector<std::string> names;
  for (const auto& s : stands) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A10", "A2", "helipad1", "p5"}));
}

}  // namespace
}  // namespace kvt
