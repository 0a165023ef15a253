#pragma once
// Helpers of the RealTraffic link tests: bounded waits, free loopback ports and the traffic queue.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "links/traffic_queue.h"
#include "platform/net/net_socket.h"

namespace kvt::test {

// Bound for waits that must end; the tests assert that they end, not how fast.
inline constexpr std::chrono::seconds kRtEndBound{10};

// Polls until the condition holds; false when it did not within kRtEndBound.
template <typename Condition>
bool gf_eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kRtEndBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A TCP port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t gf_freeTcpPort() {
    const net::SocketHandle s = net::gf_tcpSocket();
    net::gf_bind(s, net::Ipv4Address{net::kLoopbackHost, 0});
    net::Ipv4Address bound;
    net::gf_localAddress(s, bound);
    net::gf_close(s);
    return bound.port;
}

inline std::size_t gf_queuedReports() {
    const std::lock_guard lock(g_trafficQueueMutex);
    return g_trafficQueue.size();
}

inline std::vector<TrafficReport> gf_takeQueuedReports() {
    const std::lock_guard lock(g_trafficQueueMutex);
    std::vector<TrafficReport> reports(g_trafficQueue.begin(), g_trafficQueue.end());
    g_trafficQueue.clear();
    return reports;
}

}  // namespace kvt::test
