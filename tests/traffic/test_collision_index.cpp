// The check of taxiing live aircraft against the static aircraft in their way, by its index of the
// static aircraft, against the walk over the whole static list it replaces: on busy aprons, on the
// borders of the index's cells, across the antimeridian and around the poles, both give the same
// removals in the same order, the same log lines and the same check positions.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/geo.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "links/sim_queues.h"
#include "tests/support/captured_log.h"
#include "tests/support/recording_ui.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "tests/support/typed_ids.h"

namespace kvt::test {
namespace {

constexpr double kMetre = 1.0 / 1852.0;  // nautical miles
constexpr double kLargeHalfSpanM = 17.9;
constexpr double kHeavyHalfSpanM = 32.2;
constexpr double kLightHalfSpanM = 5.5;
constexpr double kMargin = 1.1;  // of the two half wingspans: the wings would touch

// One static aircraft or one live aircraft of a fixture.
struct Parked {
  GeoPoint at;
  double halfSpanM = kLargeHalfSpanM;
  AiObjectState state = AiObjectState::InSimulator;
};
struct Moving {
  GeoPoint at;
  double halfSpanM = kLargeHalfSpanM;
  LiveState liveState = LiveState::Taxi;
  bool departing = false;
  bool checkedHere = false;  // its last check was at this position
};
struct Fixture {
  std::vector<Parked> parked;
  std::vector<Moving> moving;
};

// What a pass leaves: the removals in order, every state, the check positions and the log.
struct Outcome {
  std::vector<ObjectId> removals;
  std::vector<AiObjectState> states;
  std::vector<std::pair<double, double>> checkPositions;
  std::vector<std::string> logLines;
};

// The check as a walk over the whole static list for every live aircraft.
void lf_plainCheck() {
  if (staticAircraft.empty()) return;
  for (LiveAircraft& live : liveAircraft) {
    if (!gf_takesCollisionCheck(live)) continue;
    for (AiAircraft& parked : staticAircraft)
      if (removeForCollision(live, parked)) break;
  }
}

class CollisionIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_resetAllParametersToDefaults();
    g_logKey.assign(true);
    ui = std::make_shared<RecordingUi>();
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    gf_clearAi();
    gf_initAiContainers();
    gf_resetSimQueues();
  }
  void TearDown() override {
    gf_clearAi();
    gf_resetSimQueues();
    gf_resetAllParametersToDefaults();
    gf_setUiSink(nullptr);
  }

  static void load(const Fixture& f) {
    gf_clearAi();
    gf_initAiContainers();
    removeQueue.clear();
    for (std::size_t i = 0; i < f.parked.size(); ++i) {
      const Parked& p = f.parked[i];
      AiAircraft s;
      s.hexId = HexId{static_cast<std::uint32_t>(30000 + i)};
      s.identity.callsign = fmt::format("S{}*", i);
      s.identity.type = "A320";
      s.halfWingspan = p.halfSpanM * kMetre;
      s.objectState = p.state;
      s.objectId = p.state == AiObjectState::InSimulator ? ObjectId{static_cast<std::uint32_t>(50000 + i)} : kNoObject;
      s.standLatitude = p.at.lat;
      s.standLongitude = p.at.lon;
      staticAircraft.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < f.moving.size(); ++i) {
      const Moving& m = f.moving[i];
      LiveAircraft a;
      a.hexId = HexId{static_cast<std::uint32_t>(20000 + i)};
      a.identity.callsign = fmt::format("L{}", i);
      a.identity.type = "A320";
      a.halfWingspan = m.halfSpanM * kMetre;
      a.objectState = AiObjectState::InSimulator;
      a.objectId = ObjectId{static_cast<std::uint32_t>(100 + i)};
      a.position.latitude = m.at.lat;
      a.position.longitude = m.at.lon;
      a.liveState = m.liveState;
      a.departing = m.departing;
      a.onGround = true;
      if (m.checkedHere) {
        a.collisionCheckLat = m.at.lat;
        a.collisionCheckLon = m.at.lon;
      }
      liveAircraft.push_back(std::move(a));
    }
    gf_liveListChanged();
  }

  // Two passes (the second after every live aircraft moved on by the offset) of the check given.
  static Outcome passes(const Fixture& f, const std::function<void()>& check, double moveNorthM = 3.0) {
    CapturedLog log;
    load(f);
    check();
    for (LiveAircraft& a : liveAircraft) a.position.latitude += moveNorthM / kMetresPerDegreeLat;
    check();
    Outcome o;
    o.removals.assign(removeQueue.begin(), removeQueue.end());
    for (const AiAircraft& s : staticAircraft) o.states.push_back(s.objectState);
    for (const LiveAircraft& a : liveAircraft) o.checkPositions.emplace_back(a.collisionCheckLat, a.collisionCheckLon);
    o.logLines = log.lines();
    return o;
  }

  // The indexed check removes what the plain walk removes; returns how many it removed.
  static std::size_t expectSame(const Fixture& f, const std::string& name, double moveNorthM = 3.0) {
    const Outcome plain = passes(f, lf_plainCheck, moveNorthM);
    const Outcome indexed = passes(f, gf_collisionsLiveParked, moveNorthM);
    EXPECT_EQ(indexed.removals, plain.removals) << name;
    EXPECT_EQ(indexed.states, plain.states) << name;
    EXPECT_EQ(indexed.logLines, plain.logLines) << name;
    EXPECT_EQ(indexed.checkPositions.size(), plain.checkPositions.size()) << name;
    for (std::size_t i = 0; i < plain.checkPositions.size() && i < indexed.checkPositions.size(); ++i) {
      // Not-a-number positions compare unequal to themselves: compare their bits' meaning instead.
      const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
      EXPECT_TRUE(same(indexed.checkPositions[i].first, plain.checkPositions[i].first)) << name << " " << i;
      EXPECT_TRUE(same(indexed.checkPositions[i].second, plain.checkPositions[i].second)) << name << " " << i;
    }
    return plain.removals.size();
  }

  std::shared_ptr<RecordingUi> ui;
};

// The point at the distance (metres) and bearing (degrees) from a point.
GeoPoint lf_from(const GeoPoint& p, double bearingDeg, double metres) {
  return gf_destinationPoint(p, bearingDeg * kDegToRad, metres / 1852.0 * kFeetPerNm);
}

// A hub's apron: rows of stands with parked aircraft of mixed spans, some still being created, and
// live aircraft taxiing among them, some standing, parked or taking off.
Fixture lf_apron(unsigned seed, GeoPoint centre, std::size_t stands, std::size_t taxiing) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double spans[] = {kLightHalfSpanM, kLargeHalfSpanM, kHeavyHalfSpanM};
  Fixture f;
  const double side = std::sqrt(static_cast<double>(stands)) * 50.0;  // metres, stands 50 m apart
  auto somewhere = [&] {
    const GeoPoint east = lf_from(centre, 90, (unit(rng) - 0.5) * side);
    return lf_from(east, 0, (unit(rng) - 0.5) * side);
  };
  for (std::size_t i = 0; i < stands; ++i) {
    Parked p{somewhere(), spans[rng() % 3]};
    if (rng() % 10 == 0) p.state = AiObjectState::CreationQueued;
    f.parked.push_back(p);
  }
  for (std::size_t i = 0; i < taxiing; ++i) {
    Moving m{somewhere(), spans[rng() % 3]};
    const unsigned kind = static_cast<unsigned>(rng() % 12);
    if (kind == 0) m.liveState = LiveState::Parked;
    if (kind == 1) m.liveState = LiveState::Parking;
    if (kind == 2) m.departing = true;
    if (kind == 3) m.checkedHere = true;
    f.moving.push_back(m);
  }
  return f;
}

TEST_F(CollisionIndex, BusyApronsGiveTheSameRemovalsInTheSameOrder) {
  struct Case {
    const char* name;
    GeoPoint centre;
  };
  const std::vector<Case> cases = {
      {"mid latitude", {47.45, 8.55}},    {"equator at the prime meridian", {0.0, 0.0}},
      {"antimeridian", {-17.75, 180.0}},  {"far north", {78.25, 15.5}},
      {"at the north pole", {90.0, 0.0}}, {"at the south pole", {-90.0, 0.0}},
  };
  std::size_t removals = 0;
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 4; ++seed)
      removals += expectSame(lf_apron(seed, c.centre, 300, 300), fmt::format("{} seed {}", c.name, seed));
  }
  EXPECT_GT(removals, 100u) << "the fixtures exercise removals";
}

// Pairs at just within and just beyond the check distance, the static aircraft on the borders of
// the index's cells (each axis of the earth-centred frame), at every bearing.
TEST_F(CollisionIndex, PairsAtTheCheckDistanceOnCellBorders) {
  const double reachM = kMargin * (kLargeHalfSpanM + kLargeHalfSpanM);
  const double cellNm = reachM * kMetre * (1.0 + 1e-6);
  const double r = kEarthDiameterNm / 2.0;
  // Latitudes and longitudes whose frame coordinate lies on a cell border.
  std::vector<GeoPoint> borders;
  for (double k : {1.0, 17.0, 9000.0, 20000.0}) {
    const double lat = std::asin(k * cellNm / r) * kRadToDeg;  // z = k cells
    borders.push_back({lat, 8.0});
    borders.push_back({-lat, 123.0});
    const double lon = std::asin(k * cellNm / r) * kRadToDeg;  // y = k cells at the equator
    borders.push_back({0.0, lon});
    borders.push_back({0.0, 180.0 - lon});
  }
  borders.push_back({0.0, 0.0});   // y = z = 0
  borders.push_back({0.0, 90.0});  // x = 0
  borders.push_back({45.0, -90.0});
  std::size_t removals = 0;
  for (const GeoPoint& b : borders) {
    Fixture f;
    for (double bearing = 0; bearing < 360; bearing += 22.5) {
      for (double share : {0.999999, 1.000001, 0.5}) {
        f.parked.push_back(Parked{lf_from(b, bearing, 300.0)});
        f.moving.push_back(Moving{lf_from(f.parked.back().at, bearing + 180, reachM * share)});
      }
    }
    // And pairs straddling the border itself, just within reach across it: near the equator the
    // four bearings run along an axis of the frame, so the pair spans a whole cell edge.
    for (double bearing = 0; bearing < 360; bearing += 45) {
      f.parked.push_back(Parked{lf_from(b, bearing + 180, 1e-3)});
      f.moving.push_back(Moving{lf_from(b, bearing, reachM * 0.999999 - 1e-3)});
    }
    removals += expectSame(f, fmt::format("border at {:.9f},{:.9f}", b.lat, b.lon), 0.0);
  }
  EXPECT_GT(removals, 50u);
}

TEST_F(CollisionIndex, AcrossTheAntimeridianAndAroundThePoles) {
  struct Case {
    const char* name;
    std::vector<Parked> parked;
    std::vector<Moving> moving;
    std::vector<std::uint32_t> removals;  // object ids, as the plain walk removes them
  };
  const double reachM = kMargin * 2 * kLargeHalfSpanM;  // 39.4 m
  const GeoPoint east{12.0, 179.9998};                  // 21.8 m east of the antimeridian
  const GeoPoint north{89.9999, 40.0};                  // 11 m from the pole
  const std::vector<Case> cases = {
      {"west of the line, static east of it", {{east}}, {{lf_from(east, 270, reachM - 1)}}, {50000}},
      {"beyond the distance across the line", {{east}}, {{lf_from(east, 270, reachM + 1)}}, {}},
      {"across the pole", {{north}}, {{lf_from(north, 0, 30)}}, {50000}},
      {"across the pole, too far", {{north}}, {{lf_from(north, 0, 45)}}, {}},
      {"at the pole itself", {{GeoPoint{90, 0}}}, {{GeoPoint{89.9998, -170}}}, {50000}},
      {"south pole, any longitude", {{GeoPoint{-90, 77}}}, {{GeoPoint{-89.9998, 100}}}, {50000}},
      // The first in list order goes, though the second lies nearer, in the live aircraft's own
      // cell; the second goes at the next check.
      {"list order, not nearness",
       {{lf_from(east, 90, 30)}, {lf_from(east, 270, 2)}},
       {{lf_from(east, 270, 3)}},
       {50000, 50001}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expectSame(Fixture{c.parked, c.moving}, c.name), c.removals.size()) << c.name;
    EXPECT_EQ(gf_listOf(removeQueue), gf_objectIds(c.removals)) << c.name;
  }
}

// Values the index cannot place: positions and spans that are not numbers, a span without bound,
// spans of zero.
TEST_F(CollisionIndex, PositionsAndSpansThatAreNotNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const GeoPoint at{47.0, 8.0};
  const GeoPoint near = lf_from(at, 30, 10);
  struct Case {
    const char* name;
    Fixture fixture;
  };
  const std::vector<Case> cases = {
      {"static without a position", {{{GeoPoint{nan, 8.0}}, {near}}, {{at}}}},
      {"live aircraft without a position", {{{near}}, {{GeoPoint{47.0, nan}}, {at}}}},
      {"a span that is not a number", {{{near, nan}, {near}}, {{at}, {at, nan}}}},
      {"a span without bound", {{{lf_from(at, 0, 5000), inf}, {near}}, {{at}, {near}}}},
      {"spans of zero", {{{at, 0.0}, {near, 0.0}}, {{at, 0.0}, {lf_from(near, 0, 1e-3), 0.0}}}},
  };
  for (const Case& c : cases) expectSame(c.fixture, c.name);
}

}  // namespace
}  // namespace kvt::test
