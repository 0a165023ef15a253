#pragma once
// The ids on the simulator connection, each kind its own type so that one kind cannot stand in
// for another: simulator objects and the engine's hex ids (model/aircraft_ids.h), sent packets, the
// program's system events, requests, data definitions and client events, and the one notification
// group.
#include <cstdint>

#include "model/aircraft_ids.h"

namespace kvt {

// The serial number the simulator gave a sent packet.
enum class PacketId : std::uint32_t {};

enum class SimEvent : std::uint32_t {
  Sim = 201,
  ObjectAdded = 202,
  ObjectRemoved = 203,
  Frame = 204,
  FlightLoaded = 205,
};

enum class SimRequest : std::uint32_t {
  AircraftInRange = 101,
  StaticCg = 102,
  ReleaseControl = 103,
  CreateAi = 104,
  RemoveAi = 105,
  UserTitle = 106,
  UserModel = 107,
  UserOnGround = 108,
  UserPosition = 109,
  FlightPlan = 110,
};

enum class SimDefinition : std::uint32_t {
  SpoilersThrottles = 401,
  Position = 402,
  UserState = 403,
  InRange = 404,
  StaticAttitude = 405,
  UserTitle = 407,
  UserModel = 408,
  UserOnGround = 409,
};

enum class SimClientEvent : std::uint32_t {
  BeaconLightsSet = 206,
  NavLightsSet = 207,
  TaxiLightsSet = 208,
  StrobesSet = 209,
  LandingLightsSet = 210,
  CabinLightsSet = 211,
  LogoLightsSet = 212,
  AllLightsToggle = 213,
  FreezeLatitudeLongitudeSet = 214,
  FreezeAltitudeSet = 215,
  FreezeAttitudeSet = 216,
  FlapsSet = 217,
  SpoilersSet = 218,
  GearSet = 219,
  EngineAutoStart = 220,
  EngineAutoShutdown = 221,
  ThrottleSet = 222,
};

inline constexpr std::uint32_t kSimGroup = 301;

// The number an id is on the wire.
constexpr std::uint32_t gf_idValue(PacketId id) { return static_cast<std::uint32_t>(id); }
constexpr std::uint32_t gf_idValue(SimEvent id) { return static_cast<std::uint32_t>(id); }
constexpr std::uint32_t gf_idValue(SimRequest id) { return static_cast<std::uint32_t>(id); }
constexpr std::uint32_t gf_idValue(SimDefinition id) { return static_cast<std::uint32_t>(id); }
constexpr std::uint32_t gf_idValue(SimClientEvent id) { return static_cast<std::uint32_t>(id); }

}  // namespace kvt
