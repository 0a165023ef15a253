// What the AI engine gives the simulator and RealTraffic links: the walk over the live aircraft
// when the RealTraffic client is lost (installed by the engine's start of a run), and the stand
// under the user aircraft.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "airports/park_airports.h"
#include "core/paths.h"
#include "links/rt_server.h"
#include "links/rt_state.h"
#include "links/sim_user_aircraft.h"
#include "tests/support/temp_dir.h"
#include "tests/support/rt_support.h"
#include "tools/rtpeer/rt_peer.h"
#include "traffic/ai_engine.h"

namespace kvt {
namespace {

constexpr int kPeerTimeoutMs = 5000;
constexpr int kShortReplyTimeoutMs = 300;
const RtUserPosition kPosition{0, 0, 1.0, 3000, 120, 52.3086, 4.7639};

LiveAircraft lf_live(AiObjectState state, std::uint32_t objectId, const std::string& callsign) {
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
  liveAircraft.push_back(lf_live(AiObjectState::InSimulator, 31, "KLM11"));
  liveAircraft.push_back(lf_live(AiObjectState::CreationQueued, 0, "KLM12"));
  liveAircraft.push_back(lf_live(AiObjectState::NotCreated, 0, "KLM13"));
  liveAircraft.push_back(lf_live(AiObjectState::InSimulator, 32, "KLM14"));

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

  const std::vector<std::uint32_t> removals(removeQueue.begin(), removeQueue.end());
  EXPECT_EQ(removals, (std::vector<std::uint32_t>{31, 32}));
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

}  // namespace
}  // namespace kvt
