// The run step's waits and its order, with the simulator link and RealTraffic standing in, on a
// clock 200 times faster than real time: the flight, the user aircraft's position, the client,
// the readers two seconds apart, the first traffic, and a stop during any wait.
#include <fmt/format.h>

#include "app/run_step.h"
#include "core/day_slot.h"
#include "links/rt_state.h"
#include "run_fixture.h"

namespace kvt::test {
namespace {

class RunStepTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    RunServices& s = gf_programServices();
    auto at = [this](const char* what) { return [this, what] { journal.add(what); }; };
    s.startSimThread = at("startSimThread");
    s.flightRunning = [this] { return flightRuns.load(); };
    s.requestUserSecondData = at("requestUserSecondData");
    s.userPositionKnown = [this] { return positionKnown.load(); };
    s.requestUserPosition = [this] {
      journal.add("requestUserPosition");
      if (++positionRequests == placedAfter) position = LatLon{52.3, 4.76};
    };
    s.userPosition = [this] { return position; };
    s.requestUserTitleAndModel = at("requestUserTitleAndModel");
    s.openServer = [this](const std::string& port) { journal.add(fmt::format("openServer:{}", port)); };
    s.waitForRealTraffic = at("waitForRealTraffic");
    s.setTrafficQueueEnabled = [this](bool on) { journal.add(on ? "queueOn" : "queueOff"); };
    s.startQnhReader = [this] {
      journal.add("startQnhReader");
      qnhStarted = clock->now();
    };
    s.startTrafficReader = [this] {
      journal.add("startTrafficReader");
      trafficStarted = clock->now();
    };
    s.sendUserPosition = at("sendUserPosition");
    s.lastTrafficSecond = [this] { return trafficSecond.load(); };
    // The main loop's first call: the run has arrived; end it after one pass.
    s.updateReaderStatus = [this] {
      journal.add("mainLoop");
      g_stopping = true;
    };
    g_rtOnThisPc = true;
  }
  void TearDown() override {
    g_rtOnThisPc = false;
    RunFixture::TearDown();
  }

  std::atomic<bool> flightRuns{true};
  std::atomic<bool> positionKnown{true};
  std::atomic<std::int64_t> trafficSecond{1766350000};
  int positionRequests = 0;
  int placedAfter = 0;  // the simulator places the user aircraft after this many requests
  LatLon position{52.3, 4.76};
  RunClock::TimePoint qnhStarted{}, trafficStarted{};
};

TEST_F(RunStepTest, StepsInOrderUpToTheMainLoop) {
  g_portNumber.assign("10750");
  lf_run(gf_programServices());
  const std::vector<std::string> expected = {
      "startSimThread", "requestUserSecondData", "requestUserTitleAndModel", "openServer:10750", "waitForRealTraffic",
      "queueOff",       "startQnhReader",        "startTrafficReader",       "sendUserPosition", "mainLoop",
      "queueOn"};
  EXPECT_EQ(journal.entries(), expected);
  EXPECT_GE(trafficStarted - qnhStarted, kReaderStartGap) << "the traffic reader starts two seconds later";
  EXPECT_EQ(logText().find("No traffic in this region?"), std::string::npos);
}

TEST_F(RunStepTest, WithoutRealTrafficHereNoServerIsOpened) {
  g_rtOnThisPc = false;
  lf_run(gf_programServices());
  EXPECT_EQ(journal.count("openServer:10747"), 0);
  EXPECT_EQ(journal.indexOf("waitForRealTraffic") >= 0, true) << "the client is still waited for";
  EXPECT_GE(journal.indexOf("mainLoop"), 0);
}

TEST_F(RunStepTest, AerowinxModeNeitherOpensNorWaits) {
  g_aerowinx.assign(true);
  g_rtProfessional = true;
  lf_run(gf_programServices());
  EXPECT_EQ(journal.count("waitForRealTraffic"), 0);
  EXPECT_FALSE(g_rtProfessional.load());
  EXPECT_GE(journal.indexOf("mainLoop"), 0);
  g_aerowinx.assign(false);
}

TEST_F(RunStepTest, UserAircraftAtZeroIsWaitedFor) {
  position = LatLon{0.0, 0.0};
  placedAfter = 3;
  lf_run(gf_programServices());
  EXPECT_EQ(journal.count("requestUserPosition"), 3);
  EXPECT_LT(journal.indexOf("requestUserPosition"), journal.indexOf("requestUserTitleAndModel"));
  EXPECT_GE(journal.indexOf("mainLoop"), 0);
}

TEST_F(RunStepTest, NoTrafficWithinFifteenSecondsIsLoggedAndTheRunGoesOn) {
  trafficSecond = 0;
  const auto begin = clock->now();
  lf_run(gf_programServices());
  EXPECT_GE(clock->now() - begin, std::chrono::seconds(15));
  EXPECT_EQ(occurrences(logText(), "No traffic in this region?"), 1);
  EXPECT_GE(journal.indexOf("mainLoop"), 0);
}

TEST_F(RunStepTest, StopDuringAnyWaitEndsTheRun) {
  // Each wait that never ends by itself; a stop after a moment ends the run step there.
  struct Case {
    const char* name;
    bool flight, known;
    std::int64_t traffic;
    const char* last;
  };
  const std::vector<Case> cases = {
      {"flight never runs", false, true, 1, "startSimThread"},
      {"position never known", true, false, 1, "requestUserPosition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    g_stopping = false;
    flightRuns = c.flight;
    positionKnown = c.known;
    trafficSecond = c.traffic;
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      g_userClosed = true;
    });
    lf_run(gf_programServices());
    stopper.join();
    g_userClosed = false;
    const auto entries = journal.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), c.last);
    EXPECT_EQ(journal.count("mainLoop"), 0);
  }
}

TEST_F(RunStepTest, StopDuringTheTrafficWaitCutsItShort) {
  trafficSecond = 0;
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // 6 s on the run's clock
    g_userClosed = true;
  });
  const auto begin = clock->now();
  lf_run(gf_programServices());
  stopper.join();
  g_userClosed = false;
  EXPECT_LT(clock->now() - begin, std::chrono::seconds(15));
  // The run ends there: neither the park airport nor the main loop is begun.
  EXPECT_EQ(journal.count("mainLoop"), 0);
}

TEST_F(RunStepTest, StopDuringAnyPauseEndsTheRunAtIt) {
  // A stop requested while the run step is at a step, as another thread would; the run must not go
  // on past the pause that follows (the next entry must not be there).
  struct Case {
    const char* at;
    const char* notReached;
  };
  const std::vector<Case> cases = {
      {"startQnhReader", "startTrafficReader"},  // the 2-s gap between the readers
      {"startSimThread", "requestUserSecondData"},
      {"waitForRealTraffic", "startQnhReader"},
      {"sendUserPosition", "mainLoop"},  // the wait for the first traffic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    journal.clear();
    g_stopping = false;
    g_userClosed = false;
    trafficSecond = 0;
    RunServices& s = gf_programServices();
    const auto stopAt = [this, &c](const char* what) -> std::function<void()> {
      return [this, what, &c] {
        journal.add(what);
        if (std::string(what) == c.at) g_userClosed = true;
      };
    };
    s.startSimThread = stopAt("startSimThread");
    s.requestUserSecondData = stopAt("requestUserSecondData");
    s.waitForRealTraffic = stopAt("waitForRealTraffic");
    s.startQnhReader = stopAt("startQnhReader");
    s.startTrafficReader = stopAt("startTrafficReader");
    s.sendUserPosition = stopAt("sendUserPosition");
    lf_run(gf_programServices());
    EXPECT_GE(journal.indexOf(c.at), 0);
    EXPECT_EQ(journal.count(c.notReached), 0);
    EXPECT_EQ(journal.count("mainLoop"), 0);
  }
  g_userClosed = false;
}

}  // namespace
}  // namespace kvt::test
