// The test peer's own material: generated traffic must be traffic the parser takes, and a recorded
// stream is read with its reception times.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/typed_ids.h"
#include "core/geo.h"
#include "links/rt_protocol.h"
#include "links/traffic_line.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/rtpeer/rt_peer.h"

namespace kvt {
namespace {

// The filter of the program at the sample park airport, with the automatic range at its 10 nm step:
// the tightest the generated traffic meets in the README's run.
TrafficFilter lf_parkAirportFilter() {
  TrafficFilter filter;
  filter.userLatitude = 52.3086;
  filter.userLongitude = 4.7639;
  filter.lateralRangeNm = 10;
  filter.referenceElevation = -11;
  filter.parkAirportSet = true;
  filter.parkAirportLatitude = 52.3086;
  filter.parkAirportLongitude = 4.7639;
  filter.parkAirportAltitude = -11;
  filter.autoRangeAt10 = true;
  filter.parkingActive = true;
  return filter;
}

TrafficReport lf_parsed(const std::string& line, const TrafficFilter& filter, double now) {
  SCOPED_TRACE(line);
  std::vector<std::string_view> fields;
  gf_splitTrafficFields(line, fields);
  TrafficReport report;
  double clock = 0;
  EXPECT_EQ(gf_parseTrafficLine(fields, filter, now, clock, nullptr, report).outcome, LineOutcome::Report);
  return report;
}

TEST(RtPeer, GeneratedTrafficIsTakenByTheParserInsideTheSmallestAutomaticRange) {
  const TrafficFilter filter = lf_parkAirportFilter();
  const std::vector<std::string> lines = rtpeer::gf_generateTraffic(52.3086, 4.7639, 60, 1710000000.0);
  ASSERT_EQ(lines.size(), 60u);
  std::vector<HexId> ids;
  for (const std::string& line : lines) {
    const TrafficReport report = lf_parsed(line, filter, 1710000000.0);
    EXPECT_TRUE(report.airborne) << line;
    const GeoPoint at{report.latitude, report.longitude};
    EXPECT_LE((GeoPoint{52.3086, 4.7639}.distanceNm(at)), 8.01) << line;
    ids.push_back(report.hexId);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

// Metres from the position to the report.
double lf_metres(double lat, double lon, const TrafficReport& r) {
  return GeoPoint{lat, lon}.distanceNm(GeoPoint{r.latitude, r.longitude}) * 1852.0;
}

TEST(RtPeer, GeneratedGroundTrafficTaxisPushesBackTakesOffAndLandsAtTheSampleStands) {
  const TrafficFilter filter = lf_parkAirportFilter();
  const double start = 1710000000.0;
  std::map<std::string, std::vector<std::pair<double, TrafficReport>>> seen;
  for (double t = 0; t <= 400; t += 1) {
    for (const std::string& line : rtpeer::gf_generateGroundTraffic(52.3086, 4.7639, t, start + t)) {
      const TrafficReport report = lf_parsed(line, filter, start + t);
      seen[std::string(report.identity.callsign)].emplace_back(t, report);
      // Never on the ground right ahead of or behind the user aircraft on A1 (nose north): it
      // would be taken out for the user's sake; and first seen 150 m off that line at least.
      if (!report.airborne) {
        EXPECT_GT(lf_metres(report.latitude, 4.7639, report), 20.0) << line;
      }
      if (seen[std::string(report.identity.callsign)].size() == 1 && !report.airborne) {
        EXPECT_GT(lf_metres(report.latitude, 4.7639, report), 160.0) << line;
      }
    }
  }
  ASSERT_EQ(seen.size(), 3u);
  // TST901: on the ground at D1 (52.3086, 4.7690), pushed back after a minute, airborne at the end
  // of its reports, which end.
  const auto& departure = seen["TST901"];
  EXPECT_FALSE(departure.front().second.airborne);
  EXPECT_LE(lf_metres(52.3086, 4.7690, departure.front().second), 2.0);
  EXPECT_EQ(departure.front().second.groundSpeed, 0.0);
  for (const auto& [t, r] : departure)
    if (t > 65 && t < 90) {
      EXPECT_GT(r.groundSpeed, 0.0) << "pushed back at " << t;
    }
  EXPECT_TRUE(departure.back().second.airborne);
  EXPECT_LT(departure.back().first, 300.0) << "its reports end once it has left";
  // TST902: taxiing on the ground from the start, standing 9 m short of A3 (52.3086, 4.7659).
  const auto& taxiIn = seen["TST902"];
  for (const auto& [t, r] : taxiIn) EXPECT_FALSE(r.airborne) << t;
  EXPECT_GT(taxiIn.front().second.groundSpeed, 10.0);
  EXPECT_EQ(taxiIn.back().first, 400.0) << "it keeps reporting at its stand";
  EXPECT_EQ(taxiIn.back().second.groundSpeed, 0.0);
  EXPECT_NEAR(lf_metres(52.3086, 4.7659, taxiIn.back().second), 9.0, 3.0);
  // TST903: in the air first, then on the ground, standing 9 m short of A2 (52.3086, 4.7649).
  const auto& arrival = seen["TST903"];
  EXPECT_TRUE(arrival.front().second.airborne);
  EXPECT_FALSE(arrival.back().second.airborne);
  EXPECT_EQ(arrival.back().second.groundSpeed, 0.0);
  EXPECT_NEAR(lf_metres(52.3086, 4.7649, arrival.back().second), 9.0, 3.0);
  bool landed = false;
  for (const auto& [t, r] : arrival) landed = landed || (!r.airborne && t < 90);
  EXPECT_TRUE(landed) << "on the ground within a minute and a half";
  EXPECT_GE(arrival.front().first, 30.0) << "first seen half a minute after the start";
  for (const auto& [t, r] : arrival) {
    if (t < 60) {
      EXPECT_TRUE(r.airborne) << "in the air for the 30 s the program replays behind, at " << t;
    }
  }
}

TEST(RtPeer, RecordingWithReceptionTimes) {
  test::TempDir dir;
  test::gf_writeBytes(dir / "rec.txt",
                      "0\tline one\n0.5\tline,two\nnot a time\tx\nno tab here\n-1\tnegative\n2.25\t\n"
                      "1e400\thuge\n3x\tbad\n");
  const std::vector<rtpeer::RecordedDatagram> recording = rtpeer::gf_readRecording((dir / "rec.txt").string());
  ASSERT_EQ(recording.size(), 3u);
  EXPECT_EQ(recording[0].datagram, "line one");
  EXPECT_DOUBLE_EQ(recording[1].offsetSeconds, 0.5);
  EXPECT_EQ(recording[1].datagram, "line,two");
  EXPECT_DOUBLE_EQ(recording[2].offsetSeconds, 2.25);
  EXPECT_EQ(recording[2].datagram, "");
  EXPECT_TRUE(rtpeer::gf_readRecording((dir / "missing.txt").string()).empty());
}

TEST(RtPeer, VersionRepliesReadBackAsTheirEdition) {
  const RtVersionReply prof = gf_readVersionReply(rtpeer::gf_versionReply(rtpeer::Edition::Professional, "9.0"));
  const RtVersionReply stnd = gf_readVersionReply(rtpeer::gf_versionReply(rtpeer::Edition::Standard, "8.2"));
  EXPECT_EQ(gf_editionText(prof), "RT prof edition: 9.0");
  EXPECT_EQ(gf_editionText(stnd), "RT stnd edition: 8.2");
  EXPECT_EQ(rtpeer::gf_weatherDatagram(1019), R"({"QNH":1019})");
}

}  // namespace
}  // namespace kvt
