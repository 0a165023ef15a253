#include "links/traffic_line.h"

#include <charconv>
#include <cmath>
#include "core/geo.h"
#include "links/rt_text.h"

namespace kvt {

namespace {

// Longest registration taken from a line; longer texts are garbled.
constexpr std::size_t kMaxRegistrationLength = 12;
// Longest callsign taken from a line: it may become the tail number. Longer texts are garbled.
constexpr std::size_t kMaxLineCallsignLength = kMaxTailNumberLength;
// Longest ICAO type designator.
constexpr std::size_t kMaxTypeLength = 4;
// Ground rules: below this altitude a report may be near the ground.
constexpr double kGroundRuleCeilingFt = 14000.0;
// Reference elevation used while no park airport is loaded.
constexpr double kNoReferenceElevationFt = -1000.0;
// Height above the reference and the ground speed up to which a report still counts as on the ground
// (altimeter and position noise of a rolling aircraft).
constexpr double kNearFt = 45.0;
constexpr double kNearMaxKt = 120.0;
constexpr double kLowFt = 90.0;
constexpr double kLowMaxKt = 80.0;
constexpr double kLowestFt = 120.0;
constexpr double kLowestMaxKt = 43.0;
// Ground speed at or below which a report is on the ground at any altitude.
constexpr double kGroundOnlySpeedKt = 35.0;
// Farther above the park airport than this, an airborne report is dropped while the automatic range
// is at its 10 nm step and parking is active.
constexpr double kMaxAirborneAboveParkFt = 3000.0;
// Ground traffic is taken only this close to the park airport.
constexpr double kGroundTrafficRadiusNm = 5.0;

std::string_view lf_field(const std::vector<std::string_view>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string_view{};
}

// A finite number at the start of the field, in the locale-independent grammar.
bool lf_number(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return ec == std::errc{} && std::isfinite(value);
}

// "null" (and texts that are not printable) mean "not given".
std::string_view lf_text(std::string_view text) {
  if (text == "null" || !gf_isPrintableText(text)) {
    return {};
  }
  return text;
}

// An identity text longer than its field can hold is garbled: "not given".
std::string_view lf_boundedText(std::string_view text, std::size_t maxLength) {
  text = lf_text(text);
  return text.size() > maxLength ? std::string_view{} : text;
}

LineResult lf_error(int code) { return LineResult{LineOutcome::FieldError, code}; }
constexpr LineResult kDropped{LineOutcome::Dropped, 0};

bool lf_groundByRules(double altitude, double groundSpeed, const TrafficFilter& filter) {
  if (altitude < kGroundRuleCeilingFt) {
    const double reference = filter.referenceElevation.value_or(kNoReferenceElevationFt);
    const double d = altitude - reference;
    const double ad = std::fabs(d);
    // Close above the airport and slow enough for that height: rolling, not flying.
    if (d <= 0 || (ad <= kNearFt && groundSpeed <= kNearMaxKt) || (ad <= kLowFt && groundSpeed <= kLowMaxKt) ||
        (ad <= kLowestFt && groundSpeed <= kLowestMaxKt)) {
      return true;
    }
  }
  return groundSpeed <= kGroundOnlySpeedKt;
}

}  // namespace

bool gf_isVehicleLine(std::string_view datagram) { return datagram.find(" VEH") != std::string_view::npos; }

void gf_splitTrafficFields(std::string_view datagram, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = datagram.find(',', start);
    if (comma == std::string_view::npos) {
      if (start < datagram.size()) {
        fields.push_back(datagram.substr(start));
      }
      return;
    }
    fields.push_back(datagram.substr(start, comma - start));
    start = comma + 1;
  }
}

double gf_defaultTrueAirspeed(double altitudeFt) {
  if (altitudeFt <= 2000) return 180;
  if (altitudeFt <= 5000) return 220;
  if (altitudeFt <= 10000) return 250;
  if (altitudeFt <= 20000) return 350;
  return 430;
}

LineResult gf_parseTrafficLine(const std::vector<std::string_view>& fields, const TrafficFilter& filter,
                               double nowSeconds, double& lastTimestamp, std::string_view* collected,
                               TrafficReport& report) {
  report = TrafficReport{};
  // 1. Timestamp: the traffic clock moves only on a plausible one.
  double timestamp = 0;
  if (!lf_number(lf_field(fields, 14), timestamp) || timestamp < kEarliestTrafficTime ||
      timestamp > nowSeconds + kMaxTrafficTimeAheadS) {
    return lf_error(kErrTimestamp);
  }
  // A line stamped far ahead of the traffic clock is not taken: its flight would wait for that time
  // before it took another report. The clock follows it all the same, so a timeline that moves on
  // (RealTraffic's history played from a later time) loses only its first line.
  const double clockBefore = lastTimestamp;
  lastTimestamp = timestamp;
  if (clockBefore > 0 && timestamp > clockBefore + kMaxAheadOfTrafficClockS) return lf_error(kErrTimestamp);
  report.timestamp = timestamp;

  // 2. Registration.
  const std::string_view registration = lf_boundedText(lf_field(fields, 11), kMaxRegistrationLength);
  if (registration.empty() && lf_field(fields, 15) == "F") {
    return kDropped;
  }

  // 3, 4. Position.
  double lat = 0;
  double lon = 0;
  if (!lf_number(lf_field(fields, 2), lat)) return lf_error(kErrLatitude);
  if (!lf_number(lf_field(fields, 3), lon)) return lf_error(kErrLongitude);
  if (lat < -90 || lat > 90 || lon < -180 || lon > 180 || !gf_isValidPosition(lat, lon)) {
    return lf_error(kErrPosition);
  }
  report.latitude = lat;
  report.longitude = lon;

  // 5. Range.
  const GeoPoint position{lat, lon};
  const double distance = GeoPoint{filter.userLatitude, filter.userLongitude}.distanceNm(position);
  if (!(distance <= filter.lateralRangeNm)) {
    return kDropped;
  }

  // 6. Callsign collection.
  const std::string_view callsignField = lf_boundedText(lf_field(fields, 9), kMaxLineCallsignLength);
  if (collected != nullptr && !callsignField.empty() && callsignField.find('@') == std::string_view::npos) {
    *collected = callsignField;
  }

  // 7, 8. Type and category.
  std::string_view type = lf_text(lf_field(fields, 10));  // longer than a type designator: dropped below
  if (type == "0" || type == "ZZZZ") {
    type = {};
  }
  const std::string_view emitter = lf_field(fields, 28);
  if (emitter == "B1" || emitter == "B2" || emitter == "B4" || emitter == "C1" || emitter == "C2") {
    return kDropped;
  }
  if (!type.empty() && (type.size() > kMaxTypeLength || type == "GRND" || type == "GLID" || type == "SERV" ||
                        type == "BALL" || type == "PARA" || type == "SHIP")) {
    return kDropped;
  }

  // 9. True heading, trusted only from ADS-B.
  if (lf_field(fields, 17) == "adsb_icao") {
    double h = 0;
    if (!lf_number(lf_field(fields, 25), h)) return lf_error(kErrHeading);
    if (h > 360) return lf_error(kErrHeadingRange);
    if (h == 0) {
      report.heading = kTwoPi;
      report.headingValid = true;
    } else if (h > 0) {
      report.heading = h * kDegToRad;
      report.headingValid = true;
    }
    report.headingFromLine = report.headingValid;
  }

  // 10. Hex id.
  const std::string_view hexField = lf_field(fields, 1);
  std::uint32_t hexNumber = 0;
  const auto [hexEnd, hexEc] = std::from_chars(hexField.data(), hexField.data() + hexField.size(), hexNumber);
  (void)hexEnd;
  if (hexEc != std::errc{}) return lf_error(kErrHexId);
  const HexId hexId = gf_hexId(hexNumber);
  if (gf_isStaticHexId(hexId)) return kDropped;
  report.hexId = hexId;

  // 11. Ground speed.
  double gs = 0;
  if (!lf_number(lf_field(fields, 8), gs)) return lf_error(kErrGroundSpeed);
  report.groundSpeed = gs;

  // 12. A flight needs a registration or a callsign.
  if (registration.empty() && (callsignField.empty() || callsignField.find('@') != std::string_view::npos)) {
    return kDropped;
  }

  // 13. Altitude and the ground rules.
  double altitude = 0;
  if (!lf_number(lf_field(fields, 4), altitude)) return lf_error(kErrAltitude);
  if (altitude <= 0 || lf_groundByRules(altitude, gs, filter)) {
    altitude = 0;
  }
  report.altitude = altitude;
  report.airborne = altitude != 0;
  if (report.airborne && filter.autoRangeAt10 && filter.parkingActive &&
      !(altitude - filter.parkAirportAltitude <= kMaxAirborneAboveParkFt)) {
    return kDropped;
  }

  // 14. Callsign.
  std::string_view callsign = callsignField;
  if (callsign.starts_with("TOW ") || callsign == "ERARMTR0") {
    return kDropped;
  }
  if (callsign.find('@') != std::string_view::npos) {
    callsign = {};
  }

  // 15. Ground traffic only at the park airport.
  if (!report.airborne && !(filter.parkAirportSet &&
                            GeoPoint{filter.parkAirportLatitude, filter.parkAirportLongitude}.distanceNm(position) <=
                                kGroundTrafficRadiusNm)) {
    return kDropped;
  }

  // 16. Track.
  const std::string_view trackField = lf_field(fields, 7);
  double track = 0;
  if (!trackField.empty() && !lf_number(trackField, track)) return lf_error(kErrTrack);
  if (track == 0 && report.headingValid) {
    track = report.heading * kRadToDeg;
  }
  report.track = track;

  // 17. Vertical speed.
  if (!lf_number(lf_field(fields, 5), report.verticalSpeed)) return lf_error(kErrVerticalSpeed);

  // 19. Roll, airborne only.
  if (report.airborne) {
    double roll = 0;
    if (!lf_number(lf_field(fields, 23), roll)) return lf_error(kErrRoll);
    if (roll != -1 && roll != 0) {
      report.roll = -roll * kDegToRad;
      report.rollValid = true;
    }
  }

  // 20. True airspeed.
  double tas = 0;
  if (!lf_number(lf_field(fields, 20), tas)) return lf_error(kErrTrueAirspeed);
  report.trueAirspeed = tas == -1 ? gf_defaultTrueAirspeed(altitude) : tas;

  // 7, 14, 18. The texts, copied only for a report that is kept.
  report.identity.type = type;
  report.identity.callsign = callsign;
  report.identity.registration = registration;
  report.identity.origin = lf_boundedText(lf_field(fields, 12), kMaxAirportCodeLength);
  report.identity.destination = lf_boundedText(lf_field(fields, 13), kMaxAirportCodeLength);
  return LineResult{LineOutcome::Report, 0};
}

}  // namespace kvt
