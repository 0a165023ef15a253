#pragma once
// The two ids of an AI aircraft, each its own type so that one cannot stand in for the other: the
// simulator's object and the engine's hex id. They become numbers only on the wire and in texts
// (gf_idValue).
#include <cstdint>

namespace kvt {

// An object in the simulator; 0 is no object.
enum class ObjectId : std::uint32_t {};
// The engine's id of one aircraft: 10000 or less for static aircraft, larger for live flights.
enum class HexId : std::uint32_t {};

// The object id of an aircraft that has no object (yet, or any more).
inline constexpr ObjectId kNoObject{};

// Hex ids of static aircraft are 10000 or less; live flights have larger ones.
inline constexpr std::uint32_t kMaxStaticHexId = 10000;

// The number an id is on the wire and in texts.
constexpr std::uint32_t gf_idValue(ObjectId id) { return static_cast<std::uint32_t>(id); }
constexpr std::uint32_t gf_idValue(HexId id) { return static_cast<std::uint32_t>(id); }

// The hex id a number names: the hex field of a traffic report.
constexpr HexId gf_hexId(std::uint32_t number) { return HexId{number}; }
// The hex id of a static aircraft's number (the engine's static counter, 0..9999).
constexpr HexId gf_staticHexId(std::int32_t number) { return HexId{static_cast<std::uint32_t>(number)}; }

// Whether the hex id is one of a static aircraft rather than of a live flight.
constexpr bool gf_isStaticHexId(HexId id) { return gf_idValue(id) <= kMaxStaticHexId; }

}  // namespace kvt
