#pragma once
// Parsing one RealTraffic traffic line into a TrafficReport, with the filters that decide which live
// flights the program wants. Pure: everything the filters read of the rest of the program comes in a
// TrafficFilter snapshot, so the reader thread never reads main-loop data directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "links/traffic_report.h"

namespace kvt {

// What the filters need of the program's state, copied as a whole (never read half-updated).
struct TrafficFilter {
  double userLatitude = 0.0;  // degrees
  double userLongitude = 0.0;
  double lateralRangeNm = 0.0;
  std::optional<double> referenceElevation;  // the park airport's altitude, feet, while it is loaded
  bool parkAirportSet = false;
  double parkAirportLatitude = 0.0;
  double parkAirportLongitude = 0.0;
  double parkAirportAltitude = 0.0;  // feet
  bool autoRangeAt10 = false;
  bool parkingActive = false;
};

// Field error codes of a traffic line; a line with one is dropped without a log line.
enum TrafficLineError : int {
  kErrHexId = 640,
  kErrAltitude = 641,
  kErrTrack = 648,
  kErrTrueAirspeed = 691,
  kErrTimestamp = 741,
  kErrLatitude = 742,
  kErrLongitude = 743,
  kErrPosition = 744,
  kErrHeading = 745,
  kErrHeadingRange = 746,
  kErrGroundSpeed = 747,
  kErrVerticalSpeed = 748,
  kErrRoll = 750,
};

enum class LineOutcome { Report, Dropped, FieldError };

struct LineResult {
  LineOutcome outcome = LineOutcome::Dropped;
  int errorCode = 0;  // one of TrafficLineError for FieldError
};

// A datagram that names a ground vehicle; ignored whole.
bool gf_isVehicleLine(std::string_view datagram);

// Splits at ","; every text between two commas is a field, the text after the last comma only when
// it is not empty. The views point into the datagram; fields is emptied first and keeps its room.
void gf_splitTrafficFields(std::string_view datagram, std::vector<std::string_view>& fields);

// The earliest traffic time taken as real (2000-01-01): older values are garbled fields.
inline constexpr double kEarliestTrafficTime = 946684800.0;
// How far ahead of this PC's clock a traffic time may be.
inline constexpr double kMaxTrafficTimeAheadS = 86400.0;
// How far ahead of the traffic clock (the newest line's time) a line's time may be: lines arrive within
// seconds of their time, so a minute ahead is a wrong stamp (error 741).
inline constexpr double kMaxAheadOfTrafficClockS = 60.0;

// Parses the fields of one line against the filter. lastTimestamp is the traffic clock (0: none yet)
// and receives the line's timestamp as soon as it is read and valid (also when the line is dropped
// later, also when it is refused for lying more than kMaxAheadOfTrafficClockS ahead of the clock);
// nowSeconds is this PC's clock, used only to refuse timestamps far ahead of it. When collected is not null, it receives the callsign
// field of a line in range that is worth collecting (else it is left empty). On Report, report is
// filled (dueTick left 0).
LineResult gf_parseTrafficLine(const std::vector<std::string_view>& fields, const TrafficFilter& filter,
                               double nowSeconds, double& lastTimestamp, std::string_view* collected,
                               TrafficReport& report);

// The true airspeed assumed for a report that gives none, by altitude in feet.
double gf_defaultTrueAirspeed(double altitudeFt);

}  // namespace kvt
