#pragma once
// The stand occupancy invariant: a stand of the park airport is occupied exactly when an aircraft
// holds it (its occupiesStand flag with that stand id), a live holder is parking or parked, and no
// stand has two holders.
#include <string>

namespace kvt::test {

// "" when the invariant holds, else the first stand that breaks it and why.
std::string gf_occupancyMismatch();

}  // namespace kvt::test
