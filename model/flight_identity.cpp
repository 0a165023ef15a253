/*
 * Pads the identity texts into log columns; logLine, logShort and airlineTypeReg are put together
 * from callsign8, route and airlineType, so a width changed in one of those moves the columns of
 * the lines built on it.
 */
#include "model/flight_identity.h"

#include <fmt/format.h>

namespace kvt {

std::string FlightIdentity::airlineType() const { return fmt::format("{:3} {:4}", airline, type); }

std::string FlightIdentity::callsign8() const { return fmt::format("{:8}", callsign); }

std::string FlightIdentity::route() const {
  if (origin.empty() && destination.empty()) {
    // 3 + 2 + 3 columns, the width of two three-letter codes and the arrow, so the airline and
    // type behind it stay aligned.
    return std::string(8, ' ');
  }
  return fmt::format("{:3}->{:3}", origin, destination);
}

std::string FlightIdentity::logLine() const {
  return fmt::format("{} {:8} {} {}", callsign8(), registration, route(), airlineType());
}

std::string FlightIdentity::logShort() const {
  return fmt::format("{} {} {}", callsign8(), registration, airlineType());
}

std::string FlightIdentity::airlineTypeReg() const { return airlineType() + ' ' + registration; }

bool FlightIdentity::hasCallsign() const {
  return !callsign.empty() && callsign != kNoCallsign && callsign.size() <= kMaxCallsignLength;
}

bool FlightIdentity::airlineFromCallsign() {
  // A fourth character must exist, as it has to be a digit: "ABC4DE" sets "ABC", while "ABC" and
  // "ABCD12" leave airline as it was.
  if (callsign.size() <= 3) {
    return false;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (callsign[i] < 'A' || callsign[i] > 'Z') {
      return false;
    }
  }
  if (callsign[3] < '0' || callsign[3] > '9') {
    return false;
  }
  airline = callsign.substr(0, 3);
  return true;
}

// The moved texts of other are left unspecified, so refill them before they are read again.
void FlightIdentity::copyIdentity(FlightIdentity& other) {
  airline = std::move(other.airline);
  type = std::move(other.type);
  origin = std::move(other.origin);
  destination = std::move(other.destination);
  callsign = std::move(other.callsign);
  callsign2 = std::move(other.callsign2);
  callsign3 = std::move(other.callsign3);
  registration = std::move(other.registration);
  flag = other.flag;
}

}  // namespace kvt
