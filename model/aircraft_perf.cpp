/*
 * Turns an aircraft's category into the timing and pitch figures it flies with. A fixed table
 * holds one row per category, and the constructor copies the row's tick counts unchanged but
 * varies its two pitch angles through the given source, so aircraft of one category can differ.
 * Row and name lookups both throw on a category outside the table.
 */
#include "model/aircraft_perf.h"

#include <stdexcept>

#include "core/geo.h"

namespace kvt {

namespace {

// Rows in ModelCategory order 0..5.
const std::array<CategoryPerformance, kCategoryCount> g_categoryRows{{
    {250, 250, 100, 200, -9.0, -15.0},
    {300, 300, 200, 250, -8.0, -18.0},
    {400, 350, 200, 300, -6.0, -16.5},
    {450, 450, 250, 400, -5.0, -12.5},
    {150, 150, 100, 200, -6.0, -20.0},
    {100, 100, 100, 100, -20.0, -30.0},
}};

}  // namespace

const CategoryPerformance& gf_categoryPerformance(ModelCategory category) {
  // Tested before the cast below, which would turn a negative category into a huge index.
  if (category < 0 || category >= kCategoryCount) {
    throw std::out_of_range("aircraft category " + std::to_string(category));
  }
  return g_categoryRows[static_cast<std::size_t>(category)];
}

const std::string& gf_categoryName(ModelCategory category) {
  static const std::array<std::string, kCategoryCount> names{"Light", "Buzjets",  "Large",
                                                             "Heavy", "HighPerf", "Rotorcraft"};
  if (category < 0 || category >= kCategoryCount) {
    throw std::out_of_range("aircraft category " + std::to_string(category));
  }
  return names[static_cast<std::size_t>(category)];
}

AircraftPerfData::AircraftPerfData(FlightIdentity&& source, const PerfSource& perf) {
  identity.copyIdentity(source);
  halfWingspan = perf.halfWingspanNm;
  const CategoryPerformance& row = gf_categoryPerformance(perf.category);
  flareTicks = row.flareTicks;
  touchdownTicks = row.touchdownTicks;
  rotationTicks = row.rotationTicks;
  climbTicks = row.climbTicks;
  // The table holds degrees, the members radians: unvaried, -9.0 becomes about -0.157.
  rotationPitch = perf.vary(row.rotationPitchDeg, kRotationPitchVariationPercent) * kDegToRad;
  climbPitch = perf.vary(row.climbPitchDeg, kClimbPitchVariationPercent) * kDegToRad;
}

}  // namespace kvt
