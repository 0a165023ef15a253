// The whole road on this machine, with the program's own services: the start-up in a temp
// program folder, the run step against the simulated simulator (real time) and the RealTraffic
// test peer on 127.0.0.1, traffic taken into the queue by the main loop, the links and counters
// the window shows, the stop with the client told "exit", and a restart in the same process.
// The long fixed pauses of the run and the stop pass faster; everything else waits on conditions.

#include <cstdlib>

#include "core/message_line.h"
#include "app/status_window.h"
#include "tests/support/run_clocks.h"
#include "links/rt_readers.h"
#include "links/rt_state.h"
#include "links/sim_connection.h"
#include "links/sim_link_state.h"
#include "links/traffic_queue.h"
#include "liveries/livery_regcodes.h"
#include "platform/simconnect/sim_world.h"
#include "run_fixture.h"
#include "tests/support/rt_support.h"
#include "tools/rtpeer/rt_peer.h"
#include "traffic/ai_engine.h"

namespace kvt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kUserLat = 52.3086;  // the user aircraft stands at Amsterdam
constexpr double kUserLon = 4.7639;
// Bound of every wait on the program: generous, so that a machine busy with other tests does not
// fail the road; a run that works is far quicker.
constexpr auto kGenerous = 30s;
constexpr int kGenerousMs = 30000;

class RoadTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // The simulator, the peer and the readers run in real time; only the long pauses are shortened.
    gf_setRunClock(&pauses);
    const char* old = std::getenv("APPDATA");
    oldAppData = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    // RealTraffic is installed here: the program serves it over TCP.
    fs::create_directories(root / "appdata" / "InsideSystems");
    std::ofstream(root / "appdata" / "InsideSystems" / "RealTraffic.jar") << "x";
    fs::create_directories(root / "program" / "input");
    fs::create_directories(root / "packages" / "Community");
    g_msfsInstallPath.set((root / "packages").string());
    g_scanAirports.assign(false);
    g_scanAirports.save();
    port = test::gf_freeTcpPort();
    ASSERT_NE(port, 0) << "no free TCP port";
    g_portNumber.set(std::to_string(port));

    gf_bindProgramServices();
    RunServices& s = gf_programServices();
    // The reference data would come from the download server: not in this test.
    s.checkForNewVersion = [] {};
    s.updateAddonData = [] {};
    s.simaddonFolderMissing = [] { return false; };
    s.readDbase = [] {};
    s.readFixes = [] {};
    s.readAirports = [] {};
    gf_setAigRegcodesFetch({});
    // The window: its start message starts a start-up thread, its exit message ends the program.
    // The readers on free loopback ports: the fixed ports may be taken on a shared machine.
    s.startQnhReader = [] {
      gf_startRunThread(RunThread::Qnh, [](std::stop_token token) {
        const std::stop_callback ending(token, [] { g_weatherReader.requestStop(); });
        gf_runQnhReader(UdpReaderSetup{0, true, net::kLoopbackHost});
      });
    };
    s.startTrafficReader = [] {
      gf_startRunThread(RunThread::Traffic, [](std::stop_token token) {
        const std::stop_callback ending(token, [] { g_trafficReader.requestStop(); });
        gf_runTrafficReader(UdpReaderSetup{0, true, net::kLoopbackHost});
      });
    };
    s.postToWindow = [this](unsigned m) {
      if (m == kWmStart) startMessage();
      if (m == kWmExit) ++exits;
    };

    SimUserAircraft user;
    user.latitude = kUserLat;
    user.longitude = kUserLon;
    world.setUser(user);
    world.start();
    world.setFlightRunning(true);
    gf_installSimWorld(&world);
    world.startRealTime();
  }

  void TearDown() override {
    EXPECT_TRUE(gf_eventually([] { return gf_runThreadsRunning() == 0; })) << gf_runThreadsRunning() << " threads";
    gf_joinStopThread();
    gf_endRun();
    world.stopRealTime();
    gf_installSimWorld(nullptr);
    EXPECT_TRUE(world.violations().empty()) << world.violations().front();
    gf_resetSimLink();
    if (oldAppData) setenv("APPDATA", oldAppData->c_str(), 1);
    else unsetenv("APPDATA");
    RunFixture::TearDown();
  }

  // What the window does with its start message: a new run whose run thread is the start-up.
  void startMessage() {
    ++startUps;
    gf_beginRun(lf_startUpKSTV);
  }

  // The peer's side of one run: connect, answer the version, see position lines, send traffic.
  void servePeer(rtpeer::TcpPeer& peer) {
    ASSERT_TRUE(peer.connect(static_cast<std::uint16_t>(port), kGenerousMs));
    ASSERT_TRUE(peer.answerVersion(rtpeer::Edition::Standard, rtpeer::VersionAnswer::AtOnce, kGenerousMs));
    rtpeer::UdpSender udp;
    ASSERT_TRUE(
        gf_eventually([] { return g_weatherReader.boundPort() != 0 && g_trafficReader.boundPort() != 0; }, kGenerous));
    bool position = false;
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    while (std::chrono::steady_clock::now() < until && !(position && g_seconds.load() >= 2)) {
      udp.send(rtpeer::gf_weatherDatagram(1020), g_weatherReader.boundPort());
      for (const std::string& line :
           rtpeer::gf_generateTraffic(kUserLat, kUserLon, 5, static_cast<double>(gf_nowSeconds())))
        udp.send(line, g_trafficReader.boundPort());
      if (auto line = peer.readLine(200)) position = position || line->rfind("Qs121=", 0) == 0;
    }
    EXPECT_TRUE(position) << "no position line";
  }

  // Reads until "exit" or the link closes.
  static bool toldExit(rtpeer::TcpPeer& peer) {
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    while (std::chrono::steady_clock::now() < until) {
      const auto line = peer.readLine(200);
      if (line && *line == "exit") return true;
      if (!line && !peer.connected()) return false;
    }
    return false;
  }

  FastPauseClock pauses;
  SimWorld world;
  int port = 0;
  std::optional<std::string> oldAppData;
  std::atomic<int> startUps{0};
  std::atomic<int> exits{0};
};

TEST_F(RoadTest, RunsOnTheSimulatedSimulatorServesTheClientAndStopsCleanly) {
  startMessage();
  rtpeer::TcpPeer peer;
  servePeer(peer);
  // The main loop runs on simulator seconds; the links and the readers show in the window.
  EXPECT_GE(g_seconds.load(), 2);
  EXPECT_TRUE(g_simLinkUp.load());
  EXPECT_TRUE(g_rtLinkUp.load());
  EXPECT_TRUE(gf_eventually([] { return g_trafficReader.reportsQueued.load() > 0; }, kGenerous)) << "no traffic queued";
  EXPECT_TRUE(g_trafficQueueEnabled.load());
  EXPECT_GT(g_aiTickCount.load(), 50);  // the AI tick runs on every pass of the running flight

  // The window's close button.
  gf_stop(ExitReason::UserClosedSim, 0);
  EXPECT_TRUE(toldExit(peer)) << "the client was not told exit";
  ASSERT_TRUE(gf_eventually([this] { return exits.load() == 1; }, kGenerous));
  EXPECT_TRUE(gf_eventually([] { return gf_runThreadsRunning() == 0; }));
  EXPECT_TRUE(world.aiObjects().empty());
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "Exiting: USER CLOSED SIM"), 1);
  EXPECT_EQ(occurrences(log, "Flight not running"), 0);
}

TEST_F(RoadTest, RestartRunsTheWholeRoadAgainInTheSameProcess) {
  startMessage();
  {
    rtpeer::TcpPeer peer;
    servePeer(peer);
    gf_stop(ExitReason::RestartIpp, 1);
    EXPECT_TRUE(toldExit(peer));
  }
  // The new run opens the server again: the client comes back and is served.
  ASSERT_TRUE(gf_eventually([] { return g_seconds.load() == 0 && !g_stopping.load(); }, kGenerous));
  rtpeer::TcpPeer again;
  servePeer(again);
  EXPECT_GE(g_seconds.load(), 2);
  gf_stop(ExitReason::UserClosedSim, 0);
  EXPECT_TRUE(toldExit(again));
  ASSERT_TRUE(gf_eventually([this] { return exits.load() == 1; }, kGenerous));
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "Exiting: RESTART_IPP"), 1);
  EXPECT_EQ(occurrences(log, "Restarting after 1 seconds"), 1);
  EXPECT_EQ(startUps.load(), 2);
}

TEST_F(RoadTest, LostClientLeavesTheLoopRunningAndTheStopRemovesEveryAiAircraft) {
  // The engine makes no AI aircraft yet: the test puts aircraft into the simulator and their records
  // into the engine's list, on the main loop's own thread (its per-second message-clock step).
  std::atomic<int> seedsWanted{0};
  std::atomic<int> seeded{0};
  gf_programServices().messageClockTick = [this, &seedsWanted, &seeded] {
    gf_countMessageSecond();
    for (; seedsWanted.load() > 0; --seedsWanted) {
      LiveAircraft live;
      live.objectId = ObjectId{world.addForeignAircraft("AI" + std::to_string(seeded.load()), kUserLat + 0.01,
                                                        kUserLon + 0.01 * seeded.load(), 3000, false)};
      live.objectState = AiObjectState::InSimulator;
      liveAircraft.push_back(live);
      ++seeded;
    }
  };
  startMessage();
  rtpeer::TcpPeer peer;
  servePeer(peer);
  seedsWanted = 2;
  ASSERT_TRUE(gf_eventually([&] { return seeded.load() == 2; }, kGenerous));
  EXPECT_EQ(world.aiObjects().size(), 2u);

  // The client goes away: the position step notices, takes the AI aircraft out, and the loop goes on
  // ticking while it looks for the client once a second.
  peer.drop();
  ASSERT_TRUE(gf_eventually([] { return !g_rtLinkUp.load(); }, kGenerous)) << "the lost client was not noticed";
  const std::int32_t ticksAtLoss = g_aiTickCount.load();
  EXPECT_TRUE(gf_eventually([&] { return g_aiTickCount.load() > ticksAtLoss + 300; }, kGenerous))
      << "the main loop stands still while the client is away";
  EXPECT_TRUE(gf_eventually([this] { return world.aiObjects().empty(); }, kGenerous))
      << "the lost link left AI aircraft in the simulator";

  // More aircraft while the client is away; then the stop, which must get them all out.
  seedsWanted = 3;
  ASSERT_TRUE(gf_eventually([&] { return seeded.load() == 5; }, kGenerous));
  gf_stop(ExitReason::UserClosedSim, 0);
  ASSERT_TRUE(gf_eventually([this] { return exits.load() == 1; }, kGenerous));
  EXPECT_TRUE(gf_eventually([this] { return world.aiObjects().empty(); }, kGenerous))
      << world.aiObjects().size() << " AI aircraft left in the simulator";
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "the main loop did not stop"), 0) << log;
  EXPECT_EQ(occurrences(log, "RealTraffic gone? Wait for RealTraffic to re-connect ..."), 1);
  liveAircraft.clear();
}

TEST_F(RoadTest, ClientComingBackIsServedWithoutANewVersionRequest) {
  startMessage();
  {
    rtpeer::TcpPeer peer;
    servePeer(peer);
  }
  ASSERT_TRUE(gf_eventually([] { return !g_rtLinkUp.load(); }, kGenerous));
  // The peer started again, as the user would: the program takes it back and sends it positions at
  // once; the edition it learned stays.
  rtpeer::TcpPeer again;
  ASSERT_TRUE(again.connect(static_cast<std::uint16_t>(port), kGenerousMs));
  EXPECT_EQ(again.greet(rtpeer::Edition::Professional, rtpeer::VersionAnswer::AtOnce, kGenerousMs),
            rtpeer::TcpPeer::Greeting::AlreadyKnown);
  EXPECT_TRUE(gf_eventually([] { return g_rtLinkUp.load(); }, kGenerous));
  EXPECT_FALSE(g_rtProfessional.load()) << "the standard edition of the first connect is kept";
  const auto line = again.readLine(kGenerousMs);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->rfind("Qs121=", 0), 0u) << *line;
  gf_stop(ExitReason::UserClosedSim, 0);
  EXPECT_TRUE(toldExit(again));
  ASSERT_TRUE(gf_eventually([this] { return exits.load() == 1; }, kGenerous));
  EXPECT_EQ(occurrences(logText(), "RealTraffic re-connected"), 1);
}

}  // namespace
}  // namespace kvt::test
