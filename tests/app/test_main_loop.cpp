// The main loop on a stepped clock with a stand-in simulator that raises its per-second flag
// once per simulated second: tick rate, timed steps by running second, the not-running state,
// a throwing tick, and the automatic range.
#include <fmt/format.h>

#include <map>
#include <stdexcept>

#include "airports/park_airports.h"
#include "app/main_loop_schedule.h"
#include "app/status_window.h"
#include "app/window_requests.h"
#include "links/rt_readers.h"
#include "links/sim_queues.h"
#include "links/traffic_queue.h"
#include "core/day_slot.h"
#include "platform/system/winsys.h"
#include "run_fixture.h"
#include "tests/support/run_clocks.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "tests/support/typed_ids.h"

namespace kvt::test {
namespace {

using namespace std::chrono_literals;

// The simulator side: its flag of fresh per-second data, raised once per simulated second.
struct FakeSim {
  // The first flag comes one second after construction, not at once, so a loop started on the
  // clock's initial time runs a full second before it sees fresh data.
  explicit FakeSim(SteppedClock& c) : clock(c), nextSecond(c.now() + 1s) {}
  void update() {
    // nextSecond moves on from its own old value and not from now(), so late polling does not
    // drift: a check at 1.004 s still leaves the next flag due at 2.000 s. One call raises at most
    // one second, and a flag not yet taken absorbs the next one.
    if (clock.now() >= nextSecond) {
      newData = true;
      nextSecond += 1s;
    }
  }
  SteppedClock& clock;
  RunClock::TimePoint nextSecond;
  bool newData = false;
  bool running = true;
};

// Runs the real mainLoop on the test's own thread with hooks that record instead of act. Sleeps
// only move the stepped clock, so minutes of program time pass without waiting. Each recorded hook
// goes to the journal, which keeps the order, and to seconds, which keeps the running second of
// the call.
class MainLoopTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    gf_setRunClock(&stepped);
    RunServices& s = gf_programServices();
    s.flightRunning = [this] { return sim.running; };
    // Looks at the flag without clearing it; takeNewSimData below is the one that consumes it.
    // Both call update() first, so either sees a second that has just fallen due.
    s.newSimDataSet = [this] {
      sim.update();
      return sim.newData;
    };
    s.takeNewSimData = [this] {
      sim.update();
      const bool was = sim.newData;
      sim.newData = false;
      return was;
    };
    // Stops the loop by the value g_seconds is about to reach, not by a duration. With stopAfter =
    // 125 the condition first holds when the counter is 124, and the loop still counts that
    // second, so it ends at 125. A second run in the same test therefore needs a higher stopAfter
    // unless the counter was reset.
    s.messageClockTick = [this] {
      // The running second about to be counted; the loop ends after the last one asked for.
      if (g_seconds.load() + 1 >= stopAfter) g_stopping = true;
    };
    // The inner lambda keeps only the pointer to the name, which is enough because the names
    // passed here are string literals that live as long as the program.
    auto at = [this](const char* what) { return [this, what] { record(what); }; };
    s.sendSimTime = at("simTime");
    s.updateReaderStatus = at("readerStatus");
    s.startCollectingCallsigns = at("renewal0");
    s.resetWindowError = at("renewal1");
    s.sendUserPosition = at("userPosition");
    s.setTrafficUserPosition = [this](double, double) { record("rangeCentre"); };
    s.setTrafficQueueEnabled = [this](bool on) { record(on ? "queueOn" : "queueOff"); };
    s.logNoMatchList = at("noMatchList");
    s.logLinkCounters = at("linkCounters");
    g_rtProfessional = true;
    g_simErrorStop = true;  // no simulator here: the engine's own requests stay unsent
  }
  // These flags are program-wide and outlive the fixture, so a value left set would carry over
  // into the next test. g_parkingActive is cleared here for the test that switches it on.
  void TearDown() override {
    g_rtProfessional = false;
    g_simErrorStop = false;
    g_parkingActive = false;
    RunFixture::TearDown();
  }
  void record(const std::string& what) {
    journal.add(what);
    seconds[what].push_back(g_seconds.load());
  }

  // Must be declared before sim: members are built in declaration order, and FakeSim reads this
  // clock in its constructor and keeps a reference to it.
  SteppedClock stepped;
  FakeSim sim{stepped};
  std::int64_t stopAfter = 0;
  std::map<std::string, std::vector<std::int64_t>> seconds;
};

TEST_F(MainLoopTest, HundredTicksPerSecondAndTimedStepsAtTheirSeconds) {
  stopAfter = 125;
  // The tick counter is not set back for the test, so the rate comes from the difference. The
  // elapsed time is stepped time: about 12500 ticks over 125 s give 100 per second.
  const std::int32_t ticksBefore = g_aiTickCount.load();
  const auto begin = stepped.now();
  mainLoop(gf_programServices());
  const double elapsed = std::chrono::duration<double>(stepped.now() - begin).count();
  const double perSecond = (g_aiTickCount.load() - ticksBefore) / elapsed;
  EXPECT_NEAR(perSecond, 100.0, 1.0);
  EXPECT_EQ(g_seconds.load(), 125);
  // Multiples of 15 up to the stop at 125; the next would be 135. The other lists end for the same
  // reason: 177 for the reader status and 180 for the link counters.
  EXPECT_EQ(seconds["simTime"], (std::vector<std::int64_t>{15, 30, 45, 60, 75, 90, 105, 120}));
  EXPECT_EQ(seconds["rangeCentre"], (std::vector<std::int64_t>{15, 30, 45, 60, 75, 90, 105, 120}));
  // Once when the loop starts, then every 59 running seconds.
  EXPECT_EQ(seconds["readerStatus"], (std::vector<std::int64_t>{0, 59, 118}));
  EXPECT_EQ(seconds["linkCounters"], (std::vector<std::int64_t>{60, 120}));
  EXPECT_EQ(g_renewalMinutes.load(), 18);  // set at s = 120
  EXPECT_EQ(win32::gf_activeTimerPeriods(), 0);
}

TEST_F(MainLoopTest, ParkingRenewalRunsInTwoPhasesAfterTwentyMinutes) {
  g_parkingActive = true;
  g_initialLoadOnly.assign(false);
  // One second past the last phase expected: the no-match list at 1200 s (twenty minutes), the
  // first phase 15 s later and the second at 1230. The checks below then see the renewal flag and
  // phase already set back.
  stopAfter = 1231;
  mainLoop(gf_programServices());
  EXPECT_EQ(seconds["noMatchList"], (std::vector<std::int64_t>{1200}));
  EXPECT_EQ(seconds["renewal0"], (std::vector<std::int64_t>{1215}));
  EXPECT_EQ(seconds["renewal1"], (std::vector<std::int64_t>{1230}));
  EXPECT_FALSE(g_parkingRenewal.load());
  EXPECT_EQ(g_parkingRenewalPhase.load(), 0);
}

TEST_F(MainLoopTest, DailyStepLogsTheLiveryMatchingSummary) {
  // Puts the counter at the end of the day and calls the step directly, which spares the loop a
  // whole simulated day. The step also sets the counter back to 0.
  g_seconds.store(kSecondsPerDay);
  lf_tick30s(gf_programServices());
  EXPECT_EQ(g_seconds.load(), 0);
  const std::string log = logText();
  EXPECT_NE(log.find(" live traffic livery matching summary "), std::string::npos);
  EXPECT_NE(log.find("Matches at step: "), std::string::npos);
}

TEST_F(MainLoopTest, FlightNotRunningPausesTheSecondsAndKeepsThePositionLine) {
  sim.running = false;
  int passes = 0;
  // Replaces the fixture's hook to count passes. Passes 1 to 999 report a stopped flight, so a
  // line every 100 passes gives the nine expected below, and pass 1000 resumes the flight.
  gf_programServices().flightRunning = [&] {
    ++passes;
    if (passes == 1000) sim.running = true;  // about ten seconds not running
    return sim.running;
  };
  stopAfter = 3;
  mainLoop(gf_programServices());
  EXPECT_EQ(g_seconds.load(), 3);
  // The not-running state: the queue off once, the line about once a second.
  const auto entries = journal.entries();
  const int off = journal.indexOf("queueOff");
  ASSERT_GE(off, 0);
  EXPECT_EQ(journal.count("queueOff"), 1);
  EXPECT_EQ(journal.count("queueOn"), 2);       // when the loop starts, and when the flight resumes
  EXPECT_EQ(journal.count("userPosition"), 9);  // once per 100 passes of the 999 not running
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "Flight not running"), 1);
  EXPECT_EQ(occurrences(log, "Flight resumed"), 1);
  // Both lines are plain log lines: the UTC time, then the text.
  for (const char* text : {" Flight not running\n", " Flight resumed\n"}) {
    const std::size_t at = log.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    // The search text starts with the space after the time, so the search backwards from there
    // finds the end of the previous line and not this line's own. With no previous line the time
    // starts at 0.
    const std::size_t lineStart = log.rfind('\n', at);
    const std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    const std::string time = log.substr(begin, at - begin);
    EXPECT_EQ(time.size(), gf_utcTimeNow().size()) << "'" << time << "' before" << text;
    EXPECT_EQ(time.find("===>"), std::string::npos) << time;
  }
  EXPECT_FALSE(g_flightPaused.load());
}

TEST_F(MainLoopTest, ThrowingTickEndsTheLoopAndSwitchesTheQueueOff) {
  std::vector<ExitReason> stops;
  gf_setStopHandler([&](ExitReason r, int) { stops.push_back(r); });
  int passes = 0;
  gf_programServices().flightRunning = [&] {
    // Pass 250 is about 2.5 s in, far below stopAfter, so only the exception can end this run.
    if (++passes == 250) throw std::runtime_error("tick failed");
    return true;
  };
  stopAfter = 1000;
  mainLoop(gf_programServices());
  // Being the last entry shows that the queue was switched off after the throw, as part of leaving
  // the loop.
  EXPECT_EQ(journal.entries().back(), "queueOff");
  EXPECT_EQ(ui->journal.count("error:mainLoop: tick failed"), 1);
  EXPECT_EQ(stops, std::vector<ExitReason>{ExitReason::SystemError});
  EXPECT_EQ(win32::gf_activeTimerPeriods(), 0) << "the timer period ends with the loop";
}

TEST_F(MainLoopTest, LoopEndsWithinOnePassOfAStop) {
  int passes = 0;
  gf_programServices().flightRunning = [&] {
    if (++passes == 10) g_userClosed = true;
    return false;  // the simulator sends nothing any more
  };
  mainLoop(gf_programServices());
  // The hook is asked once per pass, so an exact 10 means no further pass began after the one that
  // set g_userClosed.
  EXPECT_EQ(passes, 10);
}

TEST_F(MainLoopTest, WindowRequestsAreServedWhetherTheFlightRunsOrNot) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running);
    // The previous round ended by setting this flag, which would stop the next mainLoop too.
    g_stopping = false;
    sim.running = running;
    g_autoRange.assign(true);
    // Starts away from the expected result, so that the 10 checked below, the range for a user on
    // the ground, can only come from the automatic range having run.
    g_lateralRange.assign(60);
    RunServices& s = gf_programServices();
    s.userOnGround = [] { return true; };
    int passes = 0;
    s.flightRunning = [&] {
      if (++passes == 300) g_stopping = true;  // three seconds
      return sim.running;
    };
    for (auto* request : {&g_autoRangeRequest, &g_destinationRequest, &g_applyMaxLiveRequest, &g_navLightsRequest})
      request->store(true);
    mainLoop(gf_programServices());
    for (auto* request : {&g_autoRangeRequest, &g_destinationRequest, &g_applyMaxLiveRequest, &g_navLightsRequest})
      EXPECT_FALSE(request->load());
    EXPECT_EQ(g_lateralRange.value(), 10) << "the automatic range ran on the main loop";
  }
}

// A parked live aircraft in the simulator that stays put for the whole run.
void lf_addParkedLive(const std::string& callsign, std::uint32_t objectId) {
  PositionReport stay;
  stay.latitude = 47.0;
  stay.longitude = 8.0;
  stay.hold = true;
  // Due a week ahead, so the report does not come due within these runs of at most 63 seconds.
  stay.dueTick = gf_tickAfter(gf_now(), kWeekTicks);
  FlightIdentity identity;
  identity.callsign = callsign;
  identity.airline = "EZY";
  identity.type = "A320";
  AircraftPerfData data;
  data.identity = identity;
  LiveAircraft live(stay, std::move(data), 1000.0);
  live.objectId = ObjectId{objectId};
  // Derives a separate hex id from each object id: 77 gives 0x40004D.
  live.hexId = HexId{0x400000 + objectId};
  // It stands where its report is, not at the user aircraft's position (the collision rules run).
  live.position.latitude = stay.latitude;
  live.position.longitude = stay.longitude;
  live.objectState = AiObjectState::InSimulator;
  live.liveState = LiveState::Parked;
  live.onGround = true;
  liveAircraft.push_back(std::move(live));
  // Follows a direct change to liveAircraft, here and after the tests clear the list.
  gf_liveListChanged();
}

TEST_F(MainLoopTest, ListFileEverySixtyTwoSecondsOnlyForTheSimulatorOf2020) {
  for (const bool msfs2020 : {true, false}) {
    SCOPED_TRACE(msfs2020);
    gf_resetMainLoopState();
    g_stopping = false;
    liveAircraft.clear();
    lf_addParkedLive("EZY12", 77);
    g_callsignObjectIds.assign(true);
    g_msfs2020.assign(msfs2020);
    const auto file = gf_programPath(kCallsign2ObjectIdFile);
    // The two stops at 61 and 63 bracket second 62: the file must be missing after the first run
    // and, for the 2020 simulator, present after the second.
    stopAfter = 61;
    mainLoop(gf_programServices());
    EXPECT_FALSE(std::filesystem::exists(file)) << "not before second 62";
    g_stopping = false;
    stopAfter = 63;
    mainLoop(gf_programServices());
    EXPECT_EQ(std::filesystem::exists(file), msfs2020);
    if (msfs2020) {
      EXPECT_EQ(gf_readFile(file), "Gnd EZY12     EZY A320: 77 Parked at sid==0?\r\n");
    }
    // A file left by the first round would fail the second round's check that none exists yet.
    // Removing a missing file is no error, which covers the round that writes none.
    std::filesystem::remove(file);
  }
  liveAircraft.clear();
  gf_liveListChanged();
}

TEST_F(MainLoopTest, CallsignLookupIsServedByTheRunningSecond) {
  lf_addParkedLive("EZY12", 77);
  g_callsign2ObjectId.assign("EZY12");
  g_findCallsignRequest = true;
  stopAfter = 2;
  mainLoop(gf_programServices());
  EXPECT_FALSE(g_findCallsignRequest.load());
  EXPECT_EQ(g_lookupText.value(), "= 77");
  EXPECT_EQ(g_lookupObjectId.load(), ObjectId{77});

  g_stopping = false;
  g_callsign2ObjectId.assign("EZY13");
  g_findCallsignRequest = true;
  stopAfter = 4;
  mainLoop(gf_programServices());
  EXPECT_EQ(g_lookupText.value(), "");
  // An unknown callsign empties the text and gives a message but leaves the object id of the last
  // hit, so the test has to set it back itself at the end.
  EXPECT_EQ(g_lookupObjectId.load(), ObjectId{77});
  EXPECT_EQ(ui->messageCount("callsign \"EZY13\" is unknown"), 1);
  liveAircraft.clear();
  gf_liveListChanged();
  g_lookupObjectId = kNoObject;
}

struct RangeCase {
  bool onGround;
  double altitude;    // feet, relative to the keys below when marked
  double distanceNm;  // to the first park airport; < 0: no park airport
  int range;
};

TEST_F(MainLoopTest, AutomaticRange) {
  g_autoRange.assign(true);
  // One foot above each setting, read from the settings themselves so that the cases follow a
  // changed default. The third case needs the airport height to lie below the upper one, or it
  // would get 100.
  const double aboveHigh = g_autoRangeAboveHeight.value() + 1.0;
  const double aboveAirports = g_airportHeight.value() + 1.0;
  const double low = 0;
  // The low cases with an airport fit its distance plus 3, rounded: 7.0 gives 10, 20.4 gives 23,
  // and 36.6 gives 39.6 and so 40, where cutting off would give 39. The same 20.4 miles gives 10
  // on the ground, and 100 or 40 above the two heights, so those rules come before the distance.
  // Without a park airport the range is 40.
  const std::vector<RangeCase> cases = {
      {true, low, 20.4, 10},  {false, aboveHigh, 20.4, 100}, {false, aboveAirports, 20.4, 40}, {false, low, 7.0, 10},
      {false, low, 20.4, 23}, {false, low, 36.6, 40},        {false, low, 37.0, 40},           {false, low, -1, 40},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(fmt::format("ground={} alt={} d={}", c.onGround, c.altitude, c.distanceNm));
    RunServices& s = gf_programServices();
    s.userOnGround = [&] { return c.onGround; };
    s.userAltitudeFeet = [&] { return c.altitude; };
    s.userPosition = [] { return LatLon{0.0, 0.0}; };
    g_parkAirports.clear();
    // One degree of longitude on the equator is 60 nautical miles on the program's sphere.
    if (c.distanceNm >= 0) g_parkAirports.push_back(ParkAirportEntry{"EHAM", "", 0.0, c.distanceNm / 60.0, 0});
    gf_autoRange(gf_programServices());
    EXPECT_EQ(g_lateralRange.value(), c.range);
    // The range is also kept in metres, at 1852 to the nautical mile: 23 gives 42596. Both values
    // must change together.
    EXPECT_EQ(g_lateralRangeMetres.load(), c.range * 1852);
    EXPECT_EQ(g_autoRangeAt10.load(), c.range == 10);
    EXPECT_EQ(g_trafficReader.filter().autoRangeAt10, c.range == 10) << "the traffic reader's high-airborne filter";
  }
  g_parkAirports.clear();
}

}  // namespace
}  // namespace kvt::test
