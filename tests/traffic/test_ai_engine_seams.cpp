// What the AI engine gives the simulator and RealTraffic links: the walk over the live aircraft
// when the RealTraffic client is lost (installed by the engine's start of a run), and the stand
// under the user aircraft.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "airports/airport_sources.h"
#include "airports/link_hooks.h"
#include "airports/off_loop_work.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "app/run_services.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "refdata/airport_list.h"
#include "tests/airports/fake_archive.h"
#include "links/rt_server.h"
#include "links/rt_state.h"
#include "links/sim_user_aircraft.h"
#include "tests/support/files.h"
#include "tests/support/rt_support.h"
#include "tests/support/temp_dir.h"
#include "tools/rtpeer/rt_peer.h"
#include "traffic/ai_engine.h"
#include "tests/support/typed_ids.h"

namespace kvt {
namespace {

constexpr int kPeerTimeoutMs = 5000;
constexpr int kShortReplyTimeoutMs = 300;
const RtUserPosition kPosition{0, 0, 1.0, 3000, 120, 52.3086, 4.7639};

LiveAircraft lf_live(AiObjectState state, ObjectId objectId, const std::string& callsign) {
  LiveAircraft live;
  live.objectState = state;
  live.objectId = objectId;
  live.identity.callsign = callsign;
  return live;
}

class LostRealTrafficClient : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setProgramFolder(m_folder.path());
    m_port = test::gf_openServerOnThisPc(kShortReplyTimeoutMs);
  }
  void TearDown() override {
    test::gf_closeServerOnThisPc();
    liveAircraft.clear();
    removeQueue.clear();
    gf_setProgramFolder({});
  }
  test::TempDir m_folder;
  std::uint16_t m_port = 0;
};

TEST_F(LostRealTrafficClient, TakesEveryLiveAircraftOutOfTheSimulator) {
  gf_initAiContainers();
  liveAircraft.push_back(lf_live(AiObjectState::InSimulator, ObjectId{31}, "KLM11"));
  liveAircraft.push_back(lf_live(AiObjectState::CreationQueued, kNoObject, "KLM12"));
  liveAircraft.push_back(lf_live(AiObjectState::NotCreated, kNoObject, "KLM13"));
  liveAircraft.push_back(lf_live(AiObjectState::InSimulator, ObjectId{32}, "KLM14"));

  auto wait = std::async(std::launch::async, [] { gf_waitForRealTraffic(); });
  rtpeer::TcpPeer peer;
  ASSERT_TRUE(peer.connect(m_port, kPeerTimeoutMs));
  ASSERT_TRUE(peer.answerVersion(rtpeer::Edition::Standard, rtpeer::VersionAnswer::AtOnce, kPeerTimeoutMs));
  ASSERT_EQ(wait.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_TRUE(g_rtConnected);
  EXPECT_TRUE(removeQueue.empty()) << "nothing is taken out while the client is there";

  peer.drop();
  // The first send after the peer closed may still succeed; a later one notices.
  for (int i = 0; i < 50 && g_rtConnected; ++i) {
    gf_sendUserPosition(kPosition);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(g_rtConnected);

  EXPECT_EQ(test::gf_listOf(removeQueue), test::gf_objectIds({31, 32}));
  auto it = liveAircraft.begin();
  EXPECT_EQ(it->objectState, AiObjectState::RemovalRequested);
  ++it;
  EXPECT_TRUE(it->removeWhenCreated) << "a queued creation not found in the queue is removed once created";
  ++it;
  EXPECT_FALSE(it->removeWhenCreated);
  EXPECT_EQ(it->objectState, AiObjectState::NotCreated);
}

// ---- the stand under the user aircraft ----

class StandAtPosition : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setProgramFolder(m_folder.path());
    gf_clearAi();
    g_userOnGround = true;
  }
  void TearDown() override {
    gf_clearAi();
    g_parkAirport.assign("");
    g_userOnGround = false;
    gf_setProgramFolder({});
  }
  static void addStand(const std::string& name, double lat, double lon) {
    ParkPosition stand;
    stand.name = name;
    stand.lat = lat;
    stand.lon = lon;
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions.push_back(stand);
  }
  test::TempDir m_folder;
};

// 0.0001 degrees of latitude is about 11 m.
constexpr double kLatPerMetre = 0.0001 / 11.12;

TEST_F(StandAtPosition, NearestStandWithin55Metres) {
  addStand("A1", 52.0, 4.0);
  addStand("A2", 52.0 + 40 * kLatPerMetre, 4.0);  // 40 m north of A1
  struct Case {
    const char* name;
    double metresNorthOfA1;
    bool onGround;
    const char* stand;
  };
  const Case cases[] = {
      {"on the stand", 0, true, "A1"},          {"10 m off", -10, true, "A1"},
      {"nearer the second", 25, true, "A2"},    {"54 m beyond the second", 94, true, "A2"},
      {"56 m beyond the second", 96, true, ""}, {"in the air above a stand", 0.5, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_userOnGround = c.onGround;
    EXPECT_EQ(gf_standNameAtPosition(52.0 + c.metresNorthOfA1 * kLatPerMetre, 4.0), c.stand);
  }
}

TEST_F(StandAtPosition, OfTwoStandsAsNearTheFirstListed) {
  addStand("C1", 52.0, 0.0002);
  addStand("C2", 52.0, -0.0002);
  EXPECT_EQ(gf_standNameAtPosition(52.0, 0.0), "C1");
}

TEST_F(StandAtPosition, StandsLoadedLaterAreFoundAtTheSamePosition) {
  EXPECT_EQ(gf_standNameAtPosition(52.0, 4.0), "") << "no park airport, no stands";
  addStand("B7", 52.0, 4.0);
  EXPECT_EQ(gf_standNameAtPosition(52.0, 4.0), "B7");
  gf_clearAi();
  EXPECT_EQ(gf_standNameAtPosition(52.0, 4.0), "");
}

// An airport file with one stand per {name, latitude, longitude}, loaded as the park airport's
// loading does.
void lf_loadAirportFile(const std::vector<std::tuple<std::string, double, double>>& stands) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"Kestrove\"/><info name=\"version\" "
      "value=\"1.0.0\"/><info name=\"date\" value=\"Dec 21, 2025\"/></meta>\n<parameters><parameter "
      "name=\"airport_name\" value=\"Test Field\"/><parameter name=\"altitude\" value=\"10\"/></parameters>\n"
      "<parkpositions>";
  for (const auto& [name, lat, lon] : stands)
    text += fmt::format("<parkpos id=\"{}\" latitude=\"{:.8f}\" longitude=\"{:.8f}\" heading=\"0\" radius=\"20\"/>",
                        name, lat, lon);
  text += "</parkpositions>\n";
  const std::string relative = "airports/LSXX.xml";
  g_parkAirport.assign("LSXX");
  test::gf_writeBytes(gf_programPath(relative), text);
  ParkAirportInfo info;
  std::uint64_t quality = 0;
  ASSERT_EQ(gf_readApf(relative, info, quality), "");
}

TEST_F(StandAtPosition, AReloadedStandListIsNeverAnsweredFromTheOldOne) {
  lf_loadAirportFile({{"A1", 52.0, 4.0}, {"A2", 52.001, 4.0}});
  EXPECT_EQ(gf_standNameAtPosition(52.0, 4.0), "A1");
  // The same number of stands, renamed, and the same position asked again.
  lf_loadAirportFile({{"B1", 52.0, 4.0}, {"B2", 52.001, 4.0}});
  EXPECT_EQ(gf_standNameAtPosition(52.0, 4.0), "B1");
  // Emptied and loaded again in between two questions at the same position.
  lf_loadAirportFile({{"C1", 52.0, 4.0}, {"C2", 52.001, 4.0}});
  EXPECT_EQ(gf_standNameAtPosition(52.001, 4.0), "C2");
  gf_clearAi();
  EXPECT_EQ(gf_standNameAtPosition(52.001, 4.0), "");
  lf_loadAirportFile({{"D1", 52.0, 4.0}, {"D2", 52.001, 4.0}});
  EXPECT_EQ(gf_standNameAtPosition(52.001, 4.0), "D2");
}

TEST_F(StandAtPosition, TheIndexAnswersAsAWalkOverEveryStandWould) {
  // Stands on a coarse grid (so many are equally near a point) plus scattered ones, near the
  // antimeridian and a pole as well; every answer is compared with a plain walk.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> jitter(-0.0008, 0.0008);
  const GeoPoint centres[] = {{52.0, 4.0}, {10.0, 179.9996}, {89.9995, 20.0}, {-33.9, -180.0}};
  for (const GeoPoint& c : centres) {
    SCOPED_TRACE(fmt::format("{} {}", c.lat, c.lon));
    gf_clearAi();
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) addStand(fmt::format("S{}_{}", i, j), c.lat + i * 0.0002, c.lon + j * 0.0003);
    for (int k = 0; k < 100; ++k) addStand(fmt::format("X{}", k), c.lat + jitter(rng), c.lon + jitter(rng));
    for (int q = 0; q < 400; ++q) {
      // Points on the grid's own lines give ties; the others fall anywhere near it.
      const double lat = q % 4 == 0 ? c.lat + (q % 13) * 0.0001 : c.lat + jitter(rng) * 2;
      const double lon = q % 4 == 0 ? c.lon + (q % 7) * 0.00015 : c.lon + jitter(rng) * 2;
      std::string expected;
      double best = 900;
      for (const ParkPosition& p : g_parkPositions) {
        const double d = GeoPoint{lat, lon}.distanceNm(GeoPoint{p.lat, p.lon});
        if (d <= 0.029697624190064796 && d < best) {
          best = d;
          expected = p.name;
        }
      }
      ASSERT_EQ(gf_standNameAtPosition(lat, lon), expected) << lat << " " << lon;
    }
  }
}

TEST_F(StandAtPosition, LookupsOnAnotherThreadSeeOneWholeStandListOrTheOther) {
  // The SimConnect thread asks while the main loop replaces the stands under their lock.
  std::atomic<bool> done{false};
  std::vector<std::string> answers;
  std::thread simConnect([&] {
    while (!done.load() && answers.size() < 200000)
      for (double north : {0.0, 0.00001}) answers.push_back(gf_standNameAtPosition(52.0 + north, 4.0));
  });
  for (int i = 0; i < 200; ++i) {
    std::vector<ParkPosition> stands(3);
    for (std::size_t k = 0; k < stands.size(); ++k) {
      stands[k].name = fmt::format("{}{}", i % 2 ? "odd" : "even", k);
      stands[k].lat = 52.0 + static_cast<double>(k) * 0.01;
      stands[k].lon = 4.0;
    }
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions = std::move(stands);
    ++g_parkPositionsGeneration;
  }
  done.store(true);
  simConnect.join();
  for (const std::string& a : answers) EXPECT_TRUE(a == "odd0" || a == "even0" || a.empty()) << a;
}

// The run's state cleared for a restart while the park airport's file is still being read: the
// load is dropped, and nothing it read reaches the next run.
TEST(RunStateCleared, DropsTheParkAirportLoadUnderWay) {
  test::TempDir folder;
  gf_setProgramFolder(folder.path());
  g_msfs2020.assign(false);
  gf_resetAirportsForTest();
  g_airports = {Airport{"EGLL", "LHR", 52.0, 0.0, 83}};
  {
    std::lock_guard lock(g_parkAirportsMutex);
    g_parkAirports = {ParkAirportEntry{"EGLL", "", 52.0, 0.0, 0}};
  }
  g_userOnGround.store(false);
  g_userAircraft.latitude = 52.0;
  g_userAircraft.longitude = 0.0;
  g_userAircraft.heightAboveGround = 1000;
  gf_bindParkingLinkHooks();  // the park-airport choice sees the user aircraft as in the program
  test::FakeArchive archive;
  archive.serve("MSFS/archive/stock/EGLL.xml",
                "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"Kestrove\"/></meta>\n<parameters>"
                "<parameter name=\"altitude\" value=\"10\"/></parameters>\n<parkpositions><parkpos id=\"S1\" "
                "latitude=\"52\" longitude=\"0\" radius=\"20\"/></parkpositions>\n");
  ArchiveLimits limits;
  limits.waitMs = 60000;  // the reading waits for the held transfer
  gf_setArchiveLimits(limits);
  archive.hold();
  gf_parkAirportTick(false);  // EGLL is chosen
  ASSERT_EQ(g_parkAirport.value(), "EGLL");
  gf_parkAirportTick(false);  // its load starts and waits for the archive
  ASSERT_TRUE(gf_parkAirportWorkPending());
  gf_clearAi();
  EXPECT_FALSE(gf_parkAirportWorkPending());
  archive.release();
  gf_waitOffLoopIdle();
  for (int i = 0; i < 5; ++i) gf_parkAirportWorkTick();
  EXPECT_TRUE(g_parkPositions.empty());
  EXPECT_FALSE(g_parkingActive.load());
  EXPECT_TRUE(g_parkAirport.empty());
  gf_setArchiveLimits(ArchiveLimits{});
  gf_setParkingLinkHooks({});
  gf_resetAirportsForTest();
  gf_setProgramFolder({});
}

}  // namespace
}  // namespace kvt
