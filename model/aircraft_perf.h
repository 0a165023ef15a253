#pragma once
// The record the AI engine builds from a flight identity before it creates an aircraft: the identity
// plus the category-dependent values that shape the take-off and landing motion.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/aircraft_ids.h"
#include "model/flight_identity.h"
#include "refdata/model_category.h"

namespace kvt {

// The per-category take-off and landing values; one row per ModelCategory.
struct CategoryPerformance {
  std::int32_t flareTicks;      // ticks (10 ms) over which the pitch changes in the landing flare
  std::int32_t touchdownTicks;  // ticks over which pitch and bank settle after touchdown
  std::int32_t rotationTicks;   // ticks over which the pitch goes to the rotation pitch
  std::int32_t climbTicks;      // ticks from the rotation pitch to the climb pitch
  double rotationPitchDeg;      // negative is nose up, as the simulator's pitch
  double climbPitchDeg;
};

// The category rows, read-only after static initialisation. Throws std::out_of_range outside 0..5.
const CategoryPerformance& gf_categoryPerformance(ModelCategory category);

// "Light", "Buzjets", ...; throws std::out_of_range outside 0..5.
const std::string& gf_categoryName(ModelCategory category);

// Spread of the take-off angles between aircraft of one category, in percent of the row's value.
inline constexpr double kRotationPitchVariationPercent = 2.5;
inline constexpr double kClimbPitchVariationPercent = 5.0;

// What the construction needs to know of the aircraft type and the random engine. The program's own
// source asks the reference data and the shared random engine; tests give fixed values.
struct PerfSource {
  double halfWingspanNm = 0.0;
  ModelCategory category = kCategoryLarge;
  // Varies a value by a percentage with a random sign (one engine draw per call).
  double (*vary)(double value, double percent) = nullptr;
};

struct AircraftPerfData {
  FlightIdentity identity;
  ModelCategory category = kCategoryLarge;  // the creator stores the type's category
  std::uint8_t cargoFlight = 0;
  std::uint8_t fsltl = 0;                // the chosen livery is an FSLTL livery
  double halfWingspan = 0.0;             // nautical miles
  double staticCgHeight = 0.0;           // feet, 0 until the simulator reports it
  double staticPitch = 0.0;              // radians, 0 until the simulator reports it
  double rotationPitch = 0.0;            // radians, negative is nose up
  double climbPitch = 0.0;               // radians
  std::array<double, 4> motionValues{};  // set by the AI engine per category
  HexId hexId{};
  std::int32_t flareTicks = 0;
  std::int32_t touchdownTicks = 0;
  std::int32_t rotationTicks = 0;
  std::int32_t climbTicks = 0;
  std::string_view liveryTitle;  // a view into the livery list, empty until matched

  AircraftPerfData() = default;
  // Moves the identity in and looks its type up in the reference data.
  explicit AircraftPerfData(FlightIdentity&& source);
  // Moves the identity in and takes the type's values from the given source.
  AircraftPerfData(FlightIdentity&& source, const PerfSource& perf);
};

}  // namespace kvt
