#pragma once
// Flights of the stepped scenarios placed by nautical miles from the user aircraft's default
// position: the point, and a straight flight at a constant altitude and speed from it.
#include <cstdint>
#include <string>

#include "core/geo.h"
#include "tests/support/stepped_world.h"

namespace kvt::test {

// The point north and east of the world's default user position, nautical miles.
GeoPoint gf_nmFromUser(double northNm, double eastNm);

// An A320 flying straight at a constant altitude (0: on the ground) and ground speed from the point
// for the seconds, its first line at t0 and then one every two seconds.
ScriptFlight gf_straightFlight(std::uint32_t hex, const std::string& callsign, const GeoPoint& from, double altitudeFt,
                               double trackDeg, double speedKt, double t0, double seconds);

}  // namespace kvt::test
