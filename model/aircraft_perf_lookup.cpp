// The performance record as the program builds it: the type's values from the reference data and
// the take-off angles varied by the calling thread's random engine.
#include <string>

#include "core/random.h"
#include "model/aircraft_perf.h"
#include "refdata/lookups.h"

namespace kvt {

AircraftPerfData::AircraftPerfData(FlightIdentity&& source)
    : AircraftPerfData(std::move(source),
                       PerfSource{gf_halfWingspanNm(source.type), gf_modelCategory(source.type), &gf_randomVariation}) {
}

}  // namespace kvt
