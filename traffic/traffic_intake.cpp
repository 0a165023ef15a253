// The intake of traffic reports: each report taken from the traffic queue is merged into the
// live aircraft of its flight, dropped, or starts a new live aircraft that the placement later
// puts into the simulator. Reports with values no aircraft can have never reach a record.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>

#include "core/settings_keys.h"
#include "links/rt_text.h"
#include "links/traffic_queue.h"
#include "refdata/lookups.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

namespace {

// Per category 0..5: turn rate (radians per tick), climb-rate limit (feet per tick), stand speed (knots).
struct CategoryMotion {
  double turnRate;
  double climbRateLimit;
  double standSpeed;
};
constexpr std::array<CategoryMotion, kCategoryCount> kCategoryMotion{{
    {0.002617993877991494, 0.5, 5.0},
    {0.0017453292519943294, 0.75, 4.5},
    {0.0012217304763960306, 0.6000000000000001, 4.0},
    {0.0008726646259971647, 0.5, 3.0},
    {0.0017453292519943294, 1.0, 4.5},
    {0.0034906585039886587, 0.75, 5.0},
}};

// Limits beyond which a report is not an aircraft's.
constexpr double kMaxGroundSpeedKt = 1000.0;
constexpr double kMaxVerticalSpeedFpm = 20000.0;
constexpr double kMaxAltitudeFt = 60000.0;
constexpr double kMaxTrueAirspeedKt = 1200.0;
// Longest texts kept from a report (a registration, an ICAO type, an airport code).
constexpr std::size_t kMaxRegistrationLength = 12;
constexpr std::size_t kMaxTypeLength = 4;
constexpr std::size_t kMaxAirportCodeLength = 4;
// The merge's drop rules.
// A report at most this much newer than the last one (seconds) is not newer.
constexpr double kMinReportSpacingS = 1.0;
// Ground speeds at or below this count as slow (knots); a tenfold change between faster ones is a jump.
constexpr double kSlowKt = 5.0;
constexpr double kJumpFactor = 10.0;
// A change between a slow speed and one of at least this (knots) is a jump too.
constexpr double kJumpFromStandKt = 80.0;
// In the air, faster than this (knots) and turned no more than this (degrees), a report is dropped
constexpr double kStraightAirMinKt = 120.0;
constexpr double kStraightAirTrackDeg = 1.0;
// ... when it comes sooner than the time to fly this far along the line.
constexpr double kStraightAirNm = 0.2429805615550756;  // 450 m
// On the ground, no faster than this (knots) and turned no more than this (degrees), a report is dropped
constexpr double kStraightGroundMaxKt = 30.0;
constexpr double kStraightGroundTrackDeg = 2.0;
// ... when it comes sooner than the time to go this far, or than this many seconds if that is less.
constexpr double kStraightGroundNm = 0.010799136069114472;  // 20 m
constexpr double kStraightGroundMaxS = 15.0;
// The altitude rule.
// Altitudes from this up (feet) are always usable.
constexpr double kHighEnoughFt = 10000.0;
// The position rule: a report whose distance from the last one implies a speed beyond any aircraft's
// and this many times the faster of the two reported ground speeds is a position glitch, dropped.
constexpr double kGlitchSpeedFactor = 3.0;
constexpr double kFastestAircraftKt = kMaxGroundSpeedKt;
// After this many glitches in a row the next report is taken all the same: it was the last report that
// was wrong (a flight first seen at a wrong place), and the flight must not starve on it.
constexpr std::int32_t kGlitchesBeforeTaken = 3;
// Reference altitude when no park airport is set (feet).
constexpr double kNoParkAirportReferenceFt = -1000.0;
// Below that, an altitude within this of the reference (feet) is not usable.
constexpr double kNearAirportFt = 120.0;

std::array<TrafficReport, kReportBatch> g_taken;  // main-loop thread
IntakeClock g_intakeClock;                        // main-loop thread

bool lf_finite(double v) { return std::isfinite(v); }

// The motion values must be numbers an aircraft can have; texts printable and not overlong.
bool lf_sane(TrafficReport& r) {
  if (!lf_finite(r.latitude) || !lf_finite(r.longitude) || r.latitude < -90 || r.latitude > 90 || r.longitude < -180 ||
      r.longitude > 180)
    return false;
  if (!lf_finite(r.altitude) || r.altitude > kMaxAltitudeFt) return false;
  if (!lf_finite(r.groundSpeed) || r.groundSpeed < 0 || r.groundSpeed > kMaxGroundSpeedKt) return false;
  if (!lf_finite(r.track) || !lf_finite(r.verticalSpeed) || std::fabs(r.verticalSpeed) > kMaxVerticalSpeedFpm)
    return false;
  if (!lf_finite(r.trueAirspeed) || r.trueAirspeed < 0 || r.trueAirspeed > kMaxTrueAirspeedKt) return false;
  if (!lf_finite(r.timestamp)) return false;
  r.track = std::fmod(std::fmod(r.track, 360.0) + 360.0, 360.0);
  if (!lf_finite(r.roll)) r.rollValid = false;
  if (!lf_finite(r.heading)) r.headingValid = false;
  if (!r.headingValid) r.headingFromLine = false;
  if (r.altitude < 0) r.altitude = 0;
  FlightIdentity& id = r.identity;
  for (std::string* text : {&id.airline, &id.type, &id.origin, &id.destination, &id.callsign, &id.registration}) {
    if (!gf_isPrintableText(*text)) *text = gf_printableCopy(*text);
  }
  if (id.registration.size() > kMaxRegistrationLength) id.registration.clear();
  if (id.type.size() > kMaxTypeLength) id.type.clear();
  if (id.origin.size() > kMaxAirportCodeLength) id.origin.clear();
  if (id.destination.size() > kMaxAirportCodeLength) id.destination.clear();
  return true;
}

PositionReport lf_positionOf(const TrafficReport& r) {
  PositionReport p;
  p.latitude = r.latitude;
  p.longitude = r.longitude;
  p.roll = r.roll;
  p.rollValid = r.rollValid;
  p.trueHeading = r.heading;
  p.trueHeadingValid = r.headingValid;
  p.altitude = r.altitude;
  p.groundSpeed = r.groundSpeed;
  p.track = r.track;
  p.verticalSpeed = r.verticalSpeed;
  p.trueAirspeed = r.trueAirspeed;
  p.dueTick = r.dueTick;
  p.airborne = r.airborne;
  p.hold = false;
  p.trueHeadingTrusted = r.headingFromLine;
  return p;
}

bool lf_speedJumps(double b, double g) {
  return (b > kSlowKt && g >= kJumpFactor * b) || (g > kSlowKt && b >= kJumpFactor * g) ||
         (b <= kSlowKt && g >= kJumpFromStandKt) || (g <= kSlowKt && b >= kJumpFromStandKt);
}

bool lf_tooSoonInLine(const LiveAircraft& live, const TrafficReport& r) {
  if (live.extrapolationCount > 0) return false;
  const PositionReport& last = live.reports.back();
  const double g = r.groundSpeed;
  double turn = std::fabs(r.track - last.track);
  if (turn > 180) turn = 360 - turn;
  const double dt = r.timestamp - live.lastReportTime;
  if (r.airborne) {
    return g > kStraightAirMinKt && turn <= kStraightAirTrackDeg && dt <= kStraightAirNm / (g / 3600.0);
  }
  if (g > kStraightGroundMaxKt || turn > kStraightGroundTrackDeg) return false;
  const double need = g > 0 ? std::min(kStraightGroundNm / (g / 3600.0), kStraightGroundMaxS) : kStraightGroundMaxS;
  return dt <= need;
}

// Whether the report lies further from the flight's last report than any aircraft flies in the time
// between them, and far further than the two reports' ground speeds say.
bool lf_positionGlitch(const LiveAircraft& live, const TrafficReport& r) {
  if (!live.lastReportKnown) return false;
  const double dt = r.timestamp - live.lastReportTime;
  if (!(dt > 0)) return false;
  const double nm = GeoPoint{live.lastReportLat, live.lastReportLon}.distanceNm(GeoPoint{r.latitude, r.longitude});
  const double impliedKt = nm / (dt / 3600.0);
  const double reportedKt = std::max(r.groundSpeed, live.lastReportSpeed);
  return impliedKt > kFastestAircraftKt && impliedKt > kGlitchSpeedFactor * reportedKt;
}

void lf_noteLastReport(LiveAircraft& live, const TrafficReport& r) {
  live.lastReportTime = r.timestamp;
  live.lastReportLat = r.latitude;
  live.lastReportLon = r.longitude;
  live.lastReportSpeed = r.groundSpeed;
  live.lastReportKnown = true;
}

// True: the report was this flight's (merged or dropped).
bool lf_mergeIntoLive(TrafficReport& r, LiveAircraft& live) {
  if (live.hexId != r.hexId) return false;
  if (live.objectState == AiObjectState::RemovedForRecreation || live.objectState == AiObjectState::RemovalRequested)
    return true;
  if (!live.reports.empty()) {
    // Earlier, equal or barely later timestamps: the report is not newer.
    if (r.timestamp - live.lastReportTime <= kMinReportSpacingS) return true;
    if (lf_speedJumps(live.reports.back().groundSpeed, r.groundSpeed)) return true;
    if (lf_tooSoonInLine(live, r)) return true;
  } else if (r.timestamp <= live.lastReportTime) {
    return true;
  }
  bool restart = false;
  if (lf_positionGlitch(live, r)) {
    if (++live.glitchDrops <= kGlitchesBeforeTaken) return true;
    // The last report was the wrong one; a flight not placed yet starts again from this one.
    restart = live.objectState == AiObjectState::NotCreated;
  }
  live.glitchDrops = 0;
  if (live.objectState == AiObjectState::NotCreated && !lf_altitudeUsable(r.altitude)) return true;
  if (live.mergeReport(r)) {
    lf_noteLastReport(live, r);
    if (restart) live.reports.clear();
    live.appendReport(lf_positionOf(r));
  }
  return true;
}

void lf_newLiveAircraft(TrafficReport& r) {
  const ModelCategory c = gf_modelCategory(r.identity.type);
  if (!gf_categoryWanted(c)) return;
  if (!lf_altitudeUsable(r.altitude)) return;
  r.identity.callsign2 = r.identity.callsign;
  r.identity.callsign3.clear();
  r.identity.flag = 0;
  AircraftPerfData data(std::move(r.identity));
  data.category = c;
  data.hexId = r.hexId;
  gf_setMotionValues(data);
  if (liveAircraft.size() == liveAircraft.capacity()) gf_liveListChanged();
  liveAircraft.emplace_back(lf_positionOf(r), std::move(data), r.timestamp);
  lf_noteLastReport(liveAircraft.back(), r);
}

void lf_typeFromRegistration(TrafficReport& r) {
  if (r.identity.type.empty()) r.identity.type = gf_typeOfReg(r.identity.registration);
  if (!gf_isValidModel(r.identity.type)) {
    std::string type = gf_typeOfReg(r.identity.registration);
    if (type.empty()) return;
    r.identity.type = std::move(type);
  }
  lf_newLiveAircraft(r);
}

}  // namespace

void gf_setMotionValues(AircraftPerfData& data) {
  const ModelCategory c = data.category >= 0 && data.category < kCategoryCount ? data.category : kCategoryLarge;
  const CategoryMotion& m = kCategoryMotion[static_cast<std::size_t>(c)];
  data.motionValues = {m.turnRate, m.turnRate, m.climbRateLimit, m.standSpeed};
}

bool lf_altitudeUsable(double altitude) {
  if (altitude >= kHighEnoughFt || altitude <= 0) return true;
  const double reference = gf_parkAirportSet() ? gf_parkAirportAltitudeFt() : kNoParkAirportReferenceFt;
  return std::fabs(altitude - reference) > kNearAirportFt;
}

void lf_addFlight(TrafficReport& r) {
  if (!lf_sane(r)) return;
  if (LiveAircraft* live = gf_findLiveByHexId(r.hexId)) {
    lf_mergeIntoLive(r, *live);
    return;
  }
  if (r.identity.hasCallsign()) {
    for (const LiveAircraft& live : liveAircraft)
      if (live.identity.callsign == r.identity.callsign && live.identity.type == r.identity.type) return;
  }
  lf_typeFromRegistration(r);
}

void gf_setIntakeClock(IntakeClock clock) { g_intakeClock = std::move(clock); }

void gf_takeTrafficReports() {
  // The reports are moved out under the lock a batch at a time and worked off after it, so the reader
  // thread never waits for the engine's work; what the budget leaves waits in the queue for the next tick.
  const auto clock = [] { return g_intakeClock ? g_intakeClock() : std::chrono::steady_clock::now(); };
  const auto start = clock();
  for (;;) {
    std::size_t n = 0;
    bool more = false;
    {
      std::lock_guard lock(g_trafficQueueMutex);
      while (n < kReportBatch && !g_trafficQueue.empty()) {
        g_taken[n++] = std::move(g_trafficQueue.front());
        g_trafficQueue.pop_front();
      }
      more = !g_trafficQueue.empty();
    }
    for (std::size_t i = 0; i < n; ++i) lf_addFlight(g_taken[i]);
    if (!more || clock() - start >= kIntakeBudget) return;
  }
}

LiveAircraft::LiveAircraft(const PositionReport& first, AircraftPerfData&& data, double reportTime)
    : lastReportTime(reportTime) {
  moveAircraftData(*this, std::move(data));
  reports.push_back(first);
}

void LiveAircraft::setState(LiveState state) {
  if (state == liveState) return;
  previousState = liveState;
  liveState = state;
}

void LiveAircraft::clearCurve() {
  groundCurve.startTime = groundCurve.endTime = NAN;
  groundCurve.controlEast = groundCurve.controlNorth = NAN;
  curveParameter = 0;
  curveErrorLogged = false;
}

}  // namespace kvt
