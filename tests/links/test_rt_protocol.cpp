// The RealTraffic texts: QNH datagrams, the version reply, the position and time lines, the queue.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "tests/support/typed_ids.h"
#include "links/rt_protocol.h"
#include "links/rt_qnh.h"
#include "links/rt_state.h"
#include "links/traffic_queue.h"
#include "links/weather_reader.h"

namespace kvt {
namespace {

// A reading is rounded to a whole number and must lie in 930 to 1080. Large values are first
// scaled by about 0.33865: 2992 gives 1013.25 and so 1013, 2745 gives 929.6 and so 930, while 2744
// gives 929.3, becomes 929 and is refused. 29.92 is not scaled; it rounds to 30 and is refused.
TEST(QnhDatagram, EveryForm) {
  struct Case {
    const char* datagram;
    // Empty means the datagram yields no QNH. That differs from the rows expecting 1013 with a log
    // line, where a member is present but cannot be read as a number and the standard value takes
    // its place.
    std::optional<int> qnh;
    const char* logLine;  // the first log line, empty for none
    // Compared only in rows that give a log text; the other rows leave it unchecked.
    bool marked;
  };
  const Case cases[] = {
      {R"({"QNH":1019})", 1019, "", false},
      {R"({"QNH":1019.6})", 1020, "", false},
      {R"({"QNH":1019.5})", 1020, "", false},
      {R"({"QNH":-1019.5})", std::nullopt, "? Strange QNH -1020 found in {\"QNH\":-1019.5}", false},
      {R"({"QNH":"1020 hPa"})", 1020, "", false},
      {R"({"QNH":" +1021"})", 1021, "", false},
      {R"({"QNH":2992})", 1013, "", false},
      {R"({"QNH":2745})", 930, "", false},
      {R"({"QNH":3190})", 1080, "", false},
      {R"({"QNH":2744})", std::nullopt, "? Strange QNH 929 found in {\"QNH\":2744}", false},
      {R"({"QNH":3191})", std::nullopt, "? Strange QNH 1081 found in {\"QNH\":3191}", false},
      {R"({"QNH":29.92})", std::nullopt, "? Strange QNH 30 found in {\"QNH\":29.92}", false},
      {R"({"QNH":930})", 930, "", false},
      {R"({"QNH":929})", std::nullopt, "? Strange QNH 929 found in {\"QNH\":929}", false},
      {R"({"QNH":null})", std::nullopt, "no QNH {\"QNH\":null}", false},
      {R"({})", std::nullopt, "no QNH {}", false},
      {R"({"QNH":{}})", std::nullopt, "no QNH {\"QNH\":{}}", false},
      {R"({"QNH":[]})", std::nullopt, "no QNH {\"QNH\":[]}", false},
      {R"({"qnh":1019})", std::nullopt, "no QNH {\"qnh\":1019}", false},
      {R"({"QNH":true})", 1013, "no QNH {\"QNH\":true}", false},
      {R"({"QNH":[1019]})", 1013, "no QNH {\"QNH\":[1019]}", false},
      {R"({"QNH":"hPa"})", 1013, "QNH string invalid arg: invalid stoi argument", true},
      {R"({"QNH":"99999999999"})", 1013, "QNH string out of range: stoi argument out of range", true},
      // Beyond 32 and 64 bits, and huge floats: plainly not a QNH, never undefined conversions.
      {R"({"QNH":99999999999})", std::nullopt, "? Strange QNH 33865307000 found in {\"QNH\":99999999999}", false},
      {R"({"QNH":18446744073709551615})", std::nullopt, nullptr, false},
      {R"({"QNH":1e300})", std::nullopt, nullptr, false},
      {R"({"QNH":-1e300})", std::nullopt, nullptr, false},
      {"not json", std::nullopt, nullptr, false},
      {"[1013]", std::nullopt, "no QNH [1013]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datagram);
    const QnhReading reading = gf_readQnhDatagram(c.datagram);
    EXPECT_EQ(reading.qnh, c.qnh);
    // A null text asks only that something was logged, without fixing the wording. This test has
    // to come first, because the next branch reads the first character through the pointer.
    if (c.logLine == nullptr) {
      EXPECT_FALSE(reading.log.empty());
    } else if (*c.logLine == '\0') {
      EXPECT_TRUE(reading.log.empty());
    } else {
      // Stops the test here if nothing was logged, since front() on an empty list is undefined.
      ASSERT_FALSE(reading.log.empty());
      EXPECT_EQ(reading.log.front().text, c.logLine);
      EXPECT_EQ(reading.log.front().marked, c.marked);
    }
  }
}

TEST(QnhDatagram, LogLinesKeepOnlyPrintableText) {
  // JSON forbids a raw control byte inside a string, so the whole text fails to parse. That is why
  // the line starts with "Exception" and not with "no QNH", even though the QNH member is null.
  // The escape byte is shown as "?".
  const QnhReading reading = gf_readQnhDatagram("{\"QNH\":null,\"x\":\"\x1b[31m\"}");
  ASSERT_EQ(reading.log.size(), 1u);
  EXPECT_TRUE(reading.log[0].text.starts_with("Exception "));
  EXPECT_EQ(reading.log[0].text.find('\x1b'), std::string::npos);
  EXPECT_TRUE(reading.log[0].text.ends_with("in {\"QNH\":null,\"x\":\"?[31m\"}"));
  const QnhReading broken = gf_readQnhDatagram("\x01\x02");
  ASSERT_EQ(broken.log.size(), 1u);
  EXPECT_EQ(broken.log[0].text.find('\x01'), std::string::npos);
  EXPECT_TRUE(broken.log[0].text.starts_with("Exception "));
}

// What a QNH datagram changes: an equal QNH is not stored again, except the standard 1013, which
// is stored every time; a store brings a "no data" indicator back to "receiving".
TEST(QnhDatagram, StoredOnlyWhenNewOrStandard) {
  // Each row sets both globals, sends one datagram and gives the values expected afterwards. The
  // reader's own QNH is not set by the rows; it carries over from the row before.
  struct Step {
    const char* datagram;
    int qnhBefore;    // g_qnh set before the datagram (as if changed elsewhere)
    int stateBefore;  // g_weatherState before the datagram
    int qnhAfter;
    int storedAfter;  // the reader's own stored QNH
    int stateAfter;
  };
  // The order of the rows matters: the first stores 1020, which makes the next two equal to it.
  // The comparison is with the reader's own value, not with g_qnh, so 999 stays in place there
  // although it differs from 1020.
  const Step steps[] = {
      {R"({"QNH":1020})", 0, kReaderNoData, 1020, 1020, kReaderReceiving},
      {R"({"QNH":1020})", 999, kReaderNoData, 999, 1020, kReaderNoData},    // equal: not stored
      {R"({"QNH":1019.6})", 999, kReaderNoData, 999, 1020, kReaderNoData},  // rounds to the same
      {R"({"QNH":1013})", 999, kReaderNoData, 1013, 1013, kReaderReceiving},
      {R"({"QNH":2992})", 999, kReaderNoData, 1013, 1013, kReaderReceiving},       // 1013 again: stored
      {R"({"QNH":true})", 999, kReaderNotRunning, 1013, 1013, kReaderNotRunning},  // no QNH: 1013
      {R"({"QNH":1021})", 999, kReaderNotRunning, 1021, 1021, kReaderNotRunning},
      {R"({"QNH":null})", 999, kReaderNoData, 999, 1021, kReaderNoData},
      {R"({"QNH":2744})", 999, kReaderNoData, 999, 1021, kReaderNoData},  // strange
  };
  // One reader serves all rows; a new one per row would start at 0 and never see an equal QNH.
  WeatherReader reader;
  EXPECT_EQ(reader.qnh, 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.datagram);
    // A value such as 999, which no datagram here yields, shows whether a store took place: it
    // survives only if nothing was written.
    g_qnh = step.qnhBefore;
    g_weatherState = step.stateBefore;
    reader.handleText(step.datagram);
    EXPECT_EQ(g_qnh, step.qnhAfter);
    EXPECT_EQ(reader.qnh, step.storedAfter);
    EXPECT_EQ(g_weatherState, step.stateAfter);
    // The shown QNH is checked only where g_qnh changed, because a row without a store says
    // nothing about what it holds.
    if (step.qnhAfter != step.qnhBefore) {
      EXPECT_EQ(g_qnhShown, step.qnhAfter);
    }
  }
  // These globals outlive the test, so they are set to the standard QNH and the not-running state
  // for whatever runs next.
  g_qnh = kStandardQnh;
  g_weatherState = kReaderNotRunning;
}

TEST(VersionReply, EditionsAndBadReplies) {
  // A reply with no level counts as professional, as does level 2, while 0 and 1 are standard. A
  // reply that is not understood must also report professional as false.
  struct Case {
    const char* reply;
    bool understood;
    bool professional;
    // Compared only for replies that are understood; for the others a non-empty problem text is
    // required instead.
    const char* edition;
  };
  const Case cases[] = {
      {R"({"version":"9.0","level":2})", true, true, "RT prof edition: 9.0"},
      {R"({"version":"9.0","level":1})", true, false, "RT stnd edition: 9.0"},
      {R"({"version":"8.1"})", true, true, "RT prof edition: 8.1"},
      {R"({"version":"8.1","level":null})", true, true, "RT prof edition: 8.1"},
      {R"({"version":"","level":0})", true, false, "RT stnd edition: ?"},
      {R"({"level":2})", true, true, "RT prof edition: ?"},
      {R"({"version":10.2,"level":2})", true, true, "RT prof edition: 10.2"},
      {"", false, false, "RT stnd edition: ?"},
      {"{\"version\":", false, false, "RT stnd edition: ?"},
      {"garbage", false, false, "RT stnd edition: ?"},
      {R"({"version":"9.0","level":"two"})", false, false, "RT stnd edition: ?"},
      {R"({"version":["9"],"level":2})", false, false, "RT stnd edition: ?"},
      {"[2]", false, false, "RT stnd edition: ?"},
      {"{\"version\":\"9\\u0007\",\"level\":2}", true, true, "RT prof edition: 9?"},
      // Empty members name nothing: no level is the professional edition, no version is "?".
      {R"({"version":"9.0","level":""})", true, true, "RT prof edition: 9.0"},
      {R"({"version":"9.0","level":[]})", true, true, "RT prof edition: 9.0"},
      {R"({"version":"9.0","level":{}})", true, true, "RT prof edition: 9.0"},
      {R"({"version":[],"level":1})", true, false, "RT stnd edition: ?"},
      {R"({"version":{},"level":2})", true, true, "RT prof edition: ?"},
      {R"({"version":"9.0","level":[2]})", false, false, "RT stnd edition: ?"},
      {R"({"version":"9.0","level":true})", false, false, "RT stnd edition: ?"},
      // A level written as a fraction counts by its whole value.
      {R"({"version":"9.0","level":2.0})", true, true, "RT prof edition: 9.0"},
      {R"({"version":"9.0","level":1.0})", true, false, "RT stnd edition: 9.0"},
      {R"({"version":"9.0","level":1e300})", true, false, "RT stnd edition: 9.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const RtVersionReply reply = gf_readVersionReply(c.reply);
    EXPECT_EQ(reply.understood, c.understood);
    EXPECT_EQ(reply.professional, c.professional);
    if (reply.understood) {
      EXPECT_EQ(gf_editionText(reply), c.edition);
    } else {
      EXPECT_FALSE(reply.problem.empty());
    }
  }
  // A reply cut off after a comma is not complete, and neither is an empty one.
  EXPECT_TRUE(gf_isCompleteReply(R"({"version":"9.0","level":2})"));
  EXPECT_FALSE(gf_isCompleteReply(R"({"version":"9.0",)"));
  EXPECT_FALSE(gf_isCompleteReply(""));
}

// The first two values are scaled by 100000 and rounded, so 0.0000049 gives 0 and -0.0000051 gives
// -1. The fourth is scaled by 1000 and rounded, -12.3456 becoming -12346. The last two turn from
// degrees into radians: 90 gives 1.570796. The speed is scaled by 1000 but keeps its fraction; 300
// prints as 3e+05, shorter than 300000, while 250 stays 250000 because 2.5e+05 is longer.
TEST(PositionLine, ByteExact) {
  struct Case {
    RtUserPosition position;
    const char* line;
  };
  const Case cases[] = {
      {{-0.05, 0.1, 1.5708, 35000, 250.5, 52.3086, 4.7639},
       "Qs121=-5000;10000;1.570800;35000000;250500;0.912957;0.083146\r\n"},
      {{0, 0, 0, 0, 0, -33.9461, 151.1772}, "Qs121=0;0;0.000000;0;0;-0.592471;2.638540\r\n"},
      {{0.0000049, -0.0000051, 6.283185, -12.3456, 0.1234567, 1, -1},
       "Qs121=0;-1;6.283185;-12346;123.4567;0.017453;-0.017453\r\n"},
      // The speed takes whichever of the plain and the exponent form is shorter.
      {{0, 0, 0, 0, 300, 0, 0}, "Qs121=0;0;0.000000;0;3e+05;0.000000;0.000000\r\n"},
      {{0, 0, 0, 0, 1000, 0, 0}, "Qs121=0;0;0.000000;0;1e+06;0.000000;0.000000\r\n"},
      {{0, 0, 0, 0, 250, 0, 0}, "Qs121=0;0;0.000000;0;250000;0.000000;0.000000\r\n"},
      {{0, 0, 0, 0, 0.00001, 0, 0}, "Qs121=0;0;0.000000;0;0.01;0.000000;0.000000\r\n"},
      {{0, 0, 3.14159265, 41000, 487.25, 90, -180}, "Qs121=0;0;3.141593;41000000;487250;1.570796;-3.141593\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(gf_positionLine(c.position), c.line);
  }
  // Seconds become milliseconds, so three zeros are added.
  EXPECT_EQ(gf_timeLine(1710000000), "Qs123=1710000000000\r\n");
}

TEST(TrafficQueue, EnabledBoundedAndDue) {
  // Takes the queue mutex itself, so it must not be called while that lock is held.
  const auto reset = [] {
    const std::lock_guard lock(g_trafficQueueMutex);
    g_trafficQueue.clear();
  };
  reset();
  // Fixes the tick the due time is counted from: the report queued below is due at 500 + 3000 =
  // 3500.
  g_aiTickCount = 500;
  gf_setTrafficQueueEnabled(false);
  TrafficReport report;
  report.hexId = HexId{11111};
  // While the queue is disabled a report is refused and false comes back. Passing a temporary copy
  // keeps the local report usable for the later calls.
  EXPECT_FALSE(gf_queueTrafficReport(TrafficReport(report)));
  gf_setTrafficQueueEnabled(true);
  // Set to a non-zero value so that the check for 0 below proves that queueing resets it.
  report.sampleFlag = 7;
  EXPECT_TRUE(gf_queueTrafficReport(TrafficReport(report)));
  {
    const std::lock_guard lock(g_trafficQueueMutex);
    ASSERT_EQ(g_trafficQueue.size(), 1u);
    EXPECT_EQ(g_trafficQueue.front().dueTick, 3500);
    EXPECT_EQ(g_trafficQueue.front().sampleFlag, 0);
  }
  // The counter is global and may already hold earlier overflows, so only its growth is checked.
  const std::uint64_t overflowBefore = g_trafficQueueOverflow;
  // With the report already waiting, this makes kMaxTrafficQueue + 6 in total, six more than fit.
  // The oldest give way: 11111 and then 20000 to 20004, which leaves 20005 in front and the last
  // one pushed at the back.
  for (std::size_t i = 0; i < kMaxTrafficQueue + 5; ++i) {
    report.hexId = HexId{static_cast<std::uint32_t>(20000 + i)};
    gf_queueTrafficReport(TrafficReport(report));
  }
  {
    const std::lock_guard lock(g_trafficQueueMutex);
    EXPECT_EQ(g_trafficQueue.size(), kMaxTrafficQueue);
    EXPECT_EQ(gf_idValue(g_trafficQueue.back().hexId), 20000 + kMaxTrafficQueue + 4);
    EXPECT_EQ(g_trafficQueue.front().hexId, HexId{20005});
  }
  EXPECT_EQ(g_trafficQueueOverflow - overflowBefore, 6u);
  // Leaves the shared queue disabled and empty, so no report from here reaches another test.
  gf_setTrafficQueueEnabled(false);
  reset();
}

}  // namespace
}  // namespace kvt
