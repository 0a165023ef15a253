// Traffic lines through the real splitter and parser: every filter, every field error, the ground
// rules, vehicle lines and the traffic clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tests/support/typed_ids.h"
#include "links/traffic_line.h"

namespace kvt {
namespace {

// The receiving side's notion of now, handed to each parse. It lies 9.75 s after kLineTime, so the
// default line looks slightly old, and stamps far beyond kNow are refused even when there is no
// traffic clock yet.
constexpr double kNow = 1710000000.0;
// Time stamp of the default line, the same number as the text in field 14. The quarter second is
// exact in binary, so stamps built from it with whole-second offsets survive being printed with
// two decimals and read back.
constexpr double kLineTime = 1709999990.25;
// Degrees to radians. Roll and heading come out of the parser in radians, while track stays in
// degrees.
constexpr double kRad = std::numbers::pi / 180.0;

// One airborne ADS-B line near the user, with per-field overrides.
std::string lf_line(const std::vector<std::pair<int, std::string>>& overrides = {}) {
  // Tests address these 29 fields by zero-based index: 1 hex id, 2 and 3 position, 4 altitude, 5
  // vertical speed, 7 track, 8 ground speed, 9 callsign, 10 type, 11 registration, 12 and 13
  // route, 14 time stamp, 15 source, 17 message type, 20 true airspeed, 23 roll, 25 true heading,
  // 28 emitter category. Inserting or removing an entry shifts the meaning of the overrides in the
  // tests below.
  std::vector<std::string> f = {
      "X",     "4840384", "52.3086", "4.7639",        "3500", "-704", "",          "270.5", "180", "KLM1234", "B738",
      "PHBXA", "EGLL",    "EHAM",    "1709999990.25", "X",    "",     "adsb_icao", "",      "",    "185",     "",
      "",      "-2.5",    "",        "271.0",         "",     "",     "A3"};
  for (const auto& [index, value] : overrides) {
    // at() throws on an index past field 28, and a negative index becomes a huge one in the cast,
    // so a mistyped override fails the test instead of writing outside the vector.
    f.at(static_cast<std::size_t>(index)) = value;
  }
  std::string line;
  for (std::size_t i = 0; i < f.size(); ++i) {
    // Fields are joined without quoting, so a comma inside an override would split it and shift
    // the fields after it. An empty last field leaves the line ending in a comma, which the
    // short-line test relies on.
    line += (i == 0 ? "" : ",") + f[i];
  }
  return line;
}

// The default line lies 0.0086 degrees north of this user, about half a nautical mile, so it
// passes the 100 nm range easily. Latitude 55.0 is 2.7 degrees or about 162 nm away and falls
// outside.
TrafficFilter lf_filter() {
  TrafficFilter filter;
  filter.userLatitude = 52.30;
  filter.userLongitude = 4.76;
  filter.lateralRangeNm = 100;
  return filter;
}

// Park airport a few nm from the default position, elevation 100 ft.
TrafficFilter lf_parkFilter() {
  // Airport altitude and reference elevation carry the same 100 ft, so limits in the cases follow
  // from one number: 140 ft is 40 ft above the ground, and 3100 ft is exactly 3000 ft above the
  // airport.
  TrafficFilter filter = lf_filter();
  filter.parkAirportSet = true;
  filter.parkAirportLatitude = 52.31;
  filter.parkAirportLongitude = 4.76;
  filter.parkAirportAltitude = 100;
  filter.referenceElevation = 100.0;
  return filter;
}

// One row of the table: an input line with its filter, and what the parse must return. The helpers
// below fill it by position, so a change in member order has to be made in them too.
struct LineCase {
  const char* name;
  std::string line;
  TrafficFilter filter;
  LineOutcome outcome;
  // Expected error code; 0 for reports and dropped lines, which must not carry one.
  int code;
  // Extra checks on the filled report, for rows that expect one. It may be empty, and calling an
  // empty std::function throws, so the loop tests it first.
  std::function<void(const TrafficReport&)> check;
};

// The filter has no default here, unlike in the two helpers below, because the optional check
// comes after it; rows therefore pass plain explicitly.
LineCase lf_report(const char* name, std::string line, TrafficFilter filter,
                   std::function<void(const TrafficReport&)> check = {}) {
  return {name, std::move(line), filter, LineOutcome::Report, 0, std::move(check)};
}
// A dropped line is unwanted traffic, not a malformed line, so the row expects code 0. That keeps
// the filters apart from the field errors.
LineCase lf_dropped(const char* name, std::string line, TrafficFilter filter = lf_filter()) {
  return {name, std::move(line), filter, LineOutcome::Dropped, 0, {}};
}
// Naming the exact code also pins which field was refused, so a row fails if another field's check
// fires first.
LineCase lf_error(const char* name, std::string line, int code, TrafficFilter filter = lf_filter()) {
  return {name, std::move(line), filter, LineOutcome::FieldError, code, {}};
}

// Splits and parses in one step. The fields are views into line, so its text must outlive the
// call; a temporary from lf_line does, since it lives to the end of the calling expression. The
// clock is read and updated, which lets a caller carry it from line to line. The null pointer
// leaves out the callsign collection, which has its own test.
LineResult lf_parse(std::string_view line, const TrafficFilter& filter, TrafficReport& report, double& clock) {
  std::vector<std::string_view> fields;
  gf_splitTrafficFields(line, fields);
  return gf_parseTrafficLine(fields, filter, kNow, clock, nullptr, report);
}

TEST(TrafficLine, TableOfLines) {
  const TrafficFilter plain = lf_filter();
  const TrafficFilter park = lf_parkFilter();
  TrafficFilter autoRange = lf_parkFilter();
  // Both switches are needed for the 3000 ft limit around the park airport: 3100 ft is kept and
  // 3101 ft dropped. With parking off in the copy below, 9000 ft is kept.
  autoRange.autoRangeAt10 = true;
  autoRange.parkingActive = true;
  TrafficFilter autoRangeOnly = autoRange;
  autoRangeOnly.parkingActive = false;
  TrafficFilter noPark = lf_filter();
  // Clears the elevation explicitly, so the rows using this filter hold whatever the filter's
  // default is. Only the slow-speed rule can then put an aircraft on the ground.
  noPark.referenceElevation.reset();

  // Rows mostly change one or two fields of the default line, so the outcome can be put down to
  // those fields. A null, empty or non-finite number is usually a field error, while a readable
  // but unwanted value drops the line.
  const std::vector<LineCase> cases = {
      lf_report("the default line", lf_line(), plain,
                [](const TrafficReport& r) {
                  EXPECT_EQ(r.hexId, HexId{4840384});
                  EXPECT_DOUBLE_EQ(r.latitude, 52.3086);
                  EXPECT_DOUBLE_EQ(r.longitude, 4.7639);
                  EXPECT_DOUBLE_EQ(r.altitude, 3500);
                  EXPECT_TRUE(r.airborne);
                  EXPECT_DOUBLE_EQ(r.verticalSpeed, -704);
                  EXPECT_DOUBLE_EQ(r.track, 270.5);
                  EXPECT_DOUBLE_EQ(r.groundSpeed, 180);
                  // The text is laid out in columns: callsign at offset 0, registration at 9,
                  // route at 18 and type at 33. The blanks are part of the expected result.
                  EXPECT_EQ(r.identity.logLine(), "KLM1234  PHBXA    EGLL->EHAM     B738");
                  // The line yields no airline, even though the callsign begins with a
                  // three-letter prefix.
                  EXPECT_TRUE(r.identity.airline.empty());
                  EXPECT_DOUBLE_EQ(r.timestamp, kLineTime);
                  // 185 comes from field 20. It differs from the ground speed of 180 and from the
                  // 220 that would be the default at 3500 ft, so a mix-up of the sources would
                  // show.
                  EXPECT_DOUBLE_EQ(r.trueAirspeed, 185);
                  EXPECT_TRUE(r.rollValid);
                  // The sign is turned round as well as the unit: -2.5 in the line becomes +2.5
                  // degrees in radians, and a raw 10 becomes -10 degrees. The tolerance allows for
                  // rounding in the conversion.
                  EXPECT_NEAR(r.roll, 2.5 * kRad, 1e-12);
                  EXPECT_TRUE(r.headingValid);
                  EXPECT_TRUE(r.headingFromLine);
                  EXPECT_NEAR(r.heading, 271.0 * kRad, 1e-12);
                  // Neither this nor the sample flag is taken from the line; a freshly parsed
                  // report has to show both as zero.
                  EXPECT_EQ(r.dueTick, 0);
                  EXPECT_EQ(r.sampleFlag, 0);
                }),
      // Timestamp and the traffic clock.
      lf_error("timestamp null", lf_line({{14, "null"}}), kErrTimestamp),
      lf_error("timestamp nan", lf_line({{14, "nan"}}), kErrTimestamp),
      lf_error("timestamp inf", lf_line({{14, "inf"}}), kErrTimestamp),
      lf_error("timestamp far ahead of the clock", lf_line({{14, "1800000000"}}), kErrTimestamp),
      lf_error("timestamp before 2000", lf_line({{14, "12345"}}), kErrTimestamp),
      lf_error("timestamp with a plus", lf_line({{14, "+1709999990"}}), kErrTimestamp),
      lf_report("timestamp a few hours ahead", lf_line({{14, "1710003600"}}), plain),
      // Registration.
      lf_dropped("no registration from source F", lf_line({{11, "null"}, {15, "F"}})),
      lf_report("no registration from another source", lf_line({{11, "null"}, {15, "A"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.registration.empty()); }),
      lf_report("registration of 13 characters is none", lf_line({{11, "ABCDEFGHIJKLM"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.registration.empty()); }),
      lf_dropped("neither registration nor callsign", lf_line({{11, "null"}, {9, "null"}})),
      lf_dropped("no registration, callsign with @", lf_line({{11, ""}, {9, "AB@CD"}})),
      // Position.
      lf_error("latitude null", lf_line({{2, "null"}}), kErrLatitude),
      lf_error("latitude nan", lf_line({{2, "nan"}}), kErrLatitude),
      lf_error("longitude empty", lf_line({{3, ""}}), kErrLongitude),
      lf_error("longitude infinity", lf_line({{3, "-Infinity"}}), kErrLongitude),
      lf_error("latitude beyond 90", lf_line({{2, "90.5"}}), kErrPosition),
      lf_error("longitude beyond 180", lf_line({{3, "-180.1"}}), kErrPosition),
      lf_error("the no-position box", lf_line({{2, "0.0005"}, {3, "0.01"}}), kErrPosition),
      lf_dropped("just outside the box, but out of range", lf_line({{2, "0.0005"}, {3, "0.06"}})),
      lf_dropped("out of range", lf_line({{2, "55.0"}})),
      // Type and category.
      lf_dropped("emitter B1", lf_line({{28, "B1"}})),
      lf_dropped("emitter C2", lf_line({{28, "C2"}})),
      lf_report("emitter A5", lf_line({{28, "A5"}}), plain),
      lf_dropped("glider", lf_line({{10, "GLID"}})),
      lf_dropped("balloon", lf_line({{10, "BALL"}})),
      lf_dropped("type of 5 characters", lf_line({{10, "B7378"}})),
      lf_report("type ZZZZ is none", lf_line({{10, "ZZZZ"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.type.empty()); }),
      lf_report("type 0 is none", lf_line({{10, "0"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.type.empty()); }),
      // True heading.
      lf_error("heading null", lf_line({{25, "null"}}), kErrHeading),
      lf_error("heading nan", lf_line({{25, "nan"}}), kErrHeading),
      lf_error("heading above 360", lf_line({{25, "360.5"}}), kErrHeadingRange),
      lf_report("heading 0 is north, and a zero track follows it", lf_line({{25, "0"}, {7, "0"}}), plain,
                [](const TrafficReport& r) {
                  // Heading 0 is stored as a full turn, which keeps north distinct from a zero. A
                  // raw track of 0 counts as not given when the heading is valid, so it takes the
                  // heading in degrees: 2 pi becomes 360.0, not 0.
                  EXPECT_DOUBLE_EQ(r.heading, 2 * std::numbers::pi);
                  EXPECT_DOUBLE_EQ(r.track, 360.0);
                }),
      lf_report("empty track takes the heading", lf_line({{7, ""}, {25, "90"}}), plain,
                [](const TrafficReport& r) { EXPECT_NEAR(r.track, 90.0, 1e-9); }),
      lf_report("heading 360 is the last one accepted", lf_line({{25, "360"}}), plain,
                [](const TrafficReport& r) {
                  // The upper limit is inclusive: 360 passes, 360.5 gives kErrHeadingRange.
                  EXPECT_TRUE(r.headingValid);
                  EXPECT_DOUBLE_EQ(r.heading, 360 * kRad);
                }),
      lf_report("a zero track stays without a valid heading", lf_line({{17, "mlat"}, {7, "0"}}), plain,
                [](const TrafficReport& r) { EXPECT_EQ(r.track, 0.0); }),
      lf_report("a non-zero track is kept beside the heading", lf_line({{7, "12.5"}, {25, "90"}}), plain,
                [](const TrafficReport& r) { EXPECT_DOUBLE_EQ(r.track, 12.5); }),
      lf_report("negative heading is not valid", lf_line({{25, "-3"}}), plain,
                [](const TrafficReport& r) {
                  // A negative number means no heading and the line is still reported, whereas
                  // null or nan in the same field is a field error.
                  EXPECT_FALSE(r.headingValid);
                  EXPECT_FALSE(r.headingFromLine);
                }),
      lf_report("heading read only from ADS-B", lf_line({{17, "mlat"}, {25, "null"}}), plain,
                [](const TrafficReport& r) { EXPECT_FALSE(r.headingValid); }),
      // Hex id.
      lf_dropped("hex id 10000 is a static object", lf_line({{1, "10000"}})),
      lf_report("hex id 10001", lf_line({{1, "10001"}}), plain,
                [](const TrafficReport& r) { EXPECT_EQ(r.hexId, HexId{10001}); }),
      lf_dropped("two digits then letters", lf_line({{1, "42ab"}})),
      lf_error("hex id without digits", lf_line({{1, "abc"}}), kErrHexId),
      lf_error("hex id beyond 32 bits", lf_line({{1, "4294967296"}}), kErrHexId),
      lf_error("hex id with a minus sign", lf_line({{1, "-4840384"}}), kErrHexId),
      lf_error("hex id with a plus sign", lf_line({{1, "+4840384"}}), kErrHexId),
      lf_error("hex id with a leading blank", lf_line({{1, " 4840384"}}), kErrHexId),
      lf_report("hex id at 32 bits", lf_line({{1, "4294967295"}}), plain),
      // Speeds and the rest of the numbers.
      lf_error("ground speed null", lf_line({{8, "null"}}), kErrGroundSpeed),
      lf_error("ground speed inf", lf_line({{8, "inf"}}), kErrGroundSpeed),
      lf_error("altitude null", lf_line({{4, "null"}}), kErrAltitude),
      lf_error("altitude nan", lf_line({{4, "NaN"}}), kErrAltitude),
      lf_error("track text", lf_line({{7, "abc"}}), kErrTrack),
      lf_error("vertical speed empty", lf_line({{5, ""}}), kErrVerticalSpeed),
      lf_error("vertical speed nan", lf_line({{5, "nan"}}), kErrVerticalSpeed),
      lf_error("roll null while airborne", lf_line({{23, "null"}}), kErrRoll),
      lf_error("roll inf while airborne", lf_line({{23, "inf"}}), kErrRoll),
      lf_error("TAS null", lf_line({{20, "null"}}), kErrTrueAirspeed),
      lf_error("TAS nan", lf_line({{20, "nan"}}), kErrTrueAirspeed),
      lf_report("number read up to the first bad character", lf_line({{8, "250kt"}}), plain,
                [](const TrafficReport& r) { EXPECT_DOUBLE_EQ(r.groundSpeed, 250); }),
      lf_report("roll 10 banks left", lf_line({{23, "10"}}), plain,
                [](const TrafficReport& r) { EXPECT_NEAR(r.roll, -10 * kRad, 1e-12); }),
      lf_report("roll -1 is not given", lf_line({{23, "-1"}}), plain,
                [](const TrafficReport& r) { EXPECT_FALSE(r.rollValid); }),
      lf_report("roll 0 is not given", lf_line({{23, "0"}}), plain,
                [](const TrafficReport& r) {
                  // Zero is treated like -1, as a roll that was not given, so wings level in the
                  // line does not count as a measured roll.
                  EXPECT_FALSE(r.rollValid);
                  EXPECT_EQ(r.roll, 0.0);
                }),
      lf_error("latitude with a leading blank", lf_line({{2, " 52.3"}}), kErrLatitude),
      lf_error("altitude with a plus", lf_line({{4, "+3500"}}), kErrAltitude),
      lf_report("exponent form", lf_line({{4, "3.5e3"}}), plain,
                [](const TrafficReport& r) { EXPECT_DOUBLE_EQ(r.altitude, 3500); }),
      lf_report("TAS -1 on the ground", lf_line({{4, "0"}, {20, "-1"}}), park,
                [](const TrafficReport& r) { EXPECT_DOUBLE_EQ(r.trueAirspeed, 180); }),
      lf_report("TAS -1 at 20000 ft", lf_line({{20, "-1"}, {4, "20000"}}), plain,
                [](const TrafficReport& r) { EXPECT_DOUBLE_EQ(r.trueAirspeed, 350); }),
      lf_report("TAS -1 at 20001 ft", lf_line({{20, "-1"}, {4, "20001"}}), plain,
                [](const TrafficReport& r) { EXPECT_DOUBLE_EQ(r.trueAirspeed, 430); }),
      // Ground rules with a reference elevation of 100 ft; the line is near the park airport.
      lf_report("140 ft at 100 kt is on the ground", lf_line({{4, "140"}, {8, "100"}, {23, "null"}}), park,
                [](const TrafficReport& r) {
                  // 140 ft is 40 ft above the reference, where 100 kt still counts as ground and
                  // 130 kt does not. At 200 ft, 100 ft above it, the change lies lower, between 40
                  // and 50 kt.
                  EXPECT_FALSE(r.airborne);
                  // The reported altitude becomes 0 on the ground; the 140 ft of the line is not
                  // kept.
                  EXPECT_EQ(r.altitude, 0);
                  // The null roll is accepted here but gives kErrRoll in the air, so the ground
                  // decision has to be made before the roll is judged.
                  EXPECT_FALSE(r.rollValid);
                  // The line's own airspeed still wins on the ground; the default at that height
                  // would be 180.
                  EXPECT_DOUBLE_EQ(r.trueAirspeed, 185);
                }),
      lf_report("140 ft at 130 kt is airborne", lf_line({{4, "140"}, {8, "130"}}), park,
                [](const TrafficReport& r) { EXPECT_TRUE(r.airborne); }),
      lf_report("200 ft at 40 kt is on the ground", lf_line({{4, "200"}, {8, "40"}}), park,
                [](const TrafficReport& r) { EXPECT_FALSE(r.airborne); }),
      lf_report("200 ft at 50 kt is airborne", lf_line({{4, "200"}, {8, "50"}}), park,
                [](const TrafficReport& r) { EXPECT_TRUE(r.airborne); }),
      lf_report("50 ft is below the airport", lf_line({{4, "50"}, {8, "200"}}), park,
                [](const TrafficReport& r) { EXPECT_FALSE(r.airborne); }),
      lf_report("30000 ft at 30 kt is on the ground", lf_line({{4, "30000"}, {8, "30"}}), park,
                [](const TrafficReport& r) { EXPECT_FALSE(r.airborne); }),
      lf_dropped("ground traffic without a park airport", lf_line({{4, "0"}}), noPark),
      lf_report("without a reference only the 35 kt rule holds", lf_line({{4, "50"}, {8, "36"}}), noPark,
                [](const TrafficReport& r) { EXPECT_TRUE(r.airborne); }),
      lf_dropped("ground traffic away from the park airport", lf_line({{2, "52.5"}, {4, "0"}}), park),
      lf_dropped("far above the park airport at the 10 nm step", lf_line({{4, "3101"}}), autoRange),
      lf_report("within 3000 ft of the park airport at the 10 nm step", lf_line({{4, "3100"}}), autoRange),
      lf_report("high traffic kept while parking is off", lf_line({{4, "9000"}}), autoRangeOnly),
      // Callsign rules.
      lf_dropped("tow plane", lf_line({{9, "TOW 12"}})),
      lf_dropped("ERARMTR0", lf_line({{9, "ERARMTR0"}})),
      lf_report("callsign with @ becomes empty", lf_line({{9, "K@LM"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.callsign.empty()); }),
      lf_report("callsign null is none", lf_line({{9, "null"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.callsign.empty()); }),
      // Texts from the network are kept printable.
      lf_report("control bytes in a callsign", lf_line({{9, "KLM\x1b[2J"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.callsign.empty()); }),
      lf_dropped("control bytes in callsign and registration", lf_line({{9, "A\x07"}, {11, "B\x7f"}})),
      lf_report("8-bit bytes in the origin", lf_line({{12, "\xc3\xa9GLL"}}), plain,
                [](const TrafficReport& r) { EXPECT_TRUE(r.identity.origin.empty()); }),
      lf_report("origin and destination null", lf_line({{12, "null"}, {13, "null"}}), plain,
                [](const TrafficReport& r) { EXPECT_EQ(r.identity.route(), "        "); }),
      // Identity texts are bounded by what the simulator and the files hold.
      lf_report("callsign as long as a tail number", lf_line({{9, std::string(31, 'C')}}), plain,
                [](const TrafficReport& r) { EXPECT_EQ(r.identity.callsign, std::string(31, 'C')); }),
      lf_report("callsign longer than a tail number is none", lf_line({{9, std::string(32, 'C')}}), plain,
                [](const TrafficReport& r) {
                  // An oversized callsign is discarded whole, not cut to 31 characters. The line
                  // survives because the registration still identifies the aircraft; with both
                  // absent it would be dropped.
                  EXPECT_TRUE(r.identity.callsign.empty());
                  EXPECT_EQ(r.identity.registration, "PHBXA");
                }),
      lf_dropped("10,000-character callsign and no registration", lf_line({{9, std::string(10000, 'C')}, {11, ""}})),
      lf_report("airport codes of 8 characters", lf_line({{12, "EGLL-ABC"}, {13, "EHAM-ABC"}}), plain,
                [](const TrafficReport& r) { EXPECT_EQ(r.identity.route(), "EGLL-ABC->EHAM-ABC"); }),
      lf_report("longer airport texts are no code", lf_line({{12, std::string(9, 'E')}, {13, std::string(5000, 'E')}}),
                plain, [](const TrafficReport& r) { EXPECT_EQ(r.identity.route(), "        "); }),
      lf_dropped("type longer than a designator", lf_line({{10, std::string(5000, 'B')}})),
  };
  for (const LineCase& c : cases) {
    // Puts the row's name into failures raised in this pass, including those inside its check,
    // which would otherwise show only a line of the table.
    SCOPED_TRACE(c.name);
    TrafficReport report;
    // Starting at 0 for each row means no traffic clock yet, so rows do not affect each other and
    // the one-minute rule stays out of play. That is why the stamp 3600 s after kNow is accepted
    // in the table.
    double clock = 0;
    const LineResult result = lf_parse(c.line, c.filter, report, clock);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.errorCode, c.code);
    // This looks at the expected outcome, not the actual one. When a line is wrongly refused, the
    // check still runs, and its failures follow from the first one.
    if (c.outcome == LineOutcome::Report && c.check) {
      c.check(report);
    }
  }
}

// The upper limit of each step belongs to the lower speed: 2000 ft still gives 180 and 2000.5 ft
// gives 220. Heights below zero fall into the first step, and the last one has no limit among the
// tested heights.
TEST(TrafficLine, DefaultTrueAirspeedSteps) {
  const std::pair<double, double> cases[] = {
      {-50, 180},   {0, 180},     {2000, 180},  {2000.5, 220}, {5000, 220},  {5001, 250},
      {10000, 250}, {10001, 350}, {20000, 350}, {20001, 430},  {45000, 430},
  };
  for (const auto& [altitude, tas] : cases) {
    SCOPED_TRACE(altitude);
    EXPECT_EQ(gf_defaultTrueAirspeed(altitude), tas);
  }
}

TEST(TrafficLine, ClockMovesOnlyOnValidTimestamps) {
  const TrafficFilter filter = lf_filter();
  TrafficReport report;
  double clock = 0;
  // Out of range, but the timestamp was read first.
  EXPECT_EQ(lf_parse(lf_line({{2, "60.0"}}), filter, report, clock).outcome, LineOutcome::Dropped);
  // The clock started at 0 and now holds the line's stamp although the line was dropped, so even
  // distant traffic keeps the clock running.
  EXPECT_DOUBLE_EQ(clock, kLineTime);
  // A later field error still leaves the line's timestamp as the clock.
  EXPECT_EQ(lf_parse(lf_line({{14, "1710000001"}, {8, "null"}}), filter, report, clock).errorCode, kErrGroundSpeed);
  // This stamp is 10.75 s ahead of the previous clock, inside the allowed minute, so the parse
  // gets as far as the ground speed before it fails.
  EXPECT_DOUBLE_EQ(clock, 1710000001.0);
  // These stamps are refused as values and must leave the clock alone. The last one is a
  // well-formed number but lies far beyond kNow; taking it over would make the clock useless for
  // the lines after it. A plausible stamp that merely runs over a minute ahead does move the
  // clock, as the next test shows.
  for (const char* bad : {"nan", "inf", "1e300", "null", "", "1999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(lf_parse(lf_line({{14, bad}}), filter, report, clock).errorCode, kErrTimestamp);
    EXPECT_DOUBLE_EQ(clock, 1710000001.0);
  }
}

// The limit works in one direction only: a jump of over a minute forward costs the line, while a
// jump back is taken. In both cases the clock moves to the stamp of the line.
TEST(TrafficLine, ALineStampedOverAMinuteAheadOfTheTrafficClockIsRefusedAndTheClockFollowsIt) {
  const TrafficFilter filter = lf_filter();
  struct Case {
    const char* name;
    double clock;   // the traffic clock before the line
    double offset;  // the line's time against the traffic clock
    bool taken;
  };
  const Case cases[] = {
      {"no traffic clock yet", 0, 600, true},  {"in step", kLineTime, 0, true},
      {"a minute ahead", kLineTime, 60, true}, {"ten minutes ahead", kLineTime, 600, false},
      {"61 s ahead", kLineTime, 61, false},    {"an hour behind (history played again)", kLineTime, -3600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficReport report;
    double clock = c.clock;
    // With no clock yet, the offset counts from kLineTime instead of 0, since a stamp of 600 would
    // be refused as too old. The row then tests 1710000590.25, accepted because there is nothing
    // to compare it with.
    const double stamp = (c.clock > 0 ? c.clock : kLineTime) + c.offset;
    const LineResult result = lf_parse(lf_line({{14, fmt::format("{:.2f}", stamp)}}), filter, report, clock);
    EXPECT_EQ(result.outcome, c.taken ? LineOutcome::Report : LineOutcome::FieldError);
    EXPECT_EQ(result.errorCode, c.taken ? 0 : kErrTimestamp);
    // This holds for refused lines too. In the 61 s row the clock goes from 1709999990.25 to
    // 1710000051.25 while the result is kErrTimestamp.
    EXPECT_DOUBLE_EQ(clock, stamp) << "the clock follows the newest line";
  }
  // After a refused line the next line in step is taken: the clock went back with it.
  TrafficReport report;
  // From here on one clock is carried through four lines, so their order matters.
  double clock = kLineTime;
  // Refused for being 600 s ahead, as the table above checks; only its effect on the clock is
  // needed here.
  lf_parse(lf_line({{14, fmt::format("{:.2f}", kLineTime + 600)}}), filter, report, clock);
  // The clock now stands at +600 s, so this line is 598 s behind it. Going back is allowed, and
  // the clock returns to +2 s.
  EXPECT_EQ(lf_parse(lf_line({{14, fmt::format("{:.2f}", kLineTime + 2)}}), filter, report, clock).outcome,
            LineOutcome::Report);
  // Shows that the report was filled from this line and not left over from the refused one.
  EXPECT_DOUBLE_EQ(report.timestamp, kLineTime + 2);
  // A timeline that moves on for good loses only its first line.
  lf_parse(lf_line({{14, fmt::format("{:.2f}", kLineTime + 7200)}}), filter, report, clock);
  // The line before was 7198 s ahead of the clock and lost, but it moved the clock to +7200 s.
  // This one is only 1 s ahead and is taken.
  EXPECT_EQ(lf_parse(lf_line({{14, fmt::format("{:.2f}", kLineTime + 7201)}}), filter, report, clock).outcome,
            LineOutcome::Report);
}

TEST(TrafficLine, SplittingAndShortLines) {
  std::vector<std::string_view> fields;
  // The capacity is checked at the end of the splits: the splitter has to reuse the caller's
  // vector, so that splitting line after line needs no new allocation.
  fields.reserve(64);
  gf_splitTrafficFields("a,,b,", fields);
  // Empty text between commas counts as a field, but nothing is added after a final comma: three
  // fields, not four. The parentheses around the vector keep the macro from taking the commas in
  // the braces as argument separators.
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "", "b"}));
  gf_splitTrafficFields("a,b", fields);
  // The second split replaces the earlier fields instead of adding to them.
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "b"}));
  gf_splitTrafficFields("", fields);
  // Empty input gives no field at all, not one empty field.
  EXPECT_TRUE(fields.empty());
  EXPECT_GE(fields.capacity(), 64u);

  // A line whose last field (the emitter category) is empty ends in a comma: still a report.
  std::string line = lf_line({{28, ""}});
  // Stops the test if the line does not end in a comma, since the cases below would then not
  // exercise a missing last field.
  ASSERT_EQ(line.back(), ',');
  TrafficReport report;
  double clock = 0;
  // The splitter yields 28 fields here, so index 28 does not exist and the parser has to treat the
  // category as empty.
  EXPECT_EQ(lf_parse(line, lf_filter(), report, clock).outcome, LineOutcome::Report);
  // A line cut short reads its missing fields as empty, never beyond its end: the true heading of
  // field 25 is the first missing field read.
  EXPECT_EQ(lf_parse(line.substr(0, line.find(",185,")), lf_filter(), report, clock).errorCode, kErrHeading);
  // With only two fields the latitude is missing as well, yet the error names the time stamp,
  // which shows that it is read before the position.
  EXPECT_EQ(lf_parse("X,4840384", lf_filter(), report, clock).errorCode, kErrTimestamp);

  // The check works on the raw text, before any splitting. Both accepted texts have a blank before
  // VEH; a callsign of VEH1 follows a comma and does not count.
  EXPECT_TRUE(gf_isVehicleLine(lf_line({{9, "FOLLOW VEH1"}})));
  EXPECT_TRUE(gf_isVehicleLine("x VEH"));
  EXPECT_FALSE(gf_isVehicleLine(lf_line({{9, "VEH1"}})));
}

// The callsign is handed out separately from the report and can arrive even when the line is
// dropped. A tow plane in range is collected although it yields no report, while an aircraft out
// of range is not, so collection happens between those two filters.
TEST(TrafficLine, CallsignCollection) {
  struct Case {
    const char* callsign;
    // Varied only to move the aircraft out of range: 58.0 is 5.7 degrees or about 342 nm from the
    // user.
    const char* latitude;
    // An empty text means that no callsign was handed out.
    const char* collected;
  };
  const Case cases[] = {
      {"KLM1234", "52.3086", "KLM1234"},
      {"null", "52.3086", ""},
      {"", "52.3086", ""},
      {"A@B", "52.3086", ""},
      {"KLM1234", "58.0", ""},
      {"TOW 1", "52.3086", "TOW 1"},
      {"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", "52.3086", ""},  // 32 characters: no tail number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callsign);
    std::vector<std::string_view> fields;
    // Kept in a named variable because the fields are views into it and are used in later
    // statements; a temporary would be gone after the split.
    const std::string line = lf_line({{9, c.callsign}, {2, c.latitude}});
    gf_splitTrafficFields(line, fields);
    TrafficReport report;
    double clock = 0;
    std::string_view collected;
    // The outcome is ignored on purpose, since the rows mix reported and dropped lines and only
    // the collected callsign is under test.
    gf_parseTrafficLine(fields, lf_filter(), kNow, clock, &collected, report);
    EXPECT_EQ(collected, c.collected);
  }
}

}  // namespace
}  // namespace kvt
