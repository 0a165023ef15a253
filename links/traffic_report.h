#pragma once
// One parsed RealTraffic traffic line as the AI engine takes it from the traffic queue.
#include <cstdint>

#include "model/aircraft_ids.h"
#include "model/flight_identity.h"

namespace kvt {

struct TrafficReport {
  FlightIdentity identity;  // airline empty, callsign2/callsign3 empty, flag 0
  double latitude = 0.0;    // degrees
  double longitude = 0.0;   // degrees
  double roll = 0.0;        // radians, the line's roll with its sign inverted
  bool rollValid = false;
  double heading = 0.0;  // true heading, radians
  bool headingValid = false;
  double altitude = 0.0;       // feet, 0 when taken to be on the ground
  double groundSpeed = 0.0;    // knots
  double track = 0.0;          // degrees
  double verticalSpeed = 0.0;  // as sent
  double trueAirspeed = 0.0;   // knots
  std::int32_t dueTick = 0;    // AI tick at which the report is due
  bool airborne = false;
  std::uint8_t sampleFlag = 0;  // used by the AI engine
  bool headingFromLine = false;
  double timestamp = 0.0;  // seconds since 1970
  HexId hexId{};
};

}  // namespace kvt
