// The rtpeer program against the real server and readers: it connects, answers as the standard
// edition, feeds traffic and weather, and ends on "exit".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "core/day_slot.h"
#include "core/settings_keys.h"
#include "links/rt_readers.h"
#include "links/rt_server.h"
#include "links/rt_state.h"
#include "links/traffic_queue.h"
#include "platform/net/net_socket.h"
#include "tests/support/rt_support.h"
#include "tests/support/waiting.h"

namespace kvt {
namespace {

using test::gf_eventually;
using test::gf_queuedReports;
using test::kEndBound;
namespace fs = std::filesystem;

TEST(RtPeerProgram, FeedsTheProgramAndEndsOnExit) {
  g_rtOnThisPc = true;
  g_lateralRangeNm = 100.0;
  g_qnh = 0;
  g_trafficReader.setUserPosition(GeoPoint{52.30, 4.76});
  gf_setTrafficQueueEnabled(true);
  auto traffic = std::async(std::launch::async, [] {
    gf_runTrafficReader(UdpReaderSetup{0, true, net::kLoopbackHost});
  });
  auto weather = std::async(std::launch::async, [] { gf_runQnhReader(UdpReaderSetup{0, true, net::kLoopbackHost}); });
  ASSERT_TRUE(gf_eventually([] { return g_trafficReader.boundPort() != 0 && g_weatherReader.boundPort() != 0; }));
  const std::uint16_t port = test::gf_freeTcpPort();
  gf_openServer(std::to_string(port));

  const std::string command = std::string(KVT_RTPEER_PATH) + " --port " + std::to_string(port) +
                              " --edition stnd --traffic-port " + std::to_string(g_trafficReader.boundPort()) +
                              " --weather-port " + std::to_string(g_weatherReader.boundPort()) +
                              " --generate 52.3,4.76,5 --qnh 1019 --seconds 15 > /dev/null";
  auto peer = std::async(std::launch::async, [command] { return std::system(command.c_str()); });

  gf_waitForRealTraffic();
  EXPECT_TRUE(g_rtConnected);
  EXPECT_FALSE(g_rtProfessional);
  EXPECT_EQ(gf_rtEditionText(), "RT stnd edition: 9.0");
  gf_sendUserPosition(RtUserPosition{0, 0, 1.0, 3000, 200, 52.3, 4.76});
  EXPECT_TRUE(gf_eventually([] { return gf_queuedReports() >= 5; }));
  EXPECT_TRUE(gf_eventually([] { return g_qnh == 1019; }));

  gf_closeServer();
  ASSERT_EQ(peer.wait_for(kEndBound), std::future_status::ready);
  EXPECT_EQ(peer.get(), 0);  // the peer saw "exit"
  gf_stopReaders();
  EXPECT_EQ(traffic.wait_for(kEndBound), std::future_status::ready);
  EXPECT_EQ(weather.wait_for(kEndBound), std::future_status::ready);
  gf_setTrafficQueueEnabled(false);
  gf_resetLiveTraffic();
  g_rtOnThisPc = false;
}

// The main loop's position steps, each on a thread of its own so that a step that waits for the
// client shows as a failure instead of holding the test; the close wakes any such step at the end.
class PositionSteps {
 public:
  ~PositionSteps() {
    gf_closeServer();
    for (std::thread& t : m_waiting) t.join();
  }
  // One step; false when it did not return within a second.
  bool step() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([done] {
      gf_sendUserPosition(RtUserPosition{0, 0, 1.0, 3000, 200, 52.3, 4.76});
      *done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!*done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!*done) {
      m_waiting.push_back(std::move(t));
      return false;
    }
    t.join();
    return true;
  }

 private:
  std::vector<std::thread> m_waiting;
};

// The user's reconnect recipe: the peer ends, the program notices at its position steps and keeps
// looking, and the peer started again is taken back without a new version request.
TEST(RtPeerProgram, StartedAgainAfterItEndedIsTakenBack) {
  g_rtOnThisPc = true;
  const std::uint16_t port = test::gf_freeTcpPort();
  gf_openServer(std::to_string(port));
  PositionSteps steps;
  const fs::path output = fs::temp_directory_path() / ("kvt_rtpeer_" + std::to_string(port) + ".txt");
  const std::string base = std::string(KVT_RTPEER_PATH) + " --port " + std::to_string(port) +
                           " --edition stnd --traffic-port 9 --weather-port 9 --seconds ";

  // The first peer: the handshake, then it ends on its own after a second.
  auto first = std::async(std::launch::async, [base] { return std::system((base + "1 > /dev/null").c_str()); });
  gf_waitForRealTraffic();
  ASSERT_TRUE(g_rtConnected);
  ASSERT_EQ(first.wait_for(kEndBound), std::future_status::ready);
  EXPECT_EQ(first.get(), 0);
  ASSERT_TRUE(gf_eventually([&] { return steps.step() && !g_rtConnected; })) << "the lost client was not noticed";
  EXPECT_FALSE(g_rtLinkUp);
  ASSERT_TRUE(steps.step()) << "the position step waits for the client";

  // Started again: it is served position lines at once and ends on "exit".
  auto again = std::async(std::launch::async,
                          [base, output] { return std::system((base + "30 > " + output.string()).c_str()); });
  ASSERT_TRUE(gf_eventually([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return steps.step() && g_rtConnected;
  }));
  EXPECT_TRUE(g_rtLinkUp);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(steps.step());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  gf_closeServer();
  ASSERT_EQ(again.wait_for(kEndBound), std::future_status::ready);
  EXPECT_EQ(again.get(), 0) << "the peer started again did not take the link";
  std::ifstream in(output);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(printed.find("re-connected: the program knows the edition already"), std::string::npos) << printed;
  EXPECT_NE(printed.find("< Qs121="), std::string::npos) << printed;
  EXPECT_NE(printed.find("< exit"), std::string::npos) << printed;
  std::error_code ec;
  fs::remove(output, ec);
  g_rtOnThisPc = false;
}

}  // namespace
}  // namespace kvt
