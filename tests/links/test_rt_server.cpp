// The TCP server against the test peer over real loopback sockets: the handshake, the lines byte
// for byte, "exit", a lost client coming back without holding up the position step, and the wake
// and the close ending every blocked call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "core/day_slot.h"
#include "core/log_repeats.h"
#include "core/run_state.h"
#include "core/ui_seam.h"
#include "links/rt_server.h"
#include "links/rt_state.h"
#include "platform/net/net_socket.h"
#include "tests/support/captured_log.h"
#include "tests/support/rt_support.h"
#include "tests/support/waiting.h"
#include "tools/rtpeer/rt_peer.h"

namespace kvt {
namespace {

using rtpeer::Edition;
using rtpeer::TcpPeer;
using rtpeer::VersionAnswer;

// Bounds for waits that must end; the tests assert that they end, not how fast.
constexpr int kPeerTimeoutMs = 5000;
constexpr std::chrono::seconds kEndBound{5};
// A shortened wait for a version reply that never comes.
constexpr int kShortReplyTimeoutMs = 300;

const RtUserPosition kPosition{-0.05, 0.1, 1.5708, 35000, 250.5, 52.3086, 4.7639};
constexpr const char* kPositionLine = "Qs121=-5000;10000;1.570800;35000000;250500;0.912957;0.083146";

// The message line's texts in order; clearing counts as an empty text.
class MessageLine : public UiSink {
 public:
  void lineTextGiven(LineText kind, std::string_view text) override {
    add(kind == LineText::Error ? "error:" + std::string(text) : std::string(text));
  }
  void requestRepaint(UiArea) override {}
  std::vector<std::string> messages() const {
    const std::lock_guard lock(m_mutex);
    return m_messages;
  }

 private:
  void add(std::string text) {
    const std::lock_guard lock(m_mutex);
    m_messages.push_back(std::move(text));
  }
  mutable std::mutex m_mutex;
  std::vector<std::string> m_messages;
};

class RtServer : public ::testing::Test {
 protected:
  void SetUp() override { m_port = test::gf_openServerOnThisPc(kShortReplyTimeoutMs); }
  void TearDown() override { test::gf_closeServerOnThisPc(); }
  // Runs the run step's wait while the peer connects and answers.
  // A professional client connects and goes; the link sends until it notices (the first send after
  // the client closed may still succeed; a later one notices), 50 times at the most, 10 ms apart.
  void loseClientBy(const std::function<void()>& send) {
    TcpPeer peer;
    handshake(peer, Edition::Professional, VersionAnswer::AtOnce);
    peer.drop();
    for (int i = 0; i < 50 && g_rtConnected; ++i) {
      send();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void handshake(TcpPeer& peer, Edition edition, VersionAnswer answer) {
    auto wait = std::async(std::launch::async, [] { gf_waitForRealTraffic(); });
    ASSERT_TRUE(peer.connect(m_port, kPeerTimeoutMs));
    ASSERT_TRUE(peer.answerVersion(edition, answer, kPeerTimeoutMs));
    ASSERT_EQ(wait.wait_for(kEndBound), std::future_status::ready);
  }
  std::uint16_t m_port = 0;
};

TEST_F(RtServer, HandshakeForEveryKindOfAnswer) {
  struct Case {
    const char* name;
    Edition edition;
    VersionAnswer answer;
    bool professional;
    const char* edition_text;
  };
  const Case cases[] = {
      {"professional at once", Edition::Professional, VersionAnswer::AtOnce, true, "RT prof edition: 9.0"},
      {"standard at once", Edition::Standard, VersionAnswer::AtOnce, false, "RT stnd edition: 9.0"},
      {"professional in pieces", Edition::Professional, VersionAnswer::InPieces, true, "RT prof edition: 9.0"},
      {"no answer", Edition::Professional, VersionAnswer::Never, false, ""},
      {"garbage answer", Edition::Professional, VersionAnswer::Garbage, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    test::CapturedLog log;
    g_rtProfessional = !c.professional;
    TcpPeer peer;
    handshake(peer, c.edition, c.answer);
    EXPECT_TRUE(g_rtConnected);
    EXPECT_TRUE(g_rtLinkUp);
    EXPECT_FALSE(g_rtAwaitingVersion);
    EXPECT_EQ(g_rtProfessional.load(), c.professional);
    EXPECT_EQ(gf_rtEditionText(), c.edition_text);
    // Whatever the answer, the link goes on: the position line follows.
    gf_sendUserPosition(kPosition);
    EXPECT_EQ(peer.readLine(kPeerTimeoutMs), kPositionLine);
    EXPECT_TRUE(peer.linesWellEnded());
    const std::vector<std::string> lines = log.lines();
    const bool noVersion = std::find(lines.begin(), lines.end(), "No RealTraffic version received?") != lines.end();
    EXPECT_EQ(noVersion, *c.edition_text == '\0');
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RealTraffic connected"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Waiting for RealTraffic to connect to Kestrove ..."), lines.end());
  }
}

TEST_F(RtServer, PositionAndTimeLinesByteExact) {
  TcpPeer peer;
  handshake(peer, Edition::Professional, VersionAnswer::AtOnce);
  gf_sendUserPosition(RtUserPosition{0, 0, 0, 1000, 100, 0.0005, 0.01});  // no position yet: nothing
  gf_sendSimTime(0);                                                      // no time yet: nothing
  gf_sendUserPosition(kPosition);
  gf_sendSimTime(1710000000);
  gf_sendUserPosition(RtUserPosition{0.0000049, -0.0000051, 6.283185, -12.3456, 0.1234567, 1, -1});
  EXPECT_EQ(peer.readLine(kPeerTimeoutMs), kPositionLine);
  EXPECT_EQ(peer.readLine(kPeerTimeoutMs), "Qs123=1710000000000");
  EXPECT_EQ(peer.readLine(kPeerTimeoutMs), "Qs121=0;-1;6.283185;-12346;123.4567;0.017453;-0.017453");
  EXPECT_EQ(peer.readLine(100), std::nullopt);
  EXPECT_TRUE(peer.linesWellEnded());
}

TEST_F(RtServer, ExitAtTheClose) {
  TcpPeer peer;
  handshake(peer, Edition::Standard, VersionAnswer::AtOnce);
  gf_closeServer();
  EXPECT_EQ(peer.readLine(kPeerTimeoutMs), "exit");
  EXPECT_EQ(peer.readLine(kPeerTimeoutMs), std::nullopt);
  EXPECT_FALSE(peer.connected());
  EXPECT_FALSE(g_rtConnected);
  // Nothing is sent once closed, and nothing fails.
  gf_sendSimTime(1710000000);
  gf_closeServer();
}

TEST_F(RtServer, LostClientNoticedAndReconnectServed) {
  std::atomic<int> lostLinkWalks{0};
  gf_setLostLinkHandler([&] { ++lostLinkWalks; });
  test::CapturedLog log;
  loseClientBy([] { gf_sendUserPosition(kPosition); });
  ASSERT_FALSE(g_rtConnected);
  EXPECT_FALSE(g_rtLinkUp);
  EXPECT_EQ(lostLinkWalks, 1);
  // A position step without a client only looks for it: it returns at once and the caller (the
  // main loop) goes on.
  auto look = std::async(std::launch::async, [] { gf_sendUserPosition(kPosition); });
  ASSERT_EQ(look.wait_for(kEndBound), std::future_status::ready) << "the position step waits for the client";
  EXPECT_FALSE(g_rtConnected);
  // The client comes back: a later step takes it; it is not asked for its version again.
  TcpPeer again;
  ASSERT_TRUE(again.connect(m_port, kPeerTimeoutMs));
  ASSERT_TRUE(test::gf_eventually([] {
    gf_sendUserPosition(kPosition);
    return g_rtConnected.load();
  }));
  EXPECT_TRUE(g_rtLinkUp);
  EXPECT_TRUE(g_rtProfessional);
  // It was told nothing yet; the next step sends it the position, and the peer sees no version
  // request but the position line first.
  gf_sendUserPosition(kPosition);
  EXPECT_EQ(again.greet(Edition::Standard, VersionAnswer::AtOnce, kPeerTimeoutMs), TcpPeer::Greeting::AlreadyKnown);
  EXPECT_EQ(again.readLine(kPeerTimeoutMs), kPositionLine);
  const std::string text = log.text();
  EXPECT_NE(text.find("sendDataPacket to RealTraffic failed: "), std::string::npos);
  EXPECT_NE(text.find("RealTraffic client socket closed\n"), std::string::npos);
  EXPECT_NE(text.find(" RealTraffic gone? Wait for RealTraffic to re-connect ...\n"), std::string::npos);
  EXPECT_NE(text.find(" RealTraffic re-connected\n"), std::string::npos);
}

TEST_F(RtServer, FailedTimeLineIsTheLossOfTheClient) {
  // The 15-second time line may be the first send after the client went: it is handled as a failed
  // position send is, or the link would sit dead with the box, the edition and the aircraft still up.
  std::atomic<int> lostLinkWalks{0};
  gf_setLostLinkHandler([&] { ++lostLinkWalks; });
  test::CapturedLog log;
  loseClientBy([] { gf_sendSimTime(1710000000); });
  ASSERT_FALSE(g_rtConnected);
  EXPECT_FALSE(g_rtLinkUp) << "the RealTraffic box (and the edition text with it) stays up";
  EXPECT_EQ(lostLinkWalks, 1) << "the AI engine never took its live aircraft out";
  const std::string text = log.text();
  EXPECT_NE(text.find("sendDataPacket to RealTraffic failed: "), std::string::npos);
  EXPECT_NE(text.find(" RealTraffic gone? Wait for RealTraffic to re-connect ...\n"), std::string::npos) << text;
  // The position step then looks for the client as after any lost link, and takes it back.
  TcpPeer again;
  ASSERT_TRUE(again.connect(m_port, kPeerTimeoutMs));
  ASSERT_TRUE(test::gf_eventually([] {
    gf_sendUserPosition(kPosition);
    return g_rtConnected.load();
  }));
  EXPECT_TRUE(g_rtLinkUp);
  EXPECT_EQ(lostLinkWalks, 1);
}

TEST_F(RtServer, ClientThatNeverReadsIsLostWithoutHoldingUpTheTicks) {
  // A client that takes nothing: more output than the system's buffers on both sides hold.
  constexpr std::size_t kMoreThanTheBuffersHold = 32u << 20;
  // A position step that waited for the client would take the whole send time.
  constexpr auto kOnTime = std::chrono::milliseconds(kSendTimeoutMs / 2);
  constexpr auto kTick = std::chrono::milliseconds(10);
  std::atomic<int> lostLinkWalks{0};
  gf_setLostLinkHandler([&] { ++lostLinkWalks; });
  test::CapturedLog log;
  TcpPeer peer;
  handshake(peer, Edition::Professional, VersionAnswer::AtOnce);
  auto longest = std::chrono::steady_clock::duration::zero();
  const auto timed = [&](auto send) {
    const auto start = std::chrono::steady_clock::now();
    send();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  };
  timed([&] { EXPECT_TRUE(sendDataPacket(std::string(kMoreThanTheBuffersHold, 'x'))); });
  EXPECT_TRUE(g_rtConnected) << "output still waiting is not yet a lost client";
  // The ticks go on, one position step each, until the link notices that nothing leaves.
  int ticks = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs) + kEndBound;
  while (g_rtConnected && std::chrono::steady_clock::now() < until) {
    timed([] { gf_sendUserPosition(kPosition); });
    ++ticks;
    std::this_thread::sleep_for(kTick);
  }
  ASSERT_FALSE(g_rtConnected) << "the client that never reads is still served after " << ticks << " ticks";
  EXPECT_LT(longest, kOnTime) << "a send waited for the client";
  EXPECT_GT(ticks, 1) << "the first position step already gave up on output that had just been queued";
  EXPECT_FALSE(g_rtLinkUp);
  EXPECT_EQ(lostLinkWalks, 1);
  const std::string text = log.text();
  EXPECT_NE(text.find("sendDataPacket to RealTraffic failed: 10060 "), std::string::npos) << text;
  EXPECT_NE(text.find(" RealTraffic gone? Wait for RealTraffic to re-connect ...\n"), std::string::npos);
}

TEST_F(RtServer, CloseDoesNotWaitForAClientThatNeverReads) {
  TcpPeer peer;
  handshake(peer, Edition::Standard, VersionAnswer::AtOnce);
  ASSERT_TRUE(sendDataPacket(std::string(32u << 20, 'x')));
  const auto start = std::chrono::steady_clock::now();
  gf_closeServer();  // its "exit" cannot leave: the stop goes on without it
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kSendTimeoutMs / 2));
  EXPECT_FALSE(g_rtConnected);
}

TEST_F(RtServer, ReconnectMessageStaysOnTheMessageLine) {
  const auto line = std::make_shared<MessageLine>();
  gf_setUiSink(line);
  TcpPeer peer;
  handshake(peer, Edition::Standard, VersionAnswer::AtOnce);
  peer.drop();
  ASSERT_TRUE(test::gf_eventually([] {
    gf_sendUserPosition(kPosition);
    return !g_rtConnected.load();
  }));
  TcpPeer again;
  ASSERT_TRUE(again.connect(m_port, kPeerTimeoutMs));
  ASSERT_TRUE(test::gf_eventually([] {
    gf_sendUserPosition(kPosition);
    return g_rtConnected.load();
  }));
  // The last thing the message line was told is the re-connect, not an empty text.
  const std::vector<std::string> shown = line->messages();
  gf_setUiSink(nullptr);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find(" RealTraffic re-connected"), std::string::npos) << shown.back();
}

TEST_F(RtServer, WakeEndsTheWaitsButKeepsTheLink) {
  // The run step's wait for the client ends at the wake.
  auto accepting = std::async(std::launch::async, [] { return waitForClient(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gf_wakeServerWaits();
  ASSERT_EQ(accepting.wait_for(kEndBound), std::future_status::ready);
  EXPECT_FALSE(accepting.get());
  // So does a stop request alone, within one wait slice.
  TearDown();
  SetUp();
  g_stopping = true;
  auto stopped = std::async(std::launch::async, [] { return waitForClient(); });
  ASSERT_EQ(stopped.wait_for(kEndBound), std::future_status::ready);
  EXPECT_FALSE(stopped.get());
  g_stopping = false;
  // A connected client still gets "exit" at the close that follows the wake.
  TearDown();
  SetUp();
  TcpPeer peer;
  handshake(peer, Edition::Standard, VersionAnswer::AtOnce);
  gf_wakeServerWaits();
  gf_closeServer();
  EXPECT_EQ(peer.readLine(kPeerTimeoutMs), "exit");
}

TEST_F(RtServer, ConnectionsClosedWhileQueuedAreDroppedAtTheAccept) {
  // A client that opened and closed many times before the server looked: only the live one is served.
  constexpr int kDeadConnections = 30;
  gf_resetRepeatedLines();
  test::CapturedLog log;
  for (int i = 0; i < kDeadConnections; ++i) {
    const net::SocketHandle dead = net::gf_connect(net::Ipv4Address{net::kLoopbackHost, m_port});
    ASSERT_NE(dead, net::kInvalidSocket);
    net::gf_close(dead);
  }
  TcpPeer peer;
  handshake(peer, Edition::Professional, VersionAnswer::AtOnce);
  EXPECT_TRUE(g_rtProfessional);
  EXPECT_EQ(gf_rtEditionText(), "RT prof edition: 9.0");
  gf_sendUserPosition(kPosition);
  EXPECT_EQ(peer.readLine(kPeerTimeoutMs), kPositionLine);
  // One line for the dead connections, the rest counted for the minute's summary.
  const std::string text = log.text();
  const std::string dead = "closed before it was served";
  const std::size_t first = text.find(dead);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(text.find(dead, first + 1), std::string::npos);
}

TEST_F(RtServer, CloseWakesABlockedAcceptAndABlockedReply) {
  // Blocked in the accept of the run step's wait.
  auto accepting = std::async(std::launch::async, [] { gf_waitForRealTraffic(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gf_closeServer();
  ASSERT_EQ(accepting.wait_for(kEndBound), std::future_status::ready);
  EXPECT_FALSE(g_rtConnected);

  // Blocked waiting for a version reply that never comes, with the long default wait.
  TearDown();
  SetUp();
  gf_setVersionReplyTimeoutMs(0);
  TcpPeer peer;
  auto waiting = std::async(std::launch::async, [] { gf_waitForRealTraffic(); });
  ASSERT_TRUE(peer.connect(m_port, kPeerTimeoutMs));
  ASSERT_TRUE(peer.answerVersion(Edition::Professional, VersionAnswer::Never, kPeerTimeoutMs));
  gf_closeServer();
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(kVersionReplyTimeoutMs / 2)), std::future_status::ready);
}

TEST_F(RtServer, NoLinkWhenTheClientIsElsewhereOrWithoutServer) {
  g_rtOnThisPc = false;
  gf_waitForRealTraffic();
  EXPECT_FALSE(g_rtConnected);
  gf_sendUserPosition(kPosition);  // returns at once: no accept, no line
  EXPECT_FALSE(g_rtConnected);
  // On this PC without a server (Aerowinx mode), the position step's accept fails at once.
  g_rtOnThisPc = true;
  gf_closeServer();
  auto step = std::async(std::launch::async, [] {
    gf_sendUserPosition(kPosition);
    gf_waitForRealTraffic();
  });
  ASSERT_EQ(step.wait_for(kEndBound), std::future_status::ready);
  EXPECT_FALSE(g_rtConnected);
  EXPECT_FALSE(g_rtLinkUp);
}

TEST(RtServerOpen, RefusesBadPortsAndBusyPorts) {
  try {
    gf_openServer("http");
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "sys error 1: getaddrinfo failed with error -8");
  }
  const net::SocketHandle busy = net::gf_tcpSocket();
  ASSERT_TRUE(net::gf_bind(busy, net::Ipv4Address{net::kLoopbackHost, 0}));
  ASSERT_TRUE(net::gf_listen(busy));
  net::Ipv4Address bound;
  net::gf_localAddress(busy, bound);
  try {
    gf_openServer(std::to_string(bound.port));
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "sys error 5: Bind failed at port " + std::to_string(bound.port) +
                                         " with error 10048 Address already in use");
  }
  EXPECT_EQ(gf_serverPort(), 0);
  net::gf_close(busy);
}

}  // namespace
}  // namespace kvt
