#pragma once
// The invariants every stepped scenario checks on every tick: positions are numbers and move no
// further than the flight's speed allows, headings turn no faster than the aircraft can (in the air
// also over a window of seconds), airborne aircraft stay above the ground, pitch and bank stay
// within what the aircraft fly, every object in the simulator has its record and every settled
// record its object, and creations and removals reach the simulator at their pace.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/support/stepped_world.h"
#include "traffic/live_aircraft.h"

namespace kvt::test {

class EngineWatch {
 public:
  // Slack of the position check beyond 1.2 times the speed's step, nautical miles (1 m).
  static constexpr double kJumpMarginNm = 1.0 / 1852.0;
  // An object or record may be without its counterpart this long (creation and removal latency).
  static constexpr std::int64_t kGraceTicks = 300;
  // An airborne aircraft's wheels never sink into the ground: its reference point stays at least
  // its static CG height above the ground's elevation at its position, less the simulator's own
  // tolerance for an object on the ground (feet).
  static constexpr double kWheelsMarginFt = 0.5;
  // Pitch (nose up negative as the simulator counts it): no aircraft the engine flies shows more
  // nose up than a steep rotation (airliners rotate to 15-18 deg), or more nose down than a steep
  // descent (the engine's steepest descent pitch is 2.5 deg down). Bank: the category's own limit,
  // which the engine's bank from a turn is held to.
  static constexpr double kMaxNoseUpDeg = 20.0;
  static constexpr double kMaxNoseDownDeg = 10.0;
  // In the air the heading turns no faster than a standard-rate turn on average over this window
  // (ticks): long enough that the one turn of the settling step, when a created aircraft takes up
  // its first leg, fits within it.
  static constexpr double kMaxAirTurnDegPerS = 3.0;
  static constexpr std::int64_t kAirTurnWindowTicks = 500;

  // What the run showed at its extremes (for the scenarios' own checks).
  double lowestClearanceFt = 1e9;  // airborne: altitude above the ground, feet
  double steepestTurnDegPerS = 0;  // airborne: over the window

  void check(SteppedWorld& world);

  std::vector<std::string> faults;                 // the first ones found
  std::map<HexId, std::vector<LiveState>> states;  // its flight phases in order
  std::vector<std::int64_t> creationTicks;
  std::vector<std::int64_t> removalTicks;
  std::int64_t ticksInSimulator = 0;

 private:
  void fault(std::string text);
  void checkAirTurns(const LiveAircraft& a, double turn);
  void checkAttitude(SteppedWorld& world, const LiveAircraft& a);
  struct Last {
    double latitude, longitude, heading, speed;
    ObjectId objectId;
    bool curve;
    bool onGround;
  };
  // One airborne aircraft's turns of the last ticks (radians, measured against the great circle
  // it flies, so that the meridians' convergence near a pole counts as no turn).
  struct AirTurns {
    std::deque<double> turns;
    double sum = 0;
  };
  std::map<HexId, Last> m_last;                        // last tick's position
  std::map<HexId, AirTurns> m_airTurns;                // its window in the air
  std::map<std::uint32_t, std::int64_t> m_objectSeen;  // object id -> first tick seen
  std::map<std::uint32_t, std::int64_t> m_recordHad;   // object id -> last tick it had a record
  std::map<HexId, std::int64_t> m_noObject;            // first tick settled without object
  std::int64_t m_tick = 0;
};

}  // namespace kvt::test
