#pragma once
// The invariants every stepped scenario checks on every tick: positions are numbers and move no
// further than the flight's speed allows, headings turn no faster than the aircraft can, every
// object in the simulator has its record and every settled record its object, and creations and
// removals reach the simulator at their pace.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/stepped_world.h"

namespace kvt::test {

class EngineWatch {
 public:
  // Slack of the position check beyond 1.2 times the speed's step, nautical miles (1 m).
  static constexpr double kJumpMarginNm = 1.0 / 1852.0;
  // An object or record may be without its counterpart this long (creation and removal latency).
  static constexpr std::int64_t kGraceTicks = 300;

  void check(SteppedWorld& world);

  std::vector<std::string> faults;                            // the first ones found
  std::map<std::uint32_t, std::vector<std::int32_t>> states;  // hex id -> its flight phases in order
  std::vector<std::int64_t> creationTicks;
  std::vector<std::int64_t> removalTicks;
  std::int64_t ticksInSimulator = 0;

 private:
  void fault(std::string text);
  struct Last {
    double latitude, longitude, heading, speed;
    std::uint32_t objectId;
    bool curve;
    bool onGround;
  };
  std::map<std::uint32_t, Last> m_last;                // hex id -> last tick's position
  std::map<std::uint32_t, std::int64_t> m_objectSeen;  // object id -> first tick seen
  std::map<std::uint32_t, std::int64_t> m_recordHad;   // object id -> last tick it had a record
  std::map<std::uint32_t, std::int64_t> m_noObject;    // hex id -> first tick settled without object
  std::int64_t m_tick = 0;
};

}  // namespace kvt::test
