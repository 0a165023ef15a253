// A live aircraft at its stand: the reports that tell it leaves (jitter, creeping away, a jump),
// giving up a parking, the removal of a parked aircraft reported far away, pull-out against
// push-back, and the occupancy that only the stand's holder frees.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/geo.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/stand_options.h"

namespace kvt {
namespace {

// Each test builds one scene by hand and steps it without a simulator: a stand goes into
// g_parkPositions, a parked aircraft into liveAircraft, and then either positions are fed to
// checkAtStand or the leg methods are called directly. The order matters, since the aircraft
// copies its heading from the stand and then occupies it. Results are read back from the
// aircraft's state and report queue and from the stand's occupancy. All of this lives in globals,
// so everything is cleared around each test.
constexpr double kBaseLat = 52.0;
constexpr double kBaseLon = 4.0;
constexpr double kHalfSpanMetres = 17.0;

class StandMoves : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Static and callable at any time, because the table tests also run it before each row: SetUp
  // runs once per test, not once per row.
  static void reset() {
    liveAircraft.clear();
    gf_liveListChanged();
    removeQueue.clear();
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions.clear();
    g_softLearnSlots.clear();
    g_learnedUpdates.store(0);
  }
  static void addStand(double headingDeg) {
    std::lock_guard lock(g_parkPositionsMutex);
    ParkPosition p;
    // The size is read before the push_back, so the first stand after a reset becomes "G1" with id
    // 1, the id that parked() writes into standId.
    p.name = "G" + std::to_string(g_parkPositions.size() + 1);
    p.lat = kBaseLat;
    p.lon = kBaseLon;
    p.heading = headingDeg * kDegToRad;
    p.radius = 25 * kNmPerMetre;
    p.id = static_cast<std::int32_t>(g_parkPositions.size() + 1);
    g_parkPositions.push_back(std::move(p));
  }
  // A parked aircraft at stand 1 in the simulator, holding the stand.
  static LiveAircraft& parked(std::uint32_t hexId, LiveState state = LiveState::Parked) {
    // Needs addStand() first: the heading is read from g_parkPositions[0], which does not exist in
    // an empty list.
    LiveAircraft a;
    a.hexId = HexId{hexId};
    a.identity.callsign = "KLM" + std::to_string(hexId);
    a.identity.airline = "KLM";
    a.identity.type = "B738";
    a.identity.registration = "PH" + std::to_string(hexId);
    a.halfWingspan = kHalfSpanMetres * kNmPerMetre;
    gf_setMotionValues(a);
    a.objectState = AiObjectState::InSimulator;
    // Derived from the hex id so that two aircraft in one test never share an object id.
    a.objectId = ObjectId{900 + hexId};
    a.standId = 1;
    a.standLatitude = kBaseLat;
    a.standLongitude = kBaseLon;
    a.standHeading = g_parkPositions[0].heading;
    a.position.latitude = kBaseLat;
    a.position.longitude = kBaseLon;
    a.position.heading = a.standHeading;
    a.liveState = state;
    a.onGround = true;
    // The queue starts with a held report at the stand itself, so reports a test adds begin at
    // index 1.
    PositionReport front;
    front.latitude = kBaseLat;
    front.longitude = kBaseLon;
    front.hold = true;
    a.reports.push_back(front);
    liveAircraft.push_back(std::move(a));
    gf_liveListChanged();
    // Takes the element in the list, not the local, which has been moved from by now.
    gf_occupyStand(liveAircraft.back());
    return liveAircraft.back();
  }
  // A report `metres` from the stand along the bearing.
  static PositionReport reportAt(double metres, double bearingDeg = 90) {
    // The distance goes from metres through nautical miles to feet, at 6076.11549 feet each: 30 m
    // becomes about 98.4.
    const GeoPoint p =
        gf_destinationPoint(GeoPoint{kBaseLat, kBaseLon}, bearingDeg * kDegToRad, metres * kNmPerMetre * 6076.11549);
    PositionReport r;
    r.latitude = p.lat;
    r.longitude = p.lon;
    r.groundSpeed = 3;
    return r;
  }
  static bool occupied() {
    std::lock_guard lock(g_parkPositionsMutex);
    return g_parkPositions[0].occupied;
  }
};

TEST_F(StandMoves, ReportsAtTheStandTellWhenTheAircraftLeaves) {
  // One row feeds its distances in order to a single aircraft, so the outcome depends on the whole
  // series and not only on the last report.
  struct Case {
    const char* what;
    LiveState state;
    std::vector<double> metres;  // report distances from the stand, in order
    std::vector<bool> queued;
    bool leaves;
    LiveState stateAfter;
  };
  // Creeping steps are 3.5 m each: the second, ending at 8 m, still queues nothing, while the
  // third, ending at 11.5 m, does. The jump from 1 to 19 m covers 18 m, just over the 17 m half
  // wingspan, and counts at once.
  const Case cases[] = {
      {"jitter never departs",
       LiveState::Parked,
       {0.5, 2, 3.4, 1, 3, 0.6},
       {false, false, false, false, false, false},
       false,
       LiveState::Parked},
      {"three moves by a quarter wingspan",
       LiveState::Parked,
       {1, 4.5, 8, 11.5},
       {false, false, false, true},
       true,
       LiveState::Parked},
      {"a jump by more than half a wingspan", LiveState::Parked, {1, 19}, {false, true}, true, LiveState::Parked},
      {"two moves are not enough", LiveState::Parked, {1, 4.5, 8}, {false, false, false}, false, LiveState::Parked},
      {"beyond the radius but within 200 m", LiveState::Parked, {120}, {true}, true, LiveState::Parked},
      {"a parking aircraft beyond the radius gives up", LiveState::Parking, {90}, {true}, false, LiveState::Taxi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    addStand(0);
    LiveAircraft& a = parked(700001, c.state);
    std::vector<bool> queued;
    for (double m : c.metres) {
      PositionReport r = reportAt(m);
      queued.push_back(a.checkAtStand(r));
      if (queued.back()) {
        EXPECT_FALSE(r.hold);
      }
    }
    EXPECT_EQ(queued, c.queued);
    // A parked aircraft only gets the flag here and stays Parked; parkedLeg() later turns it into
    // movement. One that was still parking goes straight to Taxi without the flag.
    EXPECT_EQ(a.atStand.leaveStand, c.leaves);
    EXPECT_EQ(a.liveState, c.stateAfter);
    EXPECT_TRUE(a.reportAtStand);
    // Leaving and giving up free the stand; jitter keeps it.
    EXPECT_EQ(occupied(), !c.leaves && c.stateAfter != LiveState::Taxi);
    if (c.leaves) {
      // Taken only after occupied() has returned, as that helper locks the same mutex.
      std::lock_guard lock(g_parkPositionsMutex);
      ASSERT_EQ(g_parkPositions[0].options.size(), 1u) << "the stay is booked as a real use";
      EXPECT_EQ(g_parkPositions[0].options[0].registration, "PH700001");
    }
  }
}

// At 250 m the report is past the 200 m named in the table above, so it is not queued as a
// departure; removal is requested instead, and the record stays readable.
TEST_F(StandMoves, ParkedAircraftReportedFarFromItsStandIsRemoved) {
  addStand(0);
  LiveAircraft& a = parked(700002);
  PositionReport r = reportAt(250);
  EXPECT_FALSE(a.checkAtStand(r));
  EXPECT_EQ(a.objectState, AiObjectState::RemovalRequested);
  EXPECT_EQ(removeQueue.size(), 1u);
}

TEST_F(StandMoves, ReportsAheadPullOutAndReportsBehindPushBack) {
  struct Case {
    double reportBearingDeg;  // seen from the stand, whose heading is 90
    LiveState state;
    std::size_t reports;
  };
  // Off the heading of 90 these lie 0, 45, 180 and 110 degrees, so the first two are ahead and the
  // last two behind.
  const Case cases[] = {
      {90, LiveState::Taxi, 2}, {45, LiveState::Taxi, 2}, {270, LiveState::PushBack, 4}, {200, LiveState::PushBack, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reportBearingDeg);
    reset();
    addStand(90);
    LiveAircraft& a = parked(700003);
    a.reports.push_back(reportAt(30, c.reportBearingDeg));
    a.atStand.leaveStand = true;
    a.parkedLeg();
    EXPECT_EQ(a.liveState, c.state);
    ASSERT_EQ(a.reports.size(), c.reports);
    // Demands a cleared flag for the pull-out only; for a push-back this line checks nothing.
    EXPECT_FALSE(a.atStand.leaveStand && c.state == LiveState::Taxi);
    const GeoPoint stand{kBaseLat, kBaseLon};
    if (c.state == LiveState::Taxi) {
      // One wingspan ahead along the stand heading.
      const GeoPoint out{a.reports[1].latitude, a.reports[1].longitude};
      // Twice 17 m is 34 m, so this is a computed point and not the report placed 30 m out.
      EXPECT_NEAR(stand.distanceNm(out) / kNmPerMetre, 2 * kHalfSpanMetres, 0.01);
      EXPECT_NEAR(gf_angleDiff(90 * kDegToRad, stand.initialBearing(out)), 0, 1e-6);
    } else {
      // The midpoint, the end 2.5 stand radii behind, and the side point half a wingspan off.
      const GeoPoint mid{a.reports[1].latitude, a.reports[1].longitude};
      const GeoPoint end{a.reports[2].latitude, a.reports[2].longitude};
      const GeoPoint side{a.reports[3].latitude, a.reports[3].longitude};
      // 2.5 times the 25 m radius gives 62.5 m, and the midpoint half of that, however far away
      // the report was.
      EXPECT_NEAR(stand.distanceNm(end) / kNmPerMetre, 62.5, 0.01);
      EXPECT_NEAR(stand.distanceNm(mid) / kNmPerMetre, 31.25, 0.01);
      EXPECT_NEAR(end.distanceNm(side) / kNmPerMetre, kHalfSpanMetres, 0.01);
      // Also holds for the report at bearing 200: the report decides that the aircraft goes
      // backwards, but the push itself follows the reverse of the stand heading.
      EXPECT_NEAR(gf_angleDiff(270 * kDegToRad, stand.initialBearing(end)), 0, 1e-6);
      const GeoPoint reserve{a.leaving.reservePoint.latitude, a.leaving.reservePoint.longitude};
      EXPECT_NEAR(end.distanceNm(reserve) / kNmPerMetre, kHalfSpanMetres, 0.01);
      // Pushed westwards: the queued side point a quarter turn left of the push (south), the
      // kept one a quarter turn right (north).
      EXPECT_LT(side.lat, end.lat);
      EXPECT_GT(reserve.lat, end.lat);
      EXPECT_EQ(a.leaving.pushBackStep, 2);
    }
  }
}

TEST_F(StandMoves, PushBackWithoutAReportedSideEndsStraight) {
  addStand(90);
  LiveAircraft& a = parked(700004);
  a.reports.push_back(reportAt(30, 270));
  a.atStand.leaveStand = true;
  a.parkedLeg();
  ASSERT_EQ(a.liveState, LiveState::PushBack);
  // The front is the point last reached. Removing the stand leaves midpoint, end and side point,
  // and pushBackLeg() then drops the last, leaving two.
  a.reports.pop_front();  // the midpoint is reached
  a.pushBackLeg();
  EXPECT_EQ(a.reports.size(), 2u) << "the side point is dropped";
  EXPECT_FALSE(a.hasCurve());
  a.reports.pop_front();
  // With only the end point left the push is over, and the engines start.
  a.pushBackLeg();
  EXPECT_EQ(a.liveState, LiveState::EnginesStarting);
}

// Two records carry stand id 1 at the end, so freeing by id alone would take the stand from the
// successor.
TEST_F(StandMoves, DepartedAircraftRemovedLaterLeavesItsSuccessorsStand) {
  addStand(0);
  LiveAircraft& first = parked(700005);
  PositionReport r = reportAt(120);
  ASSERT_TRUE(first.checkAtStand(r));
  // The stand is free as soon as the departure is recognised, before the state changes to Taxi.
  EXPECT_FALSE(occupied());
  first.setState(LiveState::Taxi);
  parked(700006);  // the successor takes the stand
  EXPECT_TRUE(occupied());
  // Looked up again by hex id, so the test does not rely on the earlier reference after the list
  // has grown.
  LiveAircraft* gone = gf_findLiveByHexId(HexId{700005});
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->standId, 1) << "the stale stand id stays";
  gone->confirmAtStand();
  EXPECT_TRUE(occupied()) << "a stale stand id frees nothing";
  gf_eraseLive(*gone);
  EXPECT_TRUE(occupied()) << "nor does the erase of the departed record";
}

}  // namespace
}  // namespace kvt
