#pragma once
// The records that pass between the AI engine and the SimConnect thread, and the data blocks of
// the data definitions in the layout the simulator sends and expects.
#include <cstdint>
#include <string>

#include "platform/simconnect/simconnect.h"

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
  std::uint32_t objectId = 0;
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

// Definition 404: one aircraft in range (56 bytes).
struct InRangeBlock {
  double heightAboveGround;  // feet
  double groundAltitude;     // feet
  std::int64_t onGround;
  char atcId[kScString32Size];
};
static_assert(sizeof(InRangeBlock) == 56);

// Definition 405: an AI aircraft's resting attitude (16 bytes).
struct StaticAttitudeBlock {
  double staticCgToGround;  // feet
  double staticPitch;       // radians
};
static_assert(sizeof(StaticAttitudeBlock) == 16);

// One client event for one object.
struct ClientEventRequest {
  std::uint32_t objectId;
  std::uint32_t event;  // a SimClientEvent id
  std::uint32_t data;
};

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

// Hex ids of static aircraft are 10000 or less; live flights have larger ones.
inline constexpr std::uint32_t kMaxStaticHexId = 10000;

// One AI aircraft to create. The title is an owned copy: the livery list it came from may be
// rebuilt while the request waits.
struct AiCreateRequest {
  ScInitPosition position{};
  std::string callsign;  // sent as the tail number, reported back as the ATC ID
  std::string liveryTitle;
  std::uint32_t hexId = 0;
};

// One creation the simulator accepted, kept until its object is matched by ATC ID, refused or
// given up.
struct SentCreation {
  std::uint32_t packetId = 0;
  std::uint32_t hexId = 0;
  std::string callsign;
  std::uint64_t sentFrame = 0;  // the frame count when it was sent
};

namespace SimResultKind {
inline constexpr std::uint32_t LiveCreated = 0;
inline constexpr std::uint32_t StaticCreated = 1;
inline constexpr std::uint32_t ObjectRemoved = 2;
inline constexpr std::uint32_t OtherInRange = 3;
inline constexpr std::uint32_t StaticCg = 4;
// The creation was never made: refused at the call, dropped in the error stop, or never answered.
// The engine forgets the aircraft (and may try it again); the livery is not to blame.
inline constexpr std::uint32_t CreationLost = 5;
inline constexpr std::uint32_t CreationFailed = 6;  // the simulator refused the livery
}  // namespace SimResultKind

// One result for the AI engine.
struct SimResult {
  std::uint32_t objectId = 0;
  std::uint32_t hexIdOrOnGround = 0;  // the hex id, or SIM ON GROUND for kind 3
  std::uint32_t spare = 0;            // always 0
  std::uint32_t kind = 0;             // a SimResultKind value
  double value1 = 0.0;
  double value2 = 0.0;
};

}  // namespace kvt
