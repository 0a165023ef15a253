#pragma once
// Helpers of the tests that serve a RealTraffic peer: free loopback ports, the server on this PC and the
// traffic queue.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <string>

#include "core/day_slot.h"
#include "core/run_state.h"
#include "links/rt_server.h"
#include "links/rt_state.h"
#include "links/traffic_queue.h"
#include "platform/net/net_socket.h"

namespace kvt::test {

// A loopback TCP port reserved for this test process: the reserving socket stays bound (never
// listening) until the process ends, so no other process's bind to port 0 is given the same port
// meanwhile; the server under test binds it too, with SO_REUSEADDR, and listens.
inline std::uint16_t gf_freeTcpPort() {
  static std::mutex reservedMutex;
  static std::vector<net::SocketHandle> reserved;
  const net::SocketHandle s = net::gf_tcpSocket();
  net::gf_setReuseAddress(s);
  net::gf_bind(s, net::Ipv4Address{net::kLoopbackHost, 0});
  net::Ipv4Address bound;
  net::gf_localAddress(s, bound);
  const std::lock_guard lock(reservedMutex);
  reserved.push_back(s);
  return bound.port;
}

// The TCP server listening on a free loopback port, as on a PC with RealTraffic installed, with the
// link's state at its start; the version reply waits at most replyTimeoutMs. Returns the port.
inline std::uint16_t gf_openServerOnThisPc(int replyTimeoutMs) {
  g_rtOnThisPc = true;
  g_rtConnected = false;
  g_rtLinkUp = false;
  g_rtProfessional = false;
  g_rtAwaitingVersion = true;
  g_exitReason = ExitReason::NotYetSet;
  gf_setRtEditionText("");
  gf_setVersionReplyTimeoutMs(replyTimeoutMs);
  const std::uint16_t port = gf_freeTcpPort();
  gf_openServer(std::to_string(port));
  return port;
}

// Closes it again and puts back what gf_openServerOnThisPc changed.
inline void gf_closeServerOnThisPc() {
  gf_closeServer();
  gf_setVersionReplyTimeoutMs(0);
  gf_setLostLinkHandler({});
  g_rtOnThisPc = false;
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
