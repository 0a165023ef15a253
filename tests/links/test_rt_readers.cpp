// The two UDP readers over real loopback sockets: datagrams through the real parser into the traffic
// queue, repeats, sizes, the QNH, a failed bind, and the stop waking both readers.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include "tests/support/typed_ids.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "links/link_counters.h"
#include "links/rt_readers.h"
#include "links/rt_state.h"
#include "links/traffic_queue.h"
#include "platform/net/net_socket.h"
#include "tests/support/captured_log.h"
#include "tests/support/rt_support.h"
#include "tests/support/waiting.h"
#include "tools/rtpeer/rt_peer.h"

namespace kvt {
namespace {

using rtpeer::TrafficLine;
using rtpeer::UdpSender;

// The clock stands still at this value during the tests of this fixture. The timestamp 1710000050
// sent in the first test lies 50 seconds before it.
constexpr std::int64_t kNow = 1710000100;
using test::gf_eventually;
using test::gf_queuedReports;
using test::gf_takeQueuedReports;
using test::kEndBound;

// Runs one reader on a free loopback port for the length of a test.
class RunningReader {
 public:
  // Port 0 lets the system pick a free port, so the constructor returns only after boundPort() has
  // become nonzero or the wait has run out; until then port() has nothing to send to. The check is
  // an EXPECT because the fatal ASSERT macros cannot be used in a constructor.
  RunningReader(UdpReader& reader, bool isTraffic, bool clientOnThisPc) : m_reader(reader) {
    const UdpReaderSetup setup{0, clientOnThisPc, net::kLoopbackHost};
    // The reader blocks in its receive, so it needs a thread of its own; launch::async makes sure
    // of one.
    m_thread = std::async(std::launch::async,
                          [setup, isTraffic] { isTraffic ? gf_runTrafficReader(setup) : gf_runQnhReader(setup); });
    EXPECT_TRUE(gf_eventually([&] { return m_reader.boundPort() != 0; }));
  }
  // The stop has to be requested before m_thread goes: the destructor of a future from std::async
  // waits for its task, and a reader nobody stopped would keep it waiting.
  ~RunningReader() { stop(); }
  std::uint16_t port() const { return m_reader.boundPort(); }
  // Returns whether the reader ended within kEndBound. It may be called again: after a successful
  // stop get() has used up the future, so valid() is false and the destructor's own call returns
  // at once.
  bool stop() {
    if (!m_thread.valid()) {
      return true;
    }
    m_reader.requestStop();
    const bool ended = m_thread.wait_for(kEndBound) == std::future_status::ready;
    // get() is called only once the future is ready, as it would otherwise block past the bound;
    // it also passes on an exception thrown in the reader. After a timeout the future stays valid,
    // so a later stop() asks and waits once more.
    if (ended) {
      m_thread.get();
    }
    return ended;
  }

 private:
  // Not owned: a reference to one of the global readers. It must be the one that isTraffic
  // selects, g_trafficReader for true and g_weatherReader for false, or the constructor and stop()
  // would watch a reader that was not started.
  UdpReader& m_reader;
  std::future<void> m_thread;
};

// The readers, the queue and the indicators are globals, so SetUp and TearDown both put them back.
// A RunningReader is a local of the test body and has therefore been stopped before TearDown runs.
class RtReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setClock([] { return kNow; });
    g_lateralRangeNm = 100.0;
    g_readerError = false;
    // This also clears the stop request that the previous test's RunningReader left behind; with
    // it still set, the next reader would not go on receiving.
    gf_resetLiveTraffic();
    g_trafficReader.setUserPosition(GeoPoint{52.30, 4.76});
    g_trafficReader.setParkAirport(false, GeoPoint{}, 0);
    g_trafficReader.setReferenceElevation(std::nullopt);
    // Reports left over from an earlier test are thrown away, since the tests compare the queue
    // length with exact numbers.
    gf_takeQueuedReports();
    gf_setTrafficQueueEnabled(true);
  }
  void TearDown() override {
    gf_setTrafficQueueEnabled(false);
    gf_takeQueuedReports();
    gf_resetLiveTraffic();
    gf_setClock({});
  }
};

TEST_F(RtReaders, TrafficDatagramsReachTheQueue) {
  g_trafficReader.datagramCount = 0;
  // Both indicators start as not running, so that the change to no data seen below can only come
  // from the reader's start.
  g_trafficState = kReaderNotRunning;
  g_weatherState = kReaderNotRunning;
  {
    RunningReader running(g_trafficReader, true, true);
    EXPECT_TRUE(gf_eventually([] { return g_trafficReader.running(); }));
    // Bound, the traffic reader shows both readers as running without data yet.
    EXPECT_TRUE(gf_eventually([] { return g_trafficState == kReaderNoData; }));
    EXPECT_TRUE(gf_eventually([] { return g_weatherState == kReaderNoData; }));
    UdpSender sender;
    const std::string line = TrafficLine().text();
    ASSERT_TRUE(sender.send(line, running.port()));
    ASSERT_TRUE(sender.send(line, running.port()));  // on this PC a repeat is handled too
    ASSERT_TRUE(sender.send(TrafficLine().set(9, "FOLLOW VEH").text(), running.port()));  // vehicle
    ASSERT_TRUE(sender.send(TrafficLine().set(1, "9999").set(14, "1710000050").text(), running.port()));
    ASSERT_TRUE(gf_eventually([] { return g_trafficReader.datagramCount == 4; }));
    // The last line is dropped (a static object's id) but its timestamp still moves the clock.
    ASSERT_TRUE(gf_eventually([] { return g_trafficReader.lastTimestamp() == 1710000050.0; }));
    // Two reports from four datagrams: the line and its repeat are queued, the vehicle and the
    // static object are not. The length is read after the wait for the last line's timestamp,
    // because the datagram count alone does not show that the last line has been handled.
    EXPECT_EQ(gf_queuedReports(), 2u);
    const std::vector<TrafficReport> reports = gf_takeQueuedReports();
    EXPECT_EQ(reports[0].identity.callsign, "KLM1234");
    EXPECT_EQ(reports[0].hexId, HexId{4840384});
    EXPECT_EQ(reports[0].dueTick, g_aiTickCount + kTrafficDelayTicks);
    ASSERT_TRUE(running.stop());
  }
  EXPECT_EQ(g_trafficState, kReaderNotRunning);
  EXPECT_FALSE(g_trafficReader.running());
}

// A line is skipped when it equals the one just before it, not when it was seen at some earlier
// time. Of first, first, second, first the second datagram is dropped and the last one is queued
// again, which makes 4 datagrams and 3 reports.
TEST_F(RtReaders, RepeatsSkippedOnlyWhenTheClientIsElsewhere) {
  g_trafficReader.datagramCount = 0;
  RunningReader running(g_trafficReader, true, false);
  UdpSender sender;
  const std::string first = TrafficLine().text();
  const std::string second = TrafficLine().set(1, "4840385").text();
  for (const std::string* line : {&first, &first, &second, &first}) {
    ASSERT_TRUE(sender.send(*line, running.port()));
  }
  ASSERT_TRUE(gf_eventually([] { return g_trafficReader.datagramCount == 4; }));
  ASSERT_TRUE(gf_eventually([] { return gf_queuedReports() == 3; }));
  EXPECT_EQ(g_trafficReader.foreignDatagrams, 0u);  // loopback is a local-network sender
}

// Compares whole lines, so a wanted text must match from its leading blanks to its end.
bool lf_hasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

TEST_F(RtReaders, DatagramSizesAndZeroBytes) {
  gf_resetRepeatedLines();
  test::CapturedLog log;
  g_trafficReader.datagramCount = 0;
  RunningReader running(g_trafficReader, true, true);
  UdpSender sender;
  std::string padded = TrafficLine().text();
  // One byte of the buffer is kept for the end of the text: with 16384 bytes the line is filled up
  // with blanks to 16383, and the single blank added next makes it too long.
  padded.append(kUdpBufferSize - 1 - padded.size(), ' ');  // the largest datagram handled
  std::string oversized = padded + ' ';                    // no room for its end: dropped
  std::string withZero = TrafficLine().set(1, "4840390").text();
  // The length 9 has to be given: built from the bare literal, the string would end at its leading
  // zero byte and nothing would be appended.
  withZero += std::string("\0,garbage", 9);
  ASSERT_TRUE(sender.send(padded, running.port()));
  ASSERT_TRUE(sender.send(oversized, running.port()));
  ASSERT_TRUE(sender.send(withZero, running.port()));
  // Three were sent but two are counted: the oversized datagram is dropped before the count.
  ASSERT_TRUE(gf_eventually([] { return g_trafficReader.datagramCount == 2; }));
  ASSERT_TRUE(gf_eventually([] { return gf_queuedReports() == 2; }));
  const std::vector<TrafficReport> reports = gf_takeQueuedReports();
  // The second report is the line with the zero byte, still read with its own id although other
  // bytes follow the zero.
  EXPECT_EQ(reports[1].hexId, HexId{4840390});
  // The stop comes before the log is read, since the line about the reader's end is written on its
  // way out.
  ASSERT_TRUE(running.stop());
  const std::vector<std::string> lines = log.lines();
  EXPECT_TRUE(lf_hasLine(lines, "          Traffic Reader connected"));
  EXPECT_TRUE(lf_hasLine(lines, "buffer overrun: 16384 bytes"));
  EXPECT_TRUE(lf_hasLine(lines, "Traffic Reader has stopped"));
}

TEST_F(RtReaders, EmptyDatagramsAreCountedWithoutAPause) {
  // Each empty datagram used to pause the reader as if the socket had failed.
  constexpr int kEmpty = 200;
  g_trafficReader.datagramCount = 0;
  RunningReader running(g_trafficReader, true, true);
  UdpSender sender;
  for (int i = 0; i < kEmpty; ++i) {
    ASSERT_TRUE(sender.send("", running.port()));
  }
  ASSERT_TRUE(sender.send(TrafficLine().text(), running.port()));
  // The valid line was sent last, so its report shows that the reader has got past the 200 empty
  // datagrams within the time gf_eventually allows.
  ASSERT_TRUE(gf_eventually([] { return gf_queuedReports() == 1; }));
  EXPECT_EQ(g_trafficReader.datagramCount, kEmpty + 1);
  EXPECT_EQ(g_trafficReader.lineErrors, 0u) << "an empty datagram is no line";
}

TEST_F(RtReaders, FloodsOfBadDatagramsLogOneLineAndASummary) {
  gf_resetRepeatedLines();
  test::CapturedLog log;
  g_trafficReader.datagramCount = 0;
  RunningReader running(g_trafficReader, true, true);
  UdpSender sender;
  const std::string oversized(kUdpBufferSize, 'x');
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sender.send(oversized, running.port()));
  }
  // A valid line as an end mark: oversized datagrams do not raise the count, so a count of 1 means
  // that the three before it have been dealt with.
  ASSERT_TRUE(sender.send(TrafficLine().text(), running.port()));
  ASSERT_TRUE(gf_eventually([] { return g_trafficReader.datagramCount == 1; }));
  // Weather datagrams without a usable QNH: long ones, and ones full of control bytes.
  const std::string noQnh = R"({"qnh":")" + std::string(4000, 'q') + R"("})";
  const std::string controlBytes = R"({"QNH":")" + std::string(4000, '\x1b') + R"("})";
  for (int i = 0; i < 1000; ++i) {
    // handleText is called directly on the test's thread; the weather reader is not running here,
    // so no socket and no waiting are involved.
    g_weatherReader.handleText(noQnh);
    g_weatherReader.handleText(controlBytes);
  }
  gf_logRepeatSummaries();
  gf_logRepeatSummaries();                        // nothing new: no second summary
  g_weatherReader.handleText(R"({"QNH":null})");  // the next minute shows one line again
  const std::vector<std::string> lines = log.lines();
  const auto count = [&](std::string_view part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("buffer overrun: 16384 bytes"), 1);
  // The first line of a kind is logged and the rest are counted: 3 oversized datagrams leave 2 for
  // the summary, and 1000 weather texts of a kind leave 999.
  EXPECT_TRUE(lf_hasLine(lines, "2 more \"Traffic Reader: buffer overrun\" lines left out"));
  // The blank at the end matters: the summary has a quotation mark after "no QNH" and is not
  // counted. The two are the first line of the flood and the one after the summaries.
  EXPECT_EQ(count("no QNH "), 2);
  EXPECT_TRUE(lf_hasLine(lines, "999 more \"no QNH\" lines left out"));
  EXPECT_TRUE(lf_hasLine(lines, "no QNH {\"QNH\":null}"));
  EXPECT_EQ(count("Exception "), 1);
  EXPECT_TRUE(lf_hasLine(lines, "999 more \"QNH datagram exception\" lines left out"));
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_LT(line.size(), 3 * kMaxQuotedBytes) << "quoted outside text is cut short";
    // Both comparisons are needed whatever the sign of char: a byte above 0x7f is negative where
    // char is signed and larger than 0x7e where it is not.
    EXPECT_EQ(std::count_if(line.begin(), line.end(), [](char c) { return c < 0x20 || c > 0x7e; }), 0);
  }
}

TEST_F(RtReaders, CountersAreLoggedWhenTheyChanged) {
  gf_resetRepeatedLines();
  test::CapturedLog log;
  g_trafficReader.linesDropped = 5;
  g_trafficReader.lineErrors = 0;
  // The log line adds up the foreign datagrams of both readers: 2 here and 1 for the weather
  // reader give the 3 expected below.
  g_trafficReader.foreignDatagrams = 2;
  g_weatherReader.foreignDatagrams = 1;
  g_trafficQueueOverflow = 0;
  gf_logLinkCounters();
  // A bad field raises the line errors from 0 to 1 and leaves the dropped lines at 5: the two
  // counters are kept apart.
  g_trafficReader.handleText(TrafficLine().set(2, "north").text());  // a field error
  ++g_trafficQueueOverflow;
  gf_logLinkCounters();
  gf_logLinkCounters();  // nothing changed: no line
  const std::vector<std::string> expected = {
      "traffic lines dropped 5, line errors 0, foreign datagrams 3, queue overflow 0",
      "traffic lines dropped 5, line errors 1, foreign datagrams 3, queue overflow 1",
  };
  EXPECT_EQ(log.lines(), expected);
  // Set back by hand because the counters are globals, and other tests compare lineErrors and
  // foreignDatagrams with 0 without setting them first.
  g_trafficReader.linesDropped = 0;
  g_trafficReader.lineErrors = 0;
  g_trafficReader.foreignDatagrams = 0;
  g_weatherReader.foreignDatagrams = 0;
  g_trafficQueueOverflow = 0;
}

TEST_F(RtReaders, CollectedCallsignsAreCapped) {
  g_trafficReader.clearSeenCallsigns();
  g_trafficReader.collectCallsigns = true;
  // Goes 50 callsigns past the limit. Those that come first are kept and later ones are refused,
  // so CS0 is in the set while the callsign numbered kMaxSeenCallsigns, the first beyond the
  // limit, is not.
  for (std::size_t i = 0; i < kMaxSeenCallsigns + 50; ++i) {
    g_trafficReader.handleText(TrafficLine().set(9, "CS" + std::to_string(i)).text());
  }
  g_trafficReader.collectCallsigns = false;
  const std::set<std::string> seen = g_trafficReader.takeSeenCallsigns();
  EXPECT_EQ(seen.size(), kMaxSeenCallsigns);
  EXPECT_TRUE(seen.contains("CS0"));
  EXPECT_FALSE(seen.contains("CS" + std::to_string(kMaxSeenCallsigns)));
  // Taking the callsigns also empties the set, so a second take finds nothing.
  EXPECT_TRUE(g_trafficReader.takeSeenCallsigns().empty());
}

TEST_F(RtReaders, QnhDatagramsSetTheQnh) {
  gf_resetRepeatedLines();
  test::CapturedLog log;
  g_trafficState = kReaderNotRunning;
  RunningReader running(g_weatherReader, false, true);
  EXPECT_TRUE(gf_eventually([] { return g_weatherState == kReaderNoData; }));
  EXPECT_EQ(g_trafficState, kReaderNotRunning);  // the QNH reader shows only itself
  UdpSender sender;
  // Cleared so that the wait below cannot be met by a value from an earlier test.
  g_qnh = 0;
  // A value like 2992 is taken as hundredths of an inch of mercury: 29.92 inches times 33.86 is
  // about 1013 hPa.
  ASSERT_TRUE(sender.send(R"({"QNH":2992})", running.port()));
  ASSERT_TRUE(gf_eventually([] { return g_qnh == 1013; }));
  EXPECT_EQ(g_weatherState, kReaderReceiving);                   // the first QNH shows it receiving
  ASSERT_TRUE(sender.send(R"({"QNH":29.92})", running.port()));  // strange: nothing changes
  ASSERT_TRUE(sender.send(R"({"QNH":"1020 hPa"})", running.port()));
  ASSERT_TRUE(gf_eventually([] { return g_qnh == 1020; }));
  EXPECT_EQ(g_qnhShown, 1020);
  EXPECT_EQ(g_weatherReader.qnh, 1020);
  ASSERT_TRUE(sender.send(R"({"QNH":null})", running.port()));
  // Rounds to 1020, the value already set, so g_qnh alone could not show that this datagram has
  // arrived; the wait below therefore also asks for the count of all five.
  ASSERT_TRUE(sender.send(R"({"QNH":1019.6})", running.port()));
  ASSERT_TRUE(gf_eventually([] { return g_qnh == 1020 && g_weatherReader.datagramCount == 5; }));
  // gf_resetLiveTraffic makes 1013 the stored value again but leaves the current QNH alone.
  gf_resetLiveTraffic();
  EXPECT_EQ(g_weatherReader.qnh, 1013);
  EXPECT_EQ(g_qnh, 1020);
  // Its stop leaves the indicator as it was.
  ASSERT_TRUE(running.stop());
  EXPECT_EQ(g_weatherState, kReaderReceiving);
  const std::vector<std::string> lines = log.lines();
  EXPECT_TRUE(lf_hasLine(lines, "          QNH Reader connected"));
  EXPECT_TRUE(lf_hasLine(lines, "? Strange QNH 30 found in {\"QNH\":29.92}"));
  EXPECT_TRUE(lf_hasLine(lines, "no QNH {\"QNH\":null}"));
  EXPECT_TRUE(lf_hasLine(lines, "QNH Reader has stopped"));
}

TEST_F(RtReaders, StopWakesBothReaders) {
  RunningReader weather(g_weatherReader, false, true);
  RunningReader traffic(g_trafficReader, true, true);
  EXPECT_TRUE(gf_eventually([] { return g_weatherReader.running() && g_trafficReader.running(); }));
  // running() may be true shortly before the thread is in its receive call, hence the short pause
  // before the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both blocked in their receive
  gf_stopReaders();
  EXPECT_TRUE(weather.stop());
  EXPECT_TRUE(traffic.stop());
  EXPECT_FALSE(g_weatherReader.running());
  EXPECT_FALSE(g_trafficReader.running());
  // A reset while the readers are idle clears the stop: the next run receives again.
  gf_resetLiveTraffic();
  RunningReader again(g_trafficReader, true, true);
  UdpSender sender;
  ASSERT_TRUE(sender.send(TrafficLine().text(), again.port()));
  ASSERT_TRUE(gf_eventually([] { return gf_queuedReports() == 1; }));
}

TEST_F(RtReaders, ResetWhileRunningKeepsAStopRequested) {
  RunningReader traffic(g_trafficReader, true, true);
  g_trafficReader.requestStop();
  gf_resetLiveTraffic();  // the lost-client reset may run at the same time as a stop
  EXPECT_TRUE(traffic.stop());
}

TEST_F(RtReaders, BusyPortReportsTheReaderError) {
  const net::SocketHandle busy = net::gf_udpSocket();
  // Port 0 again picks a free port, which gf_localAddress then reads back. The socket stays open
  // until the end of the test, so that the reader's bind to the same port fails.
  ASSERT_TRUE(net::gf_bind(busy, net::Ipv4Address{net::kLoopbackHost, 0}));
  net::Ipv4Address bound;
  net::gf_localAddress(busy, bound);
  test::CapturedLog log;
  // Called on the test's own thread, as a failed bind makes it return. A RunningReader would not
  // do here: its constructor waits for a bound port that does not come.
  gf_runQnhReader(UdpReaderSetup{bound.port, true, net::kLoopbackHost});
  EXPECT_TRUE(g_readerError);
  const std::vector<std::string> lines = log.lines();
  EXPECT_TRUE(lf_hasLine(lines, "          QNH Reader disconnected"));
  EXPECT_TRUE(lf_hasLine(lines,
                         "The WeatherReader has stopped with an error: sys error 32: bind to stream socket "
                         "failed with error: 10048 Address already in use"));
  EXPECT_FALSE(g_weatherReader.running());
  net::gf_close(busy);
}

// Needs no fixture, as the answer is checked from the two arguments alone.
TEST(RtReaderSenders, OnlyLocalNetworkSendersWhenTheClientIsElsewhere) {
  struct Case {
    std::uint32_t host;
    bool allowed;
  };
  const Case cases[] = {
      {0x7f000001, true},   // loopback
      {0xc0a8010a, true},   // 192.168.1.10
      {0x0a000005, true},   // 10.0.0.5
      {0xac100001, true},   // 172.16.0.1
      {0xa9fe0101, true},   // 169.254.1.1
      {0x08080808, false},  // 8.8.8.8
      {0xac200001, false},  // 172.32.0.1
      {0x64400001, false},  // 100.64.0.1
  };
  for (const Case& c : cases) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument
    // in two.
    SCOPED_TRACE((net::Ipv4Address{c.host, 0}.text()));
    EXPECT_EQ(gf_senderAllowed(false, c.host), c.allowed);
  }
}

// The step compares datagramCount with datagramCountSeen: 0 against 0 shows no data, 3 against 0
// shows receiving and moves the seen count to 3.
TEST_F(RtReaders, StatusStepFollowsTheCounts) {
  g_rtLinkUp = true;
  g_weatherReader.datagramCount = 0;
  g_weatherReader.datagramCountSeen = 0;
  gf_updateReaderStatus();
  EXPECT_EQ(g_weatherState, kReaderNoData);
  EXPECT_FALSE(g_weatherReader.receivingShown);
  g_weatherReader.datagramCount = 3;
  gf_updateReaderStatus();
  EXPECT_EQ(g_weatherState, kReaderReceiving);
  EXPECT_EQ(g_weatherReader.datagramCountSeen, 3);
  g_rtLinkUp = false;
  // The count now equals the seen count, which with the link up would show no data as in the first
  // step. That the indicator stays at receiving is thus due to the link being down.
  g_weatherReader.datagramCount = 3;
  gf_updateReaderStatus();  // link down: nothing changes
  EXPECT_EQ(g_weatherState, kReaderReceiving);
}

}  // namespace
}  // namespace kvt
