#pragma once
// The AI aircraft that follows one live flight about 30 seconds behind its reports: its position
// in the simulator, the queue of its future position reports, its flight phase and the per-tick
// steps that carry it from one report to the next.
//
// Thread ownership: main-loop thread only.
#include <cmath>
#include <cstdint>

#include "core/geo.h"
#include "traffic/ai_aircraft.h"
#include "traffic/report_queue.h"

namespace kvt {

struct TrafficReport;

// Flight phases of a live aircraft. The values are those the logs and the test traces print.
enum class LiveState : std::int32_t {
  PushBack = 0,
  EnginesStarting = 1,  // pushed back, engines starting
  Taxi = 2,
  TakeOff = 3,
  Airborne = 4,
  Parking = 5,  // moving onto its stand
  Parked = 6,
  New = 7,
};

// The phase as the number a log line or a trace prints.
constexpr std::int32_t gf_stateNumber(LiveState state) { return static_cast<std::int32_t>(state); }

// How far a leg's due tick may move while the reports stream in (ticks): earlier, and later for a
// departing aircraft and for any other.
inline constexpr std::int32_t kStreamEarlyMargin = 3000;
inline constexpr std::int32_t kDepartingLateMargin = 5000;
inline constexpr std::int32_t kStreamLateMargin = 3000;

// Ground speed (knots) from which a taxiing aircraft's reports start its take-off roll, and from
// which the rolling aircraft may lift off.
inline constexpr double kTakeOffRollKt = 43.0;

// Where a take-off roll starts: from the taxi, or on the landing roll of a touch-and-go.
enum class RollStart { FromTaxi, TouchAndGo };

struct ParkPosition;

// What only the push-back and the engine start after it use.
struct StandLeaving {
  PositionReport reservePoint{};  // where the push-back turns to should the reports show the other side
  double engineStartDistance = 0;
  std::int32_t pushBackStep = 0;  // 2 straight back, 1 the turn and the engine start, then 0
  bool pushBackOtherSide = false;
  bool pushBackSideKnown = false;
};

// What only the stand phases use: the search for a stand to park on and the watch over a parked
// aircraft's reports for its leaving.
struct AtStand {
  double lastStandSearchLat = 0, lastStandSearchLon = 0;
  double firstStandDistance = 0, lastStandDistance = 0;
  std::int32_t standMoveCount = 0;
  bool leaveStand = false;
};

// What only the take-off uses.
struct TakeOffStage {
  // Rotation ticks still to run; at and below 0 the negated ticks since the rotation ended.
  std::int32_t takeOffTicks = 1;
  bool climbSet = false;
};

// What only the landing uses, from the touchdown to the end of the roll.
struct LandingStage {
  double landingHeading = 0;
  bool justLanded = false;
  bool rollingOut = false;
};

struct LiveAircraft : AiAircraft {
  // What every tick's motion step reads, kept together: the step then takes a few cache lines of
  // each record, which the 10 ms between ticks leave out of the caches. The tick fetches the lines
  // from AiAircraft::objectState to heightAboveGround ahead of the step (traffic/ai_tick.cpp). The
  // steady step in the air reads them up to the ground curve's first fields (hasCurve()); the queue
  // keeps the keys of its front report, so that the step visits the report itself only when it falls
  // due.
  PositionBlock position{};  // what goes to the simulator every tick
  ReportQueue reports;       // front: the report the aircraft moves to
  LiveState liveState = LiveState::New;
  std::int32_t flareStage = 0;
  bool onGround = false;
  bool approachSet = false;
  bool derotating = false;
  bool alignHeading = false;
  bool curveErrorLogged = false;                        // the curve of this leg failed once: logged once
  double latitudeStep = 0, longitudeStep = 0;           // degrees per tick
  double pitchStep = 0, bankStep = 0, headingStep = 0;  // radians per tick
  double altitudeStep = 0;                              // feet per tick
  GroundCurve groundCurve{NAN, NAN, 0, 0, NAN, NAN, NAN, NAN};
  std::int32_t legEndTick = 0;  // the tick at which a leg's steps reach its report
  double curveParameter = 0;
  double curveStep = 0;
  double referenceHeading = 0;
  double heightAboveGround = 2500;  // feet, from the simulator's in-range answers

  double lastReportTime = 0;  // seconds, of the last traffic report merged
  // Where the last traffic report merged put the flight and the ground speed it gave (the engine's own
  // reports in the queue aside); known once the intake has merged or started the record from one.
  double lastReportLat = 0, lastReportLon = 0, lastReportSpeed = 0;
  bool lastReportKnown = false;
  std::int32_t glitchDrops = 0;  // reports dropped in a row as too far from the last one
  double collisionCheckLat = 0;  // position at its last check against the static aircraft in its way
  double collisionCheckLon = 0;
  std::int64_t standTime = 0;           // system time stamp (100 ns) of its last time at its stand
  std::int32_t extrapolationCount = 0;  // > 0 pending, 0 none, -1 used up
  LiveState previousState = LiveState::New;
  bool reportAtStand = false;
  bool flightPlanSet = false;
  bool heldForUser = false;
  bool recreated = false;
  double legVerticalSpeed = 0;      // feet per minute
  double legSpeed = 0;              // knots
  double curveTurn = 0;             // degrees
  std::int32_t earlyMargin = 1000;  // ticks a leg's due tick may move earlier
  std::int32_t lateMargin = 1000;   // ticks it may move later
  double heightAboveReference = 0;
  double groundTurn = 0;  // degrees
  double recreateHeading = 0;
  bool useRecreateHeading = false;
  double referenceElevation = 0;
  bool referenceElevationKnown = false;
  bool towed = false;
  bool departing = false;
  bool highLightsSet = false;
  bool lowLightsSet = false;
  // Per-phase data (the landing flare's stage and derotation stay in the hot block above).
  StandLeaving leaving;
  AtStand atStand;
  TakeOffStage takeOff;
  LandingStage landing;

  LiveAircraft() = default;
  LiveAircraft(const PositionReport& first, AircraftPerfData&& data, double reportTime);

  // A change of state keeps the old one in previousState; the same state changes nothing.
  void setState(LiveState state);
  bool hasCurve() const { return !std::isnan(groundCurve.controlEast) && !std::isnan(groundCurve.controlNorth); }
  void clearCurve();
  GeoPoint at() const { return GeoPoint{position.latitude, position.longitude}; }

  // Intake and merge.
  bool mergeReport(TrafficReport& report);
  void liveryChange();
  bool chooseLivery();
  void appendReport(PositionReport report);
  bool holdTest(PositionReport& report);
  bool landingReportTest(PositionReport& report);
  bool extendStream();
  void extrapolateReport(std::int32_t count);
  void stopExtrapolating();  // count 0, margins for the ground road again

  // Placement.
  void waitForPlacement();
  void firstPlacement();
  // The heading a new aircraft gets at its front report, and its position and attitude there.
  double headingAtFront() const;
  void positionAtFront(double heading);
  // A creation that came late: once the report after the front has been due for more than the
  // ticks, the overdue reports are dropped and the aircraft starts at its newest due report. False
  // when the overdue reports run from the air to the ground or back (the flight is not started in
  // the middle of a take-off or landing).
  bool startAtNewestDueReport(std::int32_t overdueTicks);

  // Motion.
  void sampleReached();
  void startNextLeg();
  void move();
  void airLegTiming();
  void groundLegTiming();
  void retimeNextReport(std::int64_t ticks);
  double legAverageSpeed() const;
  double turnToNext() const;
  void airLeg();
  void airLegOnGroundReports();
  bool retimeToAirborne(std::size_t n);
  void bankFromTurn(double turn, double ticks);
  double descentVerticalSpeed() const;
  void relaxMargins();
  void groundLeg();
  void groundLegSpeed();
  void insertMidpoint();
  void midpointIfSpeedChanges();
  void makeGroundCurve();
  void turnHeadingToward(double target);

  // Stands: claiming a free stand near the last report and taxiing onto it.
  bool parkAtNearestStand(bool wide);
  void appendStandReports(const ParkPosition& stand);
  void arrivedAtStand();
  // Stands: telling from the reports when a parked aircraft leaves, and leaving.
  bool checkAtStand(PositionReport& report);
  void confirmAtStand();
  void pullOut();
  void pushBack();
  void pushBackLeg();  // the ground leg of state 0
  void parkedLeg();    // the ground leg of state 6
  std::int64_t ticksToNext() const;

  // Take-off and landing.
  void startTakeOffRoll();
  // The configuration every take-off roll starts with: throttle, spoilers, flaps, lights, the
  // departing flag and the departing leg margins.
  void setUpTakeOffRoll(RollStart start);
  void takeOffDecision();
  void tookOff();
  void takeOffMotion();
  void landingFlare();
  void landed();
  void rollout();
  void configureEnRoute();
  void configureNearGround();
  void setFlightPlan();
  void throttleWhileDeparting();
};

}  // namespace kvt
