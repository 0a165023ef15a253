#pragma once
// The records that pass between the AI engine and the simulator link, and the data blocks of the
// definitions the engine fills or reads, in the layout the simulator sends and expects. The blocks
// only the link reads are in sim_wire_blocks.h.
#include <cstdint>
#include <string>

#include "model/aircraft_ids.h"

namespace kvt {

// Definition 402: the position block of an AI aircraft (64 bytes).
struct PositionBlock {
  double latitude;       // degrees
  double longitude;      // degrees
  double pitch;          // radians
  double bank;           // radians
  double heading;        // true, radians
  double altitude;       // feet
  double verticalSpeed;  // feet per second
  double trueAirspeed;   // knots
};
static_assert(sizeof(PositionBlock) == 64);

// One position for one AI object; object id 0 while the aircraft has no object yet.
struct PositionUpdate {
  PositionBlock block;
  ObjectId objectId = kNoObject;
};

// Definition 401: spoilers and the two throttle levers (24 bytes), in percent.
struct SpoilersThrottlesBlock {
  double spoilers;
  double throttle1;
  double throttle2;
};
static_assert(sizeof(SpoilersThrottlesBlock) == 24);

// Definition 403: the user aircraft's data set (96 bytes).
struct UserAircraftState {
  double latitude = 0.0;           // degrees
  double longitude = 0.0;          // degrees
  double pitch = 0.0;              // radians
  double bank = 0.0;               // radians
  double heading = 0.0;            // true, radians
  double altitude = 0.0;           // feet, never below 0
  double heightAboveGround = 0.0;  // feet
  double groundVelocity = 0.0;     // knots
  std::int64_t zuluTime = 0;       // seconds since midnight UTC
  std::int64_t zuluDayOfYear = 0;  // 1 for 1 January
  std::int64_t zuluYear = 0;
  std::int64_t lightStates = 0;
};
static_assert(sizeof(UserAircraftState) == 96);

// The seven light values of gf_setLights, in this order.
struct LightSet {
  std::uint32_t nav;
  std::uint32_t beacon;
  std::uint32_t landing;
  std::uint32_t taxi;
  std::uint32_t strobes;
  std::uint32_t logo;
  std::uint32_t cabin;
};

// Where a new AI aircraft starts. Angles in degrees, unlike the position blocks.
struct CreatePosition {
  double latitude;   // degrees
  double longitude;  // degrees
  double altitude;   // feet
  double pitch;      // degrees
  double bank;       // degrees
  double heading;    // degrees
  std::uint32_t onGround;
  std::uint32_t airspeed;  // knots
};

// One AI aircraft to create. The title is an owned copy: the livery list it came from may be
// rebuilt while the request waits.
struct AiCreateRequest {
  CreatePosition position{};
  std::string callsign;  // sent as the tail number, reported back as the ATC ID
  std::string liveryTitle;
  HexId hexId{};
};

}  // namespace kvt
