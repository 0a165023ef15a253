/*
 * Compares the engine's records with the simulator's objects tick by tick and collects each broken
 * rule as text. A check first walks the live aircraft, judging each against its own state of the
 * tick before, then walks the simulator's objects for missing records and for the pace of
 * creations and removals. It has to run on every tick, because the movement and turn limits are
 * per tick and a skipped one would look like a jump. An aircraft that is not in the simulator
 * loses its history and starts afresh.
 */
#include "tests/support/stepped_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/geo.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {

namespace {

constexpr std::size_t kMaxFaults = 20;
constexpr std::int64_t kCreationPace = 50;
constexpr std::int64_t kRemovalPace = 10;
// In the air the heading turns no faster than a steep turn in any one tick: 0.1 degrees per tick
// (10 deg/s).
constexpr double kMaxAirTurnPerTick = 0.1 * kDegToRad;
// On the ground no faster than three times the category's base rate (the scaled working rate).
constexpr double kGroundTurnFactor = 3.0;
// Rounding allowance of the window's sum of turns (radians).
constexpr double kTurnRounding = 1e-9;

// The turn of the heading from a to b (radians) beyond what flying straight on the great circle
// from p to q turns it: along a great circle the true heading changes with the meridians'
// convergence (by up to 180 degrees when it passes over a pole), which is no turn of the aircraft.
double lf_turnAgainstGreatCircle(const GeoPoint& p, const GeoPoint& q, double a, double b) {
  const double turn = gf_angleDiff(a, b);
  // Without movement there is no course between the points, so the whole turn counts.
  if (p.lat == q.lat && p.lon == q.lon) return turn;
  const double initial = p.initialBearing(q);
  // The bearing from q back to p, turned by half a circle, is the course on arrival at q.
  double final = q.initialBearing(p) + kPi;
  if (final >= kTwoPi) final -= kTwoPi;
  // The difference of two angles can leave the range from -180 to 180 degrees, so the loops fold
  // it back: 170 less -170 is 340, which becomes -20.
  double t = turn - gf_angleDiff(initial, final);
  while (t > kPi) t -= kTwoPi;
  while (t <= -kPi) t += kTwoPi;
  return t;
}

}  // namespace

void EngineWatch::fault(std::string text) {
  // Keeps the first 20 faults and drops the rest, as a lasting error could add one on every tick.
  if (faults.size() < kMaxFaults) faults.push_back(fmt::format("tick {}: {}", m_tick, text));
}

void EngineWatch::checkAirTurns(const LiveAircraft& a, double turn) {
  AirTurns& w = m_airTurns[a.hexId];
  w.turns.push_back(turn);
  // Turns are signed, so left and right cancel and only the net turn over the window counts.
  w.sum += turn;
  if (w.turns.size() > static_cast<std::size_t>(kAirTurnWindowTicks)) {
    w.sum -= w.turns.front();
    w.turns.pop_front();
  }
  // Judged only on a full window: 500 ticks are 5 s, in which 3 degrees per second allow 15
  // degrees.
  if (w.turns.size() < static_cast<std::size_t>(kAirTurnWindowTicks)) return;
  const double seconds = static_cast<double>(kAirTurnWindowTicks) / 100.0;
  const double rate = std::fabs(w.sum) * kRadToDeg / seconds;
  steepestTurnDegPerS = std::max(steepestTurnDegPerS, rate);
  if (std::fabs(w.sum) > kMaxAirTurnDegPerS * kDegToRad * seconds + kTurnRounding) {
    fault(fmt::format("{} turned {:.1f} deg in {:.0f} s in the air", a.identity.callsign, w.sum * kRadToDeg, seconds));
    w.turns.clear();  // one fault per window
    w.sum = 0;
  }
}

void EngineWatch::checkAttitude(SteppedWorld& world, const LiveAircraft& a) {
  const PositionBlock& p = a.position;
  if (!a.onGround) {
    const double clearance = p.altitude - world.sim().groundAltitudeFt(p.latitude, p.longitude);
    lowestClearanceFt = std::min(lowestClearanceFt, clearance);
    const double floor = world.config().staticCgFt - kWheelsMarginFt;
    if (clearance < floor)
      fault(fmt::format("{} airborne {:.1f} ft above the ground, its wheels {:.1f} ft in it (state {})",
                        a.identity.callsign, clearance, world.config().staticCgFt - clearance,
                        gf_stateNumber(a.liveState)));
  }
  if (p.pitch < -kMaxNoseUpDeg * kDegToRad || p.pitch > kMaxNoseDownDeg * kDegToRad)
    fault(fmt::format("{} pitch {:.1f} deg (state {})", a.identity.callsign, p.pitch * kRadToDeg,
                      gf_stateNumber(a.liveState)));
  if (std::fabs(p.bank) > gf_maxBank(a.category) + 1e-9)
    fault(fmt::format("{} bank {:.1f} deg (state {})", a.identity.callsign, p.bank * kRadToDeg,
                      gf_stateNumber(a.liveState)));
}

void EngineWatch::check(SteppedWorld& world) {
  m_tick = world.steps();
  // The simulator's objects are plain numbers: the records' ids are compared as those.
  std::set<std::uint32_t> recordObjects;
  const std::vector<std::uint32_t> own = world.sim().ownObjectIds();
  for (const AiAircraft& a : staticAircraft)
    if (a.objectId != kNoObject) recordObjects.insert(gf_idValue(a.objectId));
  for (const LiveAircraft& a : liveAircraft) {
    auto& seq = states[a.hexId];
    // Only a change of state is appended, so a phase appears once for each time it is entered.
    if (seq.empty() || seq.back() != a.liveState) seq.push_back(a.liveState);
    // Noted before the state test below, so a record that is not settled still counts as the owner
    // of its object.
    if (a.objectId != kNoObject) recordObjects.insert(gf_idValue(a.objectId));
    if (a.objectState != AiObjectState::InSimulator) {
      m_last.erase(a.hexId);
      m_airTurns.erase(a.hexId);
      continue;
    }
    ++ticksInSimulator;
    const PositionBlock& p = a.position;
    for (double v : {p.latitude, p.longitude, p.pitch, p.bank, p.heading, p.altitude, p.verticalSpeed, p.trueAirspeed})
      if (!std::isfinite(v)) fault(fmt::format("{} position value not a number", a.identity.callsign));
    // Written as a negated range so that a heading that is not a number fails too.
    if (!(p.heading >= 0 && p.heading <= kTwoPi))
      fault(fmt::format("{} heading {} outside [0, 2pi]", a.identity.callsign, p.heading));
    double speed = std::fabs(a.legSpeed);
    for (std::size_t i = 0; i < std::min<std::size_t>(2, a.reports.size()); ++i)
      speed = std::max(speed, a.reports[i].groundSpeed);
    auto last = m_last.find(a.hexId);
    // A different object id means the aircraft has a new object, whose position is not compared
    // with the old one's.
    if (last != m_last.end() && last->second.objectId == a.objectId) {
      const Last& l = last->second;
      const double d = GeoPoint{l.latitude, l.longitude}.distanceNm(a.at());
      // Takes the higher speed of the two ticks, so that braking is not judged by the lower one.
      // At 100 ticks a second 450 kt is 2.3 m per tick, which allows 1.2 * 2.3 + 1 = 3.8 m.
      const double allowed = 1.2 * std::max(speed, l.speed) / kTicksPerHour + kJumpMarginNm;
      if (d > allowed)
        fault(fmt::format("{} jumped {:.1f} m, allowed {:.1f} m (state {})", a.identity.callsign, d * 1852,
                          allowed * 1852, gf_stateNumber(a.liveState)));
      const double turn = std::fabs(gf_angleDiff(l.heading, p.heading));
      const bool curve = a.hasCurve() || l.curve;
      if (a.onGround && l.onGround && !curve) {
        const double limit = kGroundTurnFactor * a.motion(kBaseTurnRate) + 1e-9;
        if (turn > limit)
          fault(fmt::format("{} turned {:.3f} deg in one tick on the ground", a.identity.callsign, turn * kRadToDeg));
      } else if (!a.onGround && !l.onGround) {
        const double airTurn =
            lf_turnAgainstGreatCircle(GeoPoint{l.latitude, l.longitude}, a.at(), l.heading, p.heading);
        if (std::fabs(airTurn) > kMaxAirTurnPerTick)
          fault(fmt::format("{} turned {:.3f} deg in one tick in the air", a.identity.callsign, airTurn * kRadToDeg));
        checkAirTurns(a, airTurn);
      } else {
        // Reached on takeoff, on landing and on a ground curve; dropping the window keeps turns of
        // one flight out of the next.
        m_airTurns.erase(a.hexId);
      }
    } else {
      m_airTurns.erase(a.hexId);
    }
    checkAttitude(world, a);
    m_last[a.hexId] = Last{p.latitude, p.longitude, p.heading, speed, a.objectId, a.hasCurve(), a.onGround};
    // A settled record has its object.
    if (!std::binary_search(own.begin(), own.end(), gf_idValue(a.objectId))) {
      auto [it, fresh] = m_noObject.emplace(a.hexId, m_tick);
      if (!fresh && m_tick - it->second > kGraceTicks)
        fault(fmt::format("{} settled without its object", a.identity.callsign));
    } else {
      m_noObject.erase(a.hexId);
    }
  }
  // Every object of ours has its record; creations and removals at their pace.
  const std::set<std::uint32_t> present(own.begin(), own.end());
  for (std::uint32_t id : own) {
    // The insertion succeeds only for an id not seen before, which marks a creation. Two in the
    // same tick are 0 ticks apart and so also a fault.
    if (m_objectSeen.emplace(id, m_tick).second) {
      if (!creationTicks.empty() && m_tick - creationTicks.back() < kCreationPace)
        fault(fmt::format("creations {} ticks apart", m_tick - creationTicks.back()));
      creationTicks.push_back(m_tick);
    }
    // During its grace time a new object counts as having a record. One first seen at tick 1000
    // that never gets a record is covered up to 1300 and reported at 1601; the report restarts the
    // count.
    if (recordObjects.count(id) != 0 || m_tick - m_objectSeen[id] <= kGraceTicks) {
      m_recordHad[id] = m_tick;
    } else if (m_tick - m_recordHad[id] > kGraceTicks) {
      fault(fmt::format("object {} without a record", id));
      m_recordHad[id] = m_tick;
    }
  }
  for (auto it = m_objectSeen.begin(); it != m_objectSeen.end();) {
    if (present.count(it->first) == 0) {
      if (!removalTicks.empty() && m_tick - removalTicks.back() < kRemovalPace)
        fault(fmt::format("removals {} ticks apart", m_tick - removalTicks.back()));
      removalTicks.push_back(m_tick);
      // Forgetting the id makes it count as a new creation if it appears again.
      it = m_objectSeen.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kvt::test
