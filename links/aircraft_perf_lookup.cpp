// The performance record as the program builds it: the type's values from the reference data and
// the take-off angles varied by the calling thread's random engine.
#include <string>

#include "core/random.h"
#include "links/aircraft_perf.h"

namespace kvt {

// The reference data's lookups (refdata/lookups.h).
ModelCategory gf_modelCategory(const std::string& type);
double gf_halfWingspanNm(const std::string& type);

AircraftPerfData::AircraftPerfData(FlightIdentity&& source)
    : AircraftPerfData(std::move(source),
                       PerfSource{gf_halfWingspanNm(source.type), gf_modelCategory(source.type), &gf_randomVariation}) {}

}  // namespace kvt
