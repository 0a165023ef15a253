// The rtpeer program against the real server and readers: it connects, answers as the standard
// edition, feeds traffic and weather, and ends on "exit".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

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

TEST(RtPeerProgram, FeedsTheProgramAndEndsOnExit) {
    g_rtOnThisPc = true;
    g_lateralRangeNm = 100.0;
    g_qnh = 0;
    g_trafficReader.setUserPosition(GeoPoint{52.30, 4.76});
    gf_setTrafficQueueEnabled(true);
    auto traffic = std::async(std::launch::async,
                              [] { gf_runTrafficReader(UdpReaderSetup{0, true, net::kLoopbackHost}); });
    auto weather = std::async(std::launch::async,
                              [] { gf_runQnhReader(UdpReaderSetup{0, true, net::kLoopbackHost}); });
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

}  // namespace
}  // namespace kvt
