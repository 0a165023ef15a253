// End-to-end scenarios of the traffic intake in the stepped world at a busy hub: hundreds of flights in
// range from the first second, a position glitch in one flight's reports and a report stamped far in
// the future. Every scenario checks the invariants of every tick (EngineWatch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/geo.h"
#include "links/rt_readers.h"
#include "links/traffic_queue.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {
namespace {

constexpr double kLonNm = kNmPerDegreeLat * 0.6819983600624985;  // nm per degree of longitude at 47 degrees

// A straight flight from the point along the track at the speed for the seconds, a line every `every` s.
ScriptFlight lf_straight(std::uint32_t hex, const std::string& callsign, const std::string& type, ScriptPoint from,
                         double trackDeg, double speedKt, double seconds, double every) {
  ScriptFlight f;
  f.hexId = HexId{hex};
  f.callsign = callsign;
  f.type = type;
  f.registration = fmt::format("HB-{}", hex % 100000);
  f.origin = "LSZH";
  f.destination = "EDDF";
  f.every = every;
  from.trackDeg = trackDeg;
  from.groundSpeedKt = speedKt;
  f.points.push_back(from);
  f.points.push_back(gf_pointAfter(from, trackDeg, speedKt, seconds));
  return f;
}

// The timestamp of the lines the world feeds at the scripts' time t.
double lf_stampAt(const SteppedWorld& w, double t) {
  return static_cast<double>(w.epoch()) + (w.seconds() - w.scriptSeconds()) + t;
}

class HubScenario : public ::testing::Test {
 protected:
  void expectClean() {
    for (const std::string& f : watch.faults) ADD_FAILURE() << f;
  }
  EngineWatch watch;
};

// 600 flights in range from the first second, two in three in the air around the hub and the others
// on the ground at it, every one reporting once a second: every report reaches its flight before it is
// due (so none is replayed late), and none is lost on the way.
TEST_F(HubScenario, AStartAtAHubWith600FlightsInRangeReplaysEveryReportOnTime) {
  constexpr int kFlights = 600;
  // Long enough for the queue of the old two-reports-a-tick intake to hold 20 s of reports.
  constexpr double kSeconds = 30;
  SteppedWorld world;
  const char* types[] = {"A320", "B738", "B77W"};
  for (int i = 0; i < kFlights; ++i) {
    const auto hex = static_cast<std::uint32_t>(5000000 + i);
    const std::string callsign = fmt::format("HUB{}", 1000 + i);
    const double bearing = (i * 137.5) * kDegToRad;  // spread around the hub
    if (i % 3 == 2) {
      // On the ground within 1.5 nm of the hub: every other one taxiing at 15 kt, the rest standing.
      const double nm = 0.3 + 1.2 * (i % 7) / 7.0;
      ScriptPoint at{0, kUserLat + nm * std::cos(bearing) / kNmPerDegreeLat, kUserLon + nm * std::sin(bearing) / kLonNm,
                     0};
      world.addFlight(lf_straight(hex, callsign, types[i % 3], at, (i * 37) % 360, i % 2 ? 15 : 0, kSeconds + 10, 1));
    } else {
      // In the air 5 to 25 nm out, 3,000 to 35,000 ft, 180 to 450 kt.
      const double nm = 5 + 20.0 * (i % 11) / 11.0;
      ScriptPoint at{0, kUserLat + nm * std::cos(bearing) / kNmPerDegreeLat, kUserLon + nm * std::sin(bearing) / kLonNm,
                     3000.0 + 1000.0 * (i % 33)};
      world.addFlight(
          lf_straight(hex, callsign, types[i % 3], at, (i * 53) % 360, 180 + (i * 7) % 270, kSeconds + 10, 1));
    }
  }
  const std::uint64_t droppedBefore = g_trafficQueueOverflow.load();
  const std::uint64_t linesDroppedBefore = g_trafficReader.linesDropped.load();
  const std::uint64_t lineErrorsBefore = g_trafficReader.lineErrors.load();
  const std::uint64_t queuedBefore = g_trafficReader.reportsQueued.load();
  std::int32_t mostLateTicks = 0;  // of a report still waiting after its due tick
  std::int32_t longestWaitTicks = 0;
  world.run(kSeconds, [&](SteppedWorld& w) {
    watch.check(w);
    const std::int32_t now = gf_now();
    const std::lock_guard lock(g_trafficQueueMutex);
    if (g_trafficQueue.empty()) return;
    const std::int32_t due = g_trafficQueue.front().dueTick;
    mostLateTicks = std::max(mostLateTicks, now - due);
    longestWaitTicks = std::max(longestWaitTicks, now - (due - kTrafficDelayTicks));
  });
  expectClean();
  EXPECT_EQ(g_trafficQueueOverflow.load() - droppedBefore, 0u) << "reports dropped at the queue's cap";
  EXPECT_EQ(g_trafficReader.linesDropped.load() - linesDroppedBefore, 0u) << "every line is a wanted flight's";
  EXPECT_EQ(g_trafficReader.lineErrors.load() - lineErrorsBefore, 0u);
  EXPECT_GE(g_trafficReader.reportsQueued.load() - queuedBefore, static_cast<std::uint64_t>(kFlights * kSeconds));
  EXPECT_LE(mostLateTicks, 100) << "a report was replayed more than a second after it was due";
  EXPECT_LE(longestWaitTicks, 1) << "a report waited in the queue beyond the tick it came in";
  // Each flight the engine still follows has its reports up to the last seconds: the merge's own drop
  // rules leave out at most 15 s of a standing aircraft's repeated reports.
  const double newest = lf_stampAt(world, world.scriptSeconds() - 1);
  int followed = 0;
  for (const LiveAircraft& a : liveAircraft) {
    if (a.objectState == AiObjectState::RemovalRequested || a.objectState == AiObjectState::RemovedForRecreation ||
        a.erase || a.removeWhenCreated)
      continue;
    ++followed;
    EXPECT_GE(a.lastReportTime, newest - 16)
        << a.identity.callsign << " lags " << newest - a.lastReportTime << " s behind its reports";
  }
  EXPECT_GT(followed, 0);
}

// A cruising flight with one report 5 nm off its track: the aircraft in the simulator stays on its
// track instead of flying out to the glitch and back.
TEST_F(HubScenario, AGlitchFiveMilesOffTrackIsNotFlown) {
  SteppedWorld world;
  constexpr double kSpeedKt = 250;
  const ScriptPoint start{0, kUserLat - 0.05, kUserLon - 8.0 / kLonNm, 10000, kSpeedKt, 90};
  ScriptFlight f;
  f.hexId = HexId{4100001};
  f.callsign = "SWR77G";
  f.type = "A320";
  f.registration = "HB-JGL";
  f.origin = "LSZH";
  f.destination = "EDDF";
  f.every = 4;  // beyond the straight-line drop at 250 kt (3.5 s), so every report is merged
  const ScriptPoint before = gf_pointAfter(start, 90, kSpeedKt, 60);
  ScriptPoint glitch = gf_pointAfter(start, 90, kSpeedKt, 64);
  const GeoPoint off = gf_destinationPoint(GeoPoint{glitch.latitude, glitch.longitude}, 0, 5.0 * kFeetPerNm);
  glitch.latitude = off.lat;
  glitch.longitude = off.lon;
  f.points = {start, before, glitch, gf_pointAfter(start, 90, kSpeedKt, 68), gf_pointAfter(start, 90, kSpeedKt, 160)};
  world.addFlight(f);
  double mostOffTrackNm = 0;
  int ticksInSim = 0;
  world.run(150, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(f.hexId);
    if (a == nullptr || a->objectId == kNoObject) return;
    if (const auto o = w.sim().object(gf_idValue(a->objectId))) {
      ++ticksInSim;
      mostOffTrackNm = std::max(mostOffTrackNm, std::fabs(o->latitude - start.latitude) * kNmPerDegreeLat);
    }
  });
  expectClean();
  EXPECT_GT(ticksInSim, 6000) << "the flight was created and flew past the glitch";
  EXPECT_LT(mostOffTrackNm, 0.2) << "the aircraft left its track for the glitch";
}

// One report of a flight stamped ten minutes ahead: it is not taken, and the flight goes on with its
// later reports instead of waiting for that time until it is removed.
TEST_F(HubScenario, AReportStampedTenMinutesAheadDoesNotStarveItsFlight) {
  SteppedWorld world;
  const ScriptPoint start{0, kUserLat + 0.05, kUserLon - 10.0 / kLonNm, 12000};
  const ScriptFlight f = lf_straight(4100002, "DLH9F", "A320", start, 90, 280, 200, 2);
  world.addFlight(f);
  bool injected = false;
  world.run(150, [&](SteppedWorld& w) {
    watch.check(w);
    const double t = w.scriptSeconds();
    if (!injected && t >= 40.5) {
      // The reader takes the line as it takes every datagram.
      injected = true;
      const ScriptPoint p = gf_sampleFlight(f, t);
      g_trafficReader.handleText(gf_trafficLineFor(f, p, lf_stampAt(w, t) + 600));
    }
  });
  expectClean();
  ASSERT_TRUE(injected);
  const LiveAircraft* a = gf_findLiveByHexId(f.hexId);
  ASSERT_NE(a, nullptr) << "the flight is still followed";
  const double newest = lf_stampAt(world, world.scriptSeconds());
  EXPECT_GE(a->lastReportTime, newest - 6) << "its later reports are taken";
  EXPECT_LE(a->lastReportTime, newest);
  ASSERT_NE(a->objectId, kNoObject);
  const auto o = world.sim().object(gf_idValue(a->objectId));
  ASSERT_TRUE(o.has_value());
  // About 30 s behind the script, as every flight.
  const ScriptPoint expected = gf_sampleFlight(f, world.scriptSeconds() - kTrafficDelayTicks / 100.0);
  const GeoPoint shown{o->latitude, o->longitude};
  EXPECT_LT(shown.distanceNm(GeoPoint{expected.latitude, expected.longitude}), 1.0);
  EXPECT_EQ(a->extrapolationCount, 0) << "it moves on reports, not on made-up ones";
}

}  // namespace
}  // namespace kvt::test
