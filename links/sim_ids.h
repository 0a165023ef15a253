#pragma once
// The program's own ids on the simulator connection: system events, requests, data definitions,
// client events and the one notification group. They appear only on the connection.
#include <cstdint>

namespace kvt {

namespace SimEvent {
inline constexpr std::uint32_t Sim = 201;
inline constexpr std::uint32_t ObjectAdded = 202;
inline constexpr std::uint32_t ObjectRemoved = 203;
inline constexpr std::uint32_t Frame = 204;
inline constexpr std::uint32_t FlightLoaded = 205;
}  // namespace SimEvent

namespace SimRequest {
inline constexpr std::uint32_t AircraftInRange = 101;
inline constexpr std::uint32_t StaticCg = 102;
inline constexpr std::uint32_t ReleaseControl = 103;
inline constexpr std::uint32_t CreateAi = 104;
inline constexpr std::uint32_t RemoveAi = 105;
inline constexpr std::uint32_t UserTitle = 106;
inline constexpr std::uint32_t UserModel = 107;
inline constexpr std::uint32_t UserOnGround = 108;
inline constexpr std::uint32_t UserPosition = 109;
inline constexpr std::uint32_t FlightPlan = 110;
}  // namespace SimRequest

namespace SimDefinition {
inline constexpr std::uint32_t SpoilersThrottles = 401;
inline constexpr std::uint32_t Position = 402;
inline constexpr std::uint32_t UserState = 403;
inline constexpr std::uint32_t InRange = 404;
inline constexpr std::uint32_t StaticAttitude = 405;
inline constexpr std::uint32_t UserTitle = 407;
inline constexpr std::uint32_t UserModel = 408;
inline constexpr std::uint32_t UserOnGround = 409;
}  // namespace SimDefinition

namespace SimClientEvent {
inline constexpr std::uint32_t BeaconLightsSet = 206;
inline constexpr std::uint32_t NavLightsSet = 207;
inline constexpr std::uint32_t TaxiLightsSet = 208;
inline constexpr std::uint32_t StrobesSet = 209;
inline constexpr std::uint32_t LandingLightsSet = 210;
inline constexpr std::uint32_t CabinLightsSet = 211;
inline constexpr std::uint32_t LogoLightsSet = 212;
inline constexpr std::uint32_t AllLightsToggle = 213;
inline constexpr std::uint32_t FreezeLatitudeLongitudeSet = 214;
inline constexpr std::uint32_t FreezeAltitudeSet = 215;
inline constexpr std::uint32_t FreezeAttitudeSet = 216;
inline constexpr std::uint32_t FlapsSet = 217;
inline constexpr std::uint32_t SpoilersSet = 218;
inline constexpr std::uint32_t GearSet = 219;
inline constexpr std::uint32_t EngineAutoStart = 220;
inline constexpr std::uint32_t EngineAutoShutdown = 221;
inline constexpr std::uint32_t ThrottleSet = 222;
}  // namespace SimClientEvent

inline constexpr std::uint32_t kSimGroup = 301;

}  // namespace kvt
