#pragma once
// A thin layer over the POSIX socket calls in the shape the RealTraffic links use: IPv4 UDP receive
// sockets and one TCP listening socket with one client. Every blocking receive and accept waits in
// poll() together with a WakeEvent, so that a stop on another thread wakes it at once (closing a
// socket from another thread does not wake a blocked call on this platform, and the descriptor number
// could be reused meanwhile). The thread that owns a socket is the one that closes it. The Windows
// build maps the same calls onto Winsock 2.2 (net_socket_win32.cpp), waiting in select().
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvt::net {

#if defined(_WIN32)
using SocketHandle = std::uintptr_t;  // the system's SOCKET
inline constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};
#else
using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;
#endif

// A level-triggered wake-up signal that any thread may raise; stays raised until reset.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  void signal();
  void reset();
  bool signalled() const;
  SocketHandle fd() const { return m_fd; }

 private:
  SocketHandle m_fd;
};

enum class WaitResult { Ready, Woken, TimedOut, Failed };
// Waits until the socket is readable (or has a pending connection), the wake event is raised, or
// timeoutMs passes (-1: no limit). A raised wake event wins over a readable socket.
WaitResult gf_waitReadable(SocketHandle socket, const WakeEvent* wake, int timeoutMs);

// An IPv4 address and port in host byte order.
struct Ipv4Address {
  std::uint32_t host = 0;
  std::uint16_t port = 0;
  std::string text() const;  // "a.b.c.d:port"
};
inline constexpr std::uint32_t kLoopbackHost = 0x7f000001u;
inline constexpr std::uint32_t kAnyHost = 0u;

// Loopback (127/8), private (10/8, 172.16/12, 192.168/16) and link-local (169.254/16) senders.
bool gf_isLocalNetworkAddress(std::uint32_t host);

// Stand-ins for the start-up and clean-up of the socket library: nothing to prepare here, always 0.
int gf_netStartup();
void gf_netCleanup();

SocketHandle gf_udpSocket();
SocketHandle gf_tcpSocket();
bool gf_bind(SocketHandle socket, const Ipv4Address& address);
// The bound local address (the port the system chose for port 0).
bool gf_localAddress(SocketHandle socket, Ipv4Address& address);
// The address a numeric port text resolves to on the loopback interface; 0 or the resolver's code.
int gf_resolveLoopback(const std::string& portText, Ipv4Address& address);
bool gf_setBlocking(SocketHandle socket, bool blocking);
bool gf_setReuseAddress(SocketHandle socket);
// Switches off send coalescing (the option value is an int, as the platform expects).
bool gf_setNoDelay(SocketHandle socket);
// Bounds how long one send may block on a peer that does not read.
bool gf_setSendTimeout(SocketHandle socket, int milliseconds);
// Asks for a receive buffer of this size (the system may give less).
bool gf_setReceiveBuffer(SocketHandle socket, int bytes);
bool gf_listen(SocketHandle socket);
// One pending connection (the caller waited for it); kInvalidSocket on failure.
SocketHandle gf_accept(SocketHandle listening, Ipv4Address* peer);
// Connects to a TCP server; kInvalidSocket on failure.
SocketHandle gf_connect(const Ipv4Address& address);

// One datagram into the buffer; the length, or -1 on failure.
long gf_receiveFrom(SocketHandle socket, char* buffer, std::size_t size, Ipv4Address& sender);
bool gf_sendTo(SocketHandle socket, std::string_view datagram, const Ipv4Address& target);
// Sends all of the text; a vanished peer gives a failure, never a signal. False on failure.
bool gf_sendAll(SocketHandle socket, std::string_view text);
// Hands the system as much of the text as it takes at once, never waiting for room: the count
// taken (0 when the send buffer is full), or -1 on failure (a vanished peer gives a failure, never
// a signal). The socket must be in non-blocking mode (gf_setBlocking false), as Winsock has no
// per-call way to say "do not wait".
long gf_sendWithoutWaiting(SocketHandle socket, std::string_view text);
// One read; the count, 0 when the peer closed, -1 on failure.
long gf_receive(SocketHandle socket, char* buffer, std::size_t size);

// Without waiting and without taking any data: true when the peer of a connected TCP socket has
// already closed or reset the connection.
bool gf_peerHasClosed(SocketHandle socket);

// Ends every transfer on the socket; a blocked call on another thread returns.
void gf_shutdown(SocketHandle socket);
void gf_close(SocketHandle socket);

}  // namespace kvt::net
