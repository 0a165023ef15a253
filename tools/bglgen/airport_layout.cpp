#include "tools/bglgen/airport_layout.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kvt::bglgen {

namespace {

// Spacing of neighbouring stands in a row (degrees of latitude, about 60 m).
constexpr double kStandSpacingDeg = 0.00054;
// Stands per row before the next row starts.
constexpr int kStandsPerRow = 40;

}  // namespace

BglAirportBuilder gf_layoutAirport(const AirportSpec& spec, std::uint32_t seed) {
  std::mt19937 random(seed);
  BglAirportBuilder airport(spec.icao, spec.altitudeMm);
  airport.filler(0x0019, 24);  // the airport's name record, which the reader passes over
  std::vector<std::vector<BglParking>> lists(static_cast<std::size_t>(std::max(1, spec.lists)));
  const double lonScale = 1.0 / std::max(0.1, std::cos(spec.lat * 3.14159265358979 / 180.0));
  for (int i = 0; i < spec.stands; ++i) {
    BglParking p;
    const int row = i / kStandsPerRow;
    const int column = i % kStandsPerRow;
    p.lat = spec.lat + row * 3 * kStandSpacingDeg;
    p.lon = spec.lon + column * kStandSpacingDeg * lonScale;
    const int kind = static_cast<int>(random() % 10);
    if (kind < 6) {  // gates A, B, C by row
      p.nameCode = 12 + static_cast<std::uint32_t>(row % 26);
      p.type = 8 + static_cast<std::uint32_t>(random() % 3);
      p.radiusM = static_cast<float>(18 + random() % 22);
    } else if (kind < 8) {  // ramp parking "p"
      p.nameCode = 2;
      p.type = 1 + static_cast<std::uint32_t>(random() % 4);
      p.radiusM = static_cast<float>(10 + random() % 12);
    } else {  // cargo
      p.nameCode = 3;
      p.type = 5;
      p.radiusM = static_cast<float>(30 + random() % 15);
    }
    p.number = static_cast<std::uint32_t>(1 + column + 100 * row);
    p.headingDeg = static_cast<float>((random() % 72) * 5);
    if (random() % 4 == 0) p.airlineCodes = {gf_packIdentifier("KLM"), gf_packIdentifier("DAL")};
    lists[static_cast<std::size_t>(i) % lists.size()].push_back(p);
  }
  // One name twice, as add-on sceneries sometimes have it: the smaller stand gets a suffix.
  if (spec.stands >= 2) {
    BglParking twin = lists[0].front();
    twin.radiusM = std::max(2.0f, twin.radiusM - 5.0f);
    twin.lat += kStandSpacingDeg;
    lists[0].push_back(twin);
  }
  for (int h = 0; h < spec.helipads; ++h) {
    airport.helipad(spec.lat - (h + 2) * kStandSpacingDeg, spec.lon, 20.0f + static_cast<float>(random() % 10));
  }
  for (const auto& list : lists) {
    if (!list.empty()) airport.taxiList(list);
  }
  return airport;
}

std::vector<std::uint8_t> gf_sceneryFile(const std::vector<AirportSpec>& airports, std::uint32_t seed) {
  std::vector<BglAirportBuilder> records;
  for (std::size_t i = 0; i < airports.size(); ++i) {
    records.push_back(gf_layoutAirport(airports[i], seed + static_cast<std::uint32_t>(i)));
  }
  return BglBuilder()
      .otherSection(0x65, std::vector<std::uint8_t>(256, 0x11))  // terrain data, passed over
      .airportSection(records)
      .build();
}

}  // namespace kvt::bglgen
