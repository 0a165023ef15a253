#pragma once
// The park airport of the stepped scenarios: stands placed by metres from a point, their airport
// file as the airport-file reader takes it, and the scripted A320 that lands there, taxis south
// and stops beside a stand.
#include <string>
#include <vector>

#include "airports/park_position.h"
#include "tests/support/stepped_world.h"

namespace kvt::test {

// The next point of a script: along the track for the seconds, the ground speed changing evenly
// to its end value, the altitude to its end value (0: a ground report).
ScriptPoint gf_scriptLeg(const ScriptPoint& from, double trackDeg, double endSpeedKt, double seconds,
                         double endAltitudeFt, double verticalSpeedFpm = 0);

// A stand of 25 m radius at the position, heading in degrees.
ParkPosition gf_scenarioStand(const std::string& name, double latitude, double longitude, double headingDeg);
// The same `north` and `east` metres from the point.
ParkPosition gf_scenarioStandNear(const std::string& name, const ScriptPoint& p, double north, double east,
                                  double headingDeg);

// The airport file of the stands (with their gate, ramp, cargo and helipad flags) as the airport-file
// reader takes it, naming the publisher unless it is empty, at the field elevation in feet.
std::string gf_scenarioAirportFileText(const std::vector<ParkPosition>& stands, const std::string& publisher,
                                       double fieldFt);

// EZY12AB, an A320 from 15 nm out on the runway track 090, touching down at the threshold (the
// given position, field elevation in feet), roll-out, a 45-degree exit and a taxi south; then its
// reports end.
ScriptFlight gf_scenarioArrival(double latitude, double longitude, double fieldFt);
// The same arrival ending with a slow roll and a stop; `stop` receives the stopping point.
ScriptFlight gf_scenarioArrivalToStand(double latitude, double longitude, double fieldFt, ScriptPoint& stop);

}  // namespace kvt::test
