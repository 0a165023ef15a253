// The socket layer over real loopback sockets: stop wake-ups, vanished peers, options and addresses.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <thread>

#include "platform/net/net_errors.h"
#include "platform/net/net_socket.h"

namespace kvt::net {
namespace {

// Generous bound for "wakes promptly": the test only asserts the wait ends, not how fast.
constexpr std::chrono::seconds kWakeBound{5};

// Closes its handle on scope exit, which also covers the early return of a failed ASSERT. It must
// not be copied, since both copies would close the same handle.
struct OwnedSocket {
  SocketHandle handle;
  explicit OwnedSocket(SocketHandle h) : handle(h) {}
  ~OwnedSocket() { gf_close(handle); }
};

// The first sends after the peer closed usually still succeed: true when one of 50, 5 ms apart,
// fails.
template <typename Send>
bool lf_aSendFails(Send send) {
  for (int i = 0; i < 50; ++i) {
    // Returns straight after the failure, so the caller can still read the error code of that very
    // send.
    if (!send()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Port 0 lets the system pick a free port, which is then read back, so tests don't collide on
// fixed ports. EXPECT is used because ASSERT can't return from a function with a result.
Ipv4Address lf_boundLoopback(SocketHandle socket) {
  EXPECT_TRUE(gf_bind(socket, Ipv4Address{kLoopbackHost, 0}));
  Ipv4Address bound;
  EXPECT_TRUE(gf_localAddress(socket, bound));
  return bound;
}

TEST(NetWake, RaisedEventWakesBlockedUdpAndAcceptWaits) {
  OwnedSocket udp(gf_udpSocket());
  lf_boundLoopback(udp.handle);
  OwnedSocket listening(gf_tcpSocket());
  lf_boundLoopback(listening.handle);
  ASSERT_TRUE(gf_listen(listening.handle));
  WakeEvent wake;
  // Both waits have no timeout, so only the event can end them. The futures are declared after the
  // sockets and the event and are thus destroyed first; a std::async future waits for its thread,
  // which keeps the captured references valid.
  auto udpWait = std::async(std::launch::async, [&] { return gf_waitReadable(udp.handle, &wake, -1); });
  auto acceptWait = std::async(std::launch::async, [&] { return gf_waitReadable(listening.handle, &wake, -1); });
  // Gives both threads time to block. A late thread still passes, because the event stays raised
  // until it is reset.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  wake.signal();
  ASSERT_EQ(udpWait.wait_for(kWakeBound), std::future_status::ready);
  ASSERT_EQ(acceptWait.wait_for(kWakeBound), std::future_status::ready);
  EXPECT_EQ(udpWait.get(), WaitResult::Woken);
  EXPECT_EQ(acceptWait.get(), WaitResult::Woken);
  // Waking two waiters has not consumed the event; it takes the explicit reset below before a wait
  // can run into its timeout again.
  EXPECT_TRUE(wake.signalled());
  wake.reset();
  EXPECT_FALSE(wake.signalled());
  EXPECT_EQ(gf_waitReadable(udp.handle, &wake, 10), WaitResult::TimedOut);
}

TEST(NetTcp, SendToVanishedPeerFailsWithoutSignal) {
  OwnedSocket listening(gf_tcpSocket());
  const Ipv4Address address = lf_boundLoopback(listening.handle);
  ASSERT_TRUE(gf_listen(listening.handle));
  // Held as a plain handle because the test closes it midway; an OwnedSocket would close it a
  // second time.
  SocketHandle peer = gf_connect(address);
  ASSERT_NE(peer, kInvalidSocket);
  // Waiting with a limit first means a missing connection fails the test instead of hanging in
  // accept.
  ASSERT_EQ(gf_waitReadable(listening.handle, nullptr, 5000), WaitResult::Ready);
  Ipv4Address peerAddress;
  OwnedSocket client(gf_accept(listening.handle, &peerAddress));
  ASSERT_NE(client.handle, kInvalidSocket);
  EXPECT_EQ(peerAddress.host, kLoopbackHost);
  EXPECT_TRUE(gf_setNoDelay(client.handle));
  EXPECT_TRUE(gf_setSendTimeout(client.handle, 2000));
  gf_close(peer);
  // A later send must fail, not kill us.
  EXPECT_TRUE(lf_aSendFails([&] { return gf_sendAll(client.handle, "Qs121=0;0;0.000000;0;0;0.000000;0.000000\r\n"); }));
  // Must directly follow the failing send, before another socket call can replace the code.
  const int code = gf_lastSocketError();
  // 10058 is what EPIPE maps to, and 10054 is the Winsock number for a connection reset; which one
  // appears depends on how the system reports the closed peer.
  EXPECT_TRUE(code == 10058 || code == 10054) << code;
}

TEST(NetTcp, SendWithoutWaitingStopsAtAFullBufferAndFailsOnAVanishedPeer) {
  OwnedSocket listening(gf_tcpSocket());
  const Ipv4Address address = lf_boundLoopback(listening.handle);
  ASSERT_TRUE(gf_listen(listening.handle));
  SocketHandle peer = gf_connect(address);
  ASSERT_NE(peer, kInvalidSocket);
  ASSERT_EQ(gf_waitReadable(listening.handle, nullptr, 5000), WaitResult::Ready);
  OwnedSocket client(gf_accept(listening.handle, nullptr));
  ASSERT_TRUE(gf_setBlocking(client.handle, false));
  // The peer reads nothing: the buffers fill, and then the system takes nothing, without waiting.
  const std::string chunk(1 << 16, 'x');
  // A bound of 1024 chunks of 64 KiB, or 64 MiB, so the loop ends even if the buffers never fill.
  constexpr int kMoreChunksThanTheBuffersHold = 1024;
  // Starts positive only to enter the loop.
  long taken = 1;
  int sends = 0;
  for (; sends < kMoreChunksThanTheBuffersHold && taken > 0; ++sends)
    taken = gf_sendWithoutWaiting(client.handle, chunk);
  // Zero means the system took nothing for now; a negative result would be a failure.
  EXPECT_EQ(taken, 0) << "still taking after " << sends << " chunks";
  gf_close(peer);
  // Zero still counts as no failure here, since the buffer may remain full for a while. Only a
  // negative result ends the polling.
  EXPECT_TRUE(lf_aSendFails([&] { return gf_sendWithoutWaiting(client.handle, "Qs121=0\r\n") >= 0; }))
      << "a vanished peer is never reported";
}

TEST(NetTcp, ShutdownEndsABlockedReceive) {
  OwnedSocket listening(gf_tcpSocket());
  const Ipv4Address address = lf_boundLoopback(listening.handle);
  ASSERT_TRUE(gf_listen(listening.handle));
  OwnedSocket peer(gf_connect(address));
  ASSERT_EQ(gf_waitReadable(listening.handle, nullptr, 5000), WaitResult::Ready);
  OwnedSocket client(gf_accept(listening.handle, nullptr));
  char buffer[16];
  auto reading = std::async(std::launch::async, [&] { return gf_receive(client.handle, buffer, sizeof buffer); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Shutdown ends the receive but keeps the handle open while the other thread is using it; the
  // close follows at scope exit, after the future has been waited for.
  gf_shutdown(client.handle);
  ASSERT_EQ(reading.wait_for(kWakeBound), std::future_status::ready);
  // An orderly end (0) and an error (negative) are both accepted.
  EXPECT_LE(reading.get(), 0);
}

TEST(NetUdp, DatagramCarriesItsSender) {
  OwnedSocket receiver(gf_udpSocket());
  const Ipv4Address address = lf_boundLoopback(receiver.handle);
  OwnedSocket sender(gf_udpSocket());
  // The sender is bound explicitly so that its port is known and can be compared with the one the
  // datagram reports.
  const Ipv4Address from = lf_boundLoopback(sender.handle);
  ASSERT_TRUE(gf_sendTo(sender.handle, "{\"QNH\":1019}", address));
  ASSERT_EQ(gf_waitReadable(receiver.handle, nullptr, 5000), WaitResult::Ready);
  char buffer[64];
  Ipv4Address seen;
  // The text has 12 characters and arrives without a terminating zero, so the string is built with
  // an explicit length.
  ASSERT_EQ(gf_receiveFrom(receiver.handle, buffer, sizeof buffer, seen), 12);
  EXPECT_EQ(std::string(buffer, 12), "{\"QNH\":1019}");
  EXPECT_EQ(seen.host, kLoopbackHost);
  EXPECT_EQ(seen.port, from.port);
}

TEST(NetAddress, LocalNetworkRanges) {
  struct Case {
    std::uint32_t host;
    bool local;
  };
  const Case cases[] = {
      {0x7f000001, true},  {0x7f123456, true},  {0x0a000001, true},  {0xac100001, true},  {0xac1fffff, true},
      {0xac0fffff, false}, {0xac200000, false}, {0xc0a80101, true},  {0xc0a90101, false}, {0xa9fe0001, true},
      {0xa9ff0001, false}, {0x08080808, false}, {0x00000000, false}, {0xffffffff, false},
  };
  for (const Case& c : cases) {
    // The extra parentheses keep the comma inside the braces from splitting the macro argument.
    SCOPED_TRACE((Ipv4Address{c.host, 0}.text()));
    EXPECT_EQ(gf_isLocalNetworkAddress(c.host), c.local);
  }
  EXPECT_EQ((Ipv4Address{0xc0a80102, 49005}.text()), "192.168.1.2:49005");
}

TEST(NetAddress, ResolvesPortTextsOnLoopbackOnly) {
  Ipv4Address address;
  EXPECT_EQ(gf_resolveLoopback("10747", address), 0);
  EXPECT_EQ(address.host, kLoopbackHost);
  EXPECT_EQ(address.port, 10747);
  EXPECT_NE(gf_resolveLoopback("http", address), 0);
  // Only plain digits from 1 to 65535 pass. Signs and blanks, which the usual number parsers would
  // skip or accept, are refused.
  for (const char* bad : {"", "0", "65536", "99999999", "+80", " 80", "80 "}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(gf_resolveLoopback(bad, address), 0);
  }
  EXPECT_EQ(gf_resolveLoopback("65535", address), 0);
}

TEST(NetErrors, ErrnoMapsToSocketCodes) {
  // System error numbers are turned into Winsock numbers, so callers compare against one set of
  // codes on each platform.
  EXPECT_EQ(gf_socketErrorCode(ECONNREFUSED), 10061);
  EXPECT_EQ(gf_socketErrorCode(EADDRINUSE), 10048);
  EXPECT_EQ(gf_socketErrorCode(EPIPE), 10058);
  EXPECT_EQ(gf_socketErrorCode(EINTR), 10004);
  // Zero, no error, must not become a code.
  EXPECT_EQ(gf_socketErrorCode(0), 0);
}

}  // namespace
}  // namespace kvt::net
