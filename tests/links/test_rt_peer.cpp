// The test peer's own material: generated traffic must be traffic the parser takes, and a recorded
// stream is read with its reception times.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "links/rt_protocol.h"
#include "links/traffic_line.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/rtpeer/rt_peer.h"

namespace kvt {
namespace {

TEST(RtPeer, GeneratedTrafficIsTakenByTheParser) {
  TrafficFilter filter;
  filter.userLatitude = 52.3086;
  filter.userLongitude = 4.7639;
  filter.lateralRangeNm = 40;
  const std::vector<std::string> lines = rtpeer::gf_generateTraffic(52.3086, 4.7639, 60, 1710000000.0);
  ASSERT_EQ(lines.size(), 60u);
  std::vector<std::uint32_t> ids;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::vector<std::string_view> fields;
    gf_splitTrafficFields(line, fields);
    TrafficReport report;
    double clock = 0;
    EXPECT_EQ(gf_parseTrafficLine(fields, filter, 1710000000.0, clock, nullptr, report).outcome, LineOutcome::Report);
    EXPECT_TRUE(report.airborne);
    ids.push_back(report.hexId);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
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
