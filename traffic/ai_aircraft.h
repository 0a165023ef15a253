#pragma once
// One AI aircraft of the AI engine as the simulator sees it: its flight and performance record,
// its object and stand, and the commands that set its engines, throttle, flaps, gear and lights.
// A static parked aircraft is a plain AiAircraft; a live flight is the first part of a
// LiveAircraft (traffic/live_aircraft.h).
//
// Thread ownership: main-loop thread only. The commands go out as client events through the
// simulator link (links/sim_link.h).
#include <cstdint>

#include "core/day_slot.h"
#include "links/sim_ids.h"
#include "model/aircraft_perf.h"
#include "model/sim_not_created.h"
#include "links/sim_records.h"

namespace kvt {

// The SPOILERS_SET event's values of retracted and fully deployed spoilers.
inline constexpr std::uint32_t kSpoilersIn = 0;
inline constexpr std::uint32_t kSpoilersOut = 16383;

enum class AiObjectState : std::uint8_t {
  NotCreated = 0,
  CreationQueued = 1,
  InSimulator = 2,
  RemovedForRecreation = 3,
  RemovalRequested = 4,
};

// Throttle and flaps settings: indexes into the tables of the commands.
inline constexpr std::int32_t kThrottleNone = 5;  // no throttle setting sent yet
inline constexpr std::int32_t kFlapsStart = 4;    // sends data 0, so the first setFlaps(0) goes out

// The motion values of the aircraft data (AircraftPerfData::motionValues), set by category.
enum MotionValue : std::size_t {
  kBaseTurnRate = 0,     // radians per tick
  kWorkingTurnRate = 1,  // radians per tick, scaled per ground leg
  kClimbRateLimit = 2,   // feet per tick
  kStandSpeed = 3,       // knots
};

struct AiAircraft : AircraftPerfData {
  ObjectId objectId = kNoObject;  // kNoObject while the aircraft has no object
  double standLatitude = 0;       // degrees; zero until it has a stand
  double standLongitude = 0;
  double standHeading = 0;  // radians
  DaySlot parkedSince = 0;
  HexId coupledHexId{};      // static aircraft: the live flight whose stand use it repeats
  std::int32_t standId = 0;  // 0 = none
  AiObjectState objectState = AiObjectState::NotCreated;
  std::int32_t throttleIndex = kThrottleNone;
  std::int32_t flapsIndex = kFlapsStart;
  bool cargoStand = false;
  bool coupled = false;
  bool removeWhenCreated = false;  // removed as soon as its creation has been confirmed
  bool erase = false;              // never got an object: leaves the list at the end of the tick
  // The aircraft itself marked its stand occupied; only then may it free the stand again, so a
  // stale stand id never frees a stand another aircraft occupies meanwhile.
  bool occupiesStand = false;

  AiAircraft() = default;
  // Moves the aircraft data in; the stand as given.
  AiAircraft(AircraftPerfData&& data, std::int32_t standId, double standLat, double standLon, double standHdg,
             bool cargoStand);

  double motion(MotionValue v) const { return motionValues[v]; }

  // Commands. The index tables have five entries; an index outside them is a caller error
  // (std::out_of_range), except throttle 5, which sends nothing.
  void setThrottle(std::int32_t index);
  void setFlaps(std::int32_t index);
  void setGear(std::uint8_t down);
  void engineShutdown();
  void sendEvent(SimClientEvent event, std::uint32_t data) const;
  void setLights(const LightSet& lights) const;

  // The simulator refused to create this aircraft's livery: tells the user, keeps the title out
  // of further matching and gives up with error 81 once too many titles were refused.
  void liveryNotCreated() const { gf_liveryNotCreated(*this); }
};

// Moves the aircraft data into an AI record.
void moveAircraftData(AiAircraft& into, AircraftPerfData&& data);

// The parked light set: nav by "NAV_LIGHTS_WHILE_PARKED", logo on, cabin off at a cargo stand
// and otherwise on (nine times in ten while "RANDOM" is on).
LightSet gf_parkedLights(bool cargoStand);

}  // namespace kvt
