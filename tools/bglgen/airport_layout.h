#pragma once
// A believable add-on airport for generated scenery: rows of gates and ramp stands around a
// reference point, a cargo apron, helipads and one pair of clashing stand names, laid out from
// a seed so that the same seed always gives the same file.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bglgen/bgl_builder.h"

namespace kvt::bglgen {

struct AirportSpec {
  std::string icao;
  double lat = 0;
  double lon = 0;
  int stands = 20;  // parking entries (helipads come on top)
  int helipads = 1;
  std::int32_t altitudeMm = 0;
  // Split the stands over this many taxi-parking lists, as large airports do.
  int lists = 1;
};

// The airport record that the description asks for.
BglAirportBuilder gf_layoutAirport(const AirportSpec& spec, std::uint32_t seed);
// A whole scenery file with the airports (and a few sections that are no airports).
std::vector<std::uint8_t> gf_sceneryFile(const std::vector<AirportSpec>& airports, std::uint32_t seed);

}  // namespace kvt::bglgen
