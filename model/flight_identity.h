#pragma once
// The texts that identify one flight, carried by value by traffic reports, AI aircraft records and
// learned stand options, and the fixed column layout every flight log line uses.
#include <cstdint>
#include <string>

namespace kvt {

// Longest callsign the simulator accepts as a tail number.
inline constexpr std::size_t kMaxCallsignLength = 8;
// The simulator's tail number and ATC id fields hold 31 characters and their end: a hard limit for any
// text that may become one (a longer one leaves an object nothing can find again).
inline constexpr std::size_t kMaxTailNumberLength = 31;
// Airport codes are 3 (IATA) or 4 (ICAO) characters; local codes a few more. Longer texts are no code.
inline constexpr std::size_t kMaxAirportCodeLength = 8;
// Placeholder callsign some feeds send for a flight without one.
inline constexpr const char* kNoCallsign = "@@@@@@@@";

struct FlightIdentity {
  std::string airline;      // ICAO airline code, 3 letters when known
  std::string type;         // ICAO aircraft type
  std::string origin;       // origin airport code as received
  std::string destination;  // destination airport code as received
  std::string callsign;
  std::string callsign2;  // kept by the AI engine; empty in a traffic report
  std::string callsign3;  // kept by the AI engine; empty in a traffic report
  std::string registration;
  std::uint8_t flag = 0;  // set once the coupled-callsign search has run

  // "{:3} {:4}" of airline and type; longer texts are printed whole.
  std::string airlineType() const;
  // The callsign left-aligned in 8 columns.
  std::string callsign8() const;
  // "ORG->DST" with each code in at least 3 columns, or 8 blanks without either code.
  std::string route() const;
  // The standard flight columns: callsign, registration, route, airline and type.
  std::string logLine() const;
  // Callsign in 8 columns, then the registration unpadded and airline and type.
  std::string logShort() const;
  // Airline and type, one blank, registration.
  std::string airlineTypeReg() const;
  // A callsign is present, is not the placeholder and fits the simulator's tail number.
  bool hasCallsign() const;
  // Three upper-case letters and a digit at the start of the callsign name the airline: sets it.
  bool airlineFromCallsign();
  // Moves the eight texts of another identity in and copies its flag.
  void copyIdentity(FlightIdentity& other);
};

// For any two records that begin with airline and type texts.
template <typename A, typename B>
bool sameAirlineType(const A& a, const B& b) {
  return a.airline == b.airline && a.type == b.type;
}

}  // namespace kvt
