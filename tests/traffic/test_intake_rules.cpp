// The AI engine's intake of traffic reports without a simulator: every waiting report taken within the
// tick's budget, the traffic queue's cap and its drop counter at the load of a busy hub, and the rule
// that keeps a position glitch from being flown.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/geo.h"
#include "core/settings_keys.h"
#include "links/sim_queues.h"
#include "links/traffic_queue.h"
#include "refdata/dbase.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "tests/support/typed_ids.h"

namespace kvt {
namespace {

using Clock = std::chrono::steady_clock;

// A clock that moves by a fixed step every time the intake reads it; it also notes whether the
// traffic queue's lock was free whenever it was read (the reader thread's side of the lock).
struct SteppedIntakeClock {
  Clock::duration step{};
  Clock::time_point now{};
  int reads = 0;
  bool lockFreeAtEveryRead = true;
  IntakeClock function() {
    return [this] {
      if (g_trafficQueueMutex.try_lock()) g_trafficQueueMutex.unlock();
      else lockFreeAtEveryRead = false;
      ++reads;
      now += step;
      return now;
    };
  }
};

TrafficReport lf_traffic(std::uint32_t hex, double timestamp, double lat = 47.1, double lon = 8.1, double gs = 250) {
  TrafficReport r;
  r.identity.callsign = fmt::format("EZY{}", hex);
  r.identity.type = "A320";
  r.latitude = lat;
  r.longitude = lon;
  r.altitude = 12000;
  r.airborne = true;
  r.groundSpeed = gs;
  r.trueAirspeed = gs;
  r.track = 90;
  r.timestamp = timestamp;
  r.hexId = HexId{hex};
  return r;
}

std::size_t lf_queued() {
  const std::lock_guard lock(g_trafficQueueMutex);
  return g_trafficQueue.size();
}

class Intake : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_resetAllParametersToDefaults();
    g_randomKey.assign(false);
    gf_clearAi();
    gf_initAiContainers();
    gf_resetSimQueues();
    g_validModels = {"A320"};
    g_largeModels = {"A320"};
    {
      const std::lock_guard lock(g_trafficQueueMutex);
      g_trafficQueue.clear();
    }
    g_aiTickCount.store(0);
    gf_setTrafficQueueEnabled(true);
  }
  void TearDown() override {
    gf_setTrafficQueueEnabled(false);
    {
      const std::lock_guard lock(g_trafficQueueMutex);
      g_trafficQueue.clear();
    }
    gf_setIntakeClock({});
    gf_clearAi();
    gf_resetSimQueues();
    g_dbaseTables = DbaseTables{};
  }
};

// ---- the intake's budget ----

TEST_F(Intake, EveryWaitingReportIsTakenWhileTheBudgetLastsTheRestWaitsInOrder) {
  struct Case {
    const char* name;
    Clock::duration perRead;  // what the clock moves between two reads
    std::size_t queued;
    std::size_t takenFirstTick;
  };
  const Case cases[] = {
      {"light load: the two of a tick", Clock::duration::zero(), 2, 2},
      {"a hub's first second: all 600 in one tick", Clock::duration::zero(), 600, 600},
      {"each batch spends a tenth of the budget", kIntakeBudget / 10, 600, 10 * kReportBatch},
      {"a batch that overruns the budget: the first batch is always taken", kIntakeBudget * 5, 600, kReportBatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearAi();
    SteppedIntakeClock clock;
    clock.step = c.perRead;
    gf_setIntakeClock(clock.function());
    for (std::uint32_t i = 0; i < c.queued; ++i) gf_queueTrafficReport(lf_traffic(20000 + i, 1000));
    gf_takeTrafficReports();
    EXPECT_EQ(liveAircraft.size(), c.takenFirstTick);
    EXPECT_EQ(lf_queued(), c.queued - c.takenFirstTick);
    EXPECT_TRUE(clock.lockFreeAtEveryRead) << "the work is done outside the queue's lock";
    // The rest follows in the order it came, on the next ticks.
    while (lf_queued() > 0) gf_takeTrafficReports();
    ASSERT_EQ(liveAircraft.size(), c.queued);
    for (std::size_t i = 0; i < c.queued; ++i)
      EXPECT_EQ(liveAircraft[i].hexId, HexId{static_cast<std::uint32_t>(20000 + i)}) << i;
  }
}

// 1,000 flights reporting once a second, fed as the reader thread feeds them (ten reports every 10-ms
// tick): the queue's cap is never reached, nothing is dropped, and no report waits a tick.
TEST_F(Intake, AThousandFlightsReportingOnceASecondAreTakenOnTimeAndNoneDropped) {
  constexpr std::uint32_t kFlights = 1000;
  constexpr int kSeconds = 30;
  constexpr std::uint32_t kPerTick = kFlights / 100;
  const std::uint64_t droppedBefore = g_trafficQueueOverflow.load();
  std::size_t mostWaiting = 0;
  for (int tick = 0; tick < kSeconds * 100; ++tick) {
    const std::uint32_t first = static_cast<std::uint32_t>(tick % 100) * kPerTick;
    for (std::uint32_t k = 0; k < kPerTick; ++k) {
      const std::uint32_t f = first + k;
      // Each flight heads east at 250 kt; its report of second s.
      const double s = tick / 100;
      const double lon = 8.0 + 0.001 * f + s * 250.0 / 3600.0 / (60.0 * std::cos(47.0 * kDegToRad));
      gf_queueTrafficReport(lf_traffic(30000 + f, 1000 + s, 47.0 + 0.0001 * f, lon));
    }
    gf_takeTrafficReports();
    mostWaiting = std::max(mostWaiting, lf_queued());
    g_aiTickCount.store(tick + 1);
  }
  EXPECT_EQ(g_trafficQueueOverflow.load() - droppedBefore, 0u) << "dropped at the queue's cap";
  EXPECT_EQ(mostWaiting, 0u) << "reports left waiting after a tick";
  EXPECT_EQ(liveAircraft.size(), kFlights);
}

// The reader thread appends while the main-loop thread takes: every report reaches its flight.
TEST_F(Intake, ReportsAppendedByAnotherThreadWhileTheTickTakesThemAllArrive) {
  constexpr std::uint32_t kFlights = 500;
  constexpr int kRounds = 8;
  const std::uint64_t droppedBefore = g_trafficQueueOverflow.load();
  std::atomic<bool> fed{false};
  std::thread reader([&] {
    for (int round = 0; round < kRounds; ++round)
      for (std::uint32_t f = 0; f < kFlights; ++f)
        gf_queueTrafficReport(lf_traffic(60000 + f, 1000 + 10.0 * round, 47.0 + 0.01 * round, 8.0 + 0.0001 * f));
    fed = true;
  });
  while (!fed.load() || lf_queued() > 0) gf_takeTrafficReports();
  reader.join();
  EXPECT_EQ(g_trafficQueueOverflow.load() - droppedBefore, 0u);
  ASSERT_EQ(liveAircraft.size(), kFlights);
  for (const LiveAircraft& a : liveAircraft) EXPECT_DOUBLE_EQ(a.lastReportTime, 1000 + 10.0 * (kRounds - 1));
}

// The cap itself still holds against a flood the engine cannot take: the oldest reports go, and the
// counter counts exactly those.
TEST_F(Intake, AFloodBeyondTheCapDropsTheOldestAndCountsEachDrop) {
  const std::uint64_t droppedBefore = g_trafficQueueOverflow.load();
  for (std::uint32_t i = 0; i < kMaxTrafficQueue; ++i) gf_queueTrafficReport(lf_traffic(100000 + i, 1000));
  EXPECT_EQ(g_trafficQueueOverflow.load() - droppedBefore, 0u) << "nothing dropped below the cap";
  for (std::uint32_t i = 0; i < 7; ++i) gf_queueTrafficReport(lf_traffic(200000 + i, 1000));
  EXPECT_EQ(g_trafficQueueOverflow.load() - droppedBefore, 7u);
  const std::lock_guard lock(g_trafficQueueMutex);
  EXPECT_EQ(g_trafficQueue.size(), kMaxTrafficQueue);
  EXPECT_EQ(g_trafficQueue.front().hexId, HexId{100007});
  EXPECT_EQ(g_trafficQueue.back().hexId, HexId{200006});
}

// ---- the position rule ----

// The point the given nautical miles from (47, 8) along the track.
GeoPoint lf_after(double nm, double trackDeg) {
  return gf_destinationPoint(GeoPoint{47.0, 8.0}, trackDeg * kDegToRad, nm * kFeetPerNm);
}

TEST_F(Intake, AReportTooFarFromTheLastForAnyAircraftIsNotFlown) {
  struct Case {
    const char* name;
    double firstGs;
    double seconds;  // after the first report
    double nm;       // from the first report's position
    double trackDeg;
    double gs;
    bool taken;
  };
  const Case cases[] = {
      {"on track at its speed", 250, 4, 250 * 4 / 3600.0, 90, 250, true},
      {"5 nm off track 4 s later", 250, 4, 5.0, 0, 250, false},
      {"5 nm off track 10 s later", 250, 10, 5.0, 0, 250, false},
      {"the first report after a 10-minute gap, 50 nm on", 300, 600, 50.0, 90, 300, true},
      {"a jet at 600 kt, 20 s later", 600, 20, 600 * 20 / 3600.0, 90, 600, true},
      {"twice its speed but slower than any aircraft", 250, 10, 1.4, 90, 250, true},
      {"faster than any aircraft but near its speeds", 900, 10, 3.0, 90, 950, true},
      {"slow at 10 kt, 2 nm away 2 s later", 10, 2, 2.0, 90, 10, false},
      {"standing, 300 m away 2 s later (a noisy fix)", 0, 2, 300 / kMetresPerNm, 90, 0, true},
  };
  std::uint32_t hex = 40000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++hex;
    TrafficReport first = lf_traffic(hex, 1000, 47.0, 8.0, c.firstGs);
    first.track = c.trackDeg;
    lf_addFlight(first);
    LiveAircraft* live = gf_findLiveByHexId(HexId{hex});
    ASSERT_NE(live, nullptr);
    const GeoPoint at = lf_after(c.nm, c.trackDeg);
    TrafficReport next = lf_traffic(hex, 1000 + c.seconds, at.lat, at.lon, c.gs);
    next.track = c.trackDeg + 5;  // turned a little: no straight-line drop
    lf_addFlight(next);
    live = gf_findLiveByHexId(HexId{hex});
    EXPECT_EQ(live->reports.size(), c.taken ? 2u : 1u);
    EXPECT_DOUBLE_EQ(live->lastReportTime, c.taken ? 1000 + c.seconds : 1000.0);
  }
}

TEST_F(Intake, AfterAGlitchTheFlightGoesOnAndAFlightFirstSeenAtAWrongPlaceIsNotStarved) {
  // One glitch between reports on track: only the glitch is left out.
  TrafficReport start = lf_traffic(50001, 1000, 47.0, 8.0);
  lf_addFlight(start);
  const auto onTrack = [](double seconds) { return lf_after(250 * seconds / 3600.0, 90); };
  for (double t : {4.0, 8.0, 12.0}) {
    const GeoPoint p = t == 8.0 ? lf_after(5.0, 0) : onTrack(t);
    TrafficReport r = lf_traffic(50001, 1000 + t, p.lat, p.lon);
    r.track = 90 + t;
    lf_addFlight(r);
  }
  const LiveAircraft* live = gf_findLiveByHexId(HexId{50001});
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(live->reports.size(), 3u);
  for (std::size_t i = 0; i < live->reports.size(); ++i)
    EXPECT_NEAR(live->reports[i].latitude, 47.0, 1e-4) << "report " << i << " lies on the track";
  EXPECT_EQ(live->glitchDrops, 0);

  // The first report was the wrong one: the flight's reports from its true place are dropped three
  // times, then taken, and the record not yet placed starts again from there.
  TrafficReport wrong = lf_traffic(50002, 1000, 47.0, 8.0);
  lf_addFlight(wrong);
  const GeoPoint trueAt = lf_after(20.0, 180);
  for (int k = 1; k <= 4; ++k) {
    const GeoPoint p = gf_destinationPoint(trueAt, 90 * kDegToRad, 250 * 4.0 * k / 3600.0 * kFeetPerNm);
    TrafficReport r = lf_traffic(50002, 1000 + 4.0 * k, p.lat, p.lon);
    r.track = 90 + k * 3;
    lf_addFlight(r);
    live = gf_findLiveByHexId(HexId{50002});
    EXPECT_EQ(live->glitchDrops, k < 4 ? k : 0) << k;
  }
  ASSERT_EQ(live->reports.size(), 1u);
  EXPECT_NEAR(live->reports.front().latitude, trueAt.lat, 1e-4) << "restarted at its true place";
  EXPECT_DOUBLE_EQ(live->lastReportTime, 1016.0);
}

}  // namespace
}  // namespace kvt
