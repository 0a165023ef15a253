/*
 * Builds a scenario's stands, airport file text and scripted A320 arrival from metres, degrees and
 * feet. A stand holds its heading in radians and its radius in nautical miles, and the file text
 * converts both back. The arrival is a chain of legs, each starting from the point the last one
 * returned, so changing one leg moves every later point and time. The arrival to a stand extends
 * the same chain.
 */
#include "tests/support/scenario_airport.h"

#include <fmt/format.h>

#include <cmath>

#include "core/geo.h"
#include "core/paths.h"
#include "tests/support/files.h"

namespace kvt::test {

namespace {

constexpr double kMetresPerNm = 1852.0;
constexpr double kStandRadiusMetres = 25.0;
constexpr double kFeetPerNmGlide = 318;  // a 3-degree glide path

}  // namespace

ScriptPoint gf_scriptLeg(const ScriptPoint& from, double trackDeg, double endSpeedKt, double seconds,
                         double endAltitudeFt, double verticalSpeedFpm) {
  // The mean of both speeds gives the distance flown while the speed changes evenly: from 128 to
  // 20 kt in 35 s that is 74 kt for 35 s, about 0.72 nm. The speed stored is then replaced by the
  // end speed, from which the next leg starts.
  ScriptPoint p = gf_pointAfter(from, trackDeg, (from.groundSpeedKt + endSpeedKt) / 2, seconds, 0);
  p.groundSpeedKt = endSpeedKt;
  p.altitudeFt = endAltitudeFt;
  p.verticalSpeedFpm = verticalSpeedFpm;
  return p;
}

ParkPosition gf_scenarioStand(const std::string& name, double latitude, double longitude, double headingDeg) {
  ParkPosition p;
  p.name = name;
  p.lat = latitude;
  p.lon = longitude;
  p.heading = headingDeg * kDegToRad;
  p.radius = kStandRadiusMetres / kMetresPerNm;
  return p;
}

ParkPosition gf_scenarioStandNear(const std::string& name, const ScriptPoint& p, double north, double east,
                                  double headingDeg) {
  // Degrees of latitude per metre. The longitude offset is also divided by the cosine of the
  // latitude, so at 60 degrees a metre east takes twice as many degrees; the point must not lie at
  // a pole.
  const double latPerMetre = 1.0 / (kNmPerDegreeLat * kMetresPerNm);
  return gf_scenarioStand(name, p.latitude + north * latPerMetre,
                          p.longitude + east * latPerMetre / std::cos(p.latitude * kDegToRad), headingDeg);
}

std::string gf_scenarioAirportFileText(const std::vector<ParkPosition>& stands, const std::string& publisher,
                                       double fieldFt) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"Kestrove\"/><info name=\"version\" "
      "value=\"1.0.0\"/><info name=\"date\" value=\"Dec 21, 2025\"/></meta>\n<parameters><parameter "
      "name=\"airport_name\" value=\"Scenario Field\"/>";
  if (!publisher.empty()) text += fmt::format("<parameter name=\"publisher\" value=\"{}\"/>", publisher);
  text += fmt::format("<parameter name=\"altitude\" value=\"{:.0f}\"/></parameters>\n<parkpositions>", fieldFt);
  for (const ParkPosition& p : stands) {
    text +=
        fmt::format("<parkpos id=\"{}\" latitude=\"{:.8f}\" longitude=\"{:.8f}\" heading=\"{:.1f}\" radius=\"{:.1f}\"",
                    p.name, p.lat, p.lon, p.heading * kRadToDeg, p.radius * kMetresPerNm);
    if (p.heli) text += " heli=\"true\"";
    if (p.cargo) text += " cargo=\"true\"";
    if (p.ramp) text += " ramp=\"true\"";
    text += "/>";
  }
  return text + "</parkpositions>\n";
}

ScriptFlight gf_scenarioArrival(double latitude, double longitude, double fieldFt) {
  const double lonPerNm = 1.0 / (kNmPerDegreeLat * std::cos(latitude * kDegToRad));
  ScriptFlight f;
  f.hexId = HexId{4000010};
  f.callsign = "EZY12AB";
  f.type = "A320";
  f.registration = "GEZAB";
  f.origin = "EGLL";
  f.destination = "LSXX";
  // Starts 15 nm west of the given position and 15 * 318 = 4770 ft above the field. The next leg
  // averages 155 kt for 348 s, 14.98 nm, and so ends just short of that position.
  ScriptPoint p{0, latitude, longitude - 15 * lonPerNm, fieldFt + 15 * kFeetPerNmGlide, 180, 90, -900};
  f.points.push_back(p);
  p = gf_scriptLeg(p, 90, 130, 348, fieldFt + 30, -700);
  f.points.push_back(p);
  p = gf_scriptLeg(p, 90, 128, 6, fieldFt, 0);  // touchdown
  f.points.push_back(p);
  p = gf_scriptLeg(p, 90, 20, 35, fieldFt);  // roll-out
  f.points.push_back(p);
  p = gf_scriptLeg(p, 135, 15, 40, fieldFt);  // the exit
  f.points.push_back(p);
  p = gf_scriptLeg(p, 180, 15, 60, fieldFt);  // taxi
  f.points.push_back(p);
  return f;
}

ScriptFlight gf_scenarioArrivalToStand(double latitude, double longitude, double fieldFt, ScriptPoint& stop) {
  ScriptFlight f = gf_scenarioArrival(latitude, longitude, fieldFt);
  const ScriptPoint p = gf_scriptLeg(f.points.back(), 180, 4, 20, fieldFt);
  f.points.push_back(p);
  stop = ScriptPoint{p.t + 10, p.latitude, p.longitude, fieldFt, 0, 180, 0};
  f.points.push_back(stop);
  // Repeats the stop 5 s later, because the world feeds lines only up to the last point's time.
  f.points.push_back(ScriptPoint{stop.t + 5, stop.latitude, stop.longitude, fieldFt, 0, 180, 0});
  return f;
}

}  // namespace kvt::test
