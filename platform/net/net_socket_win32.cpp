// The socket layer of net_socket.h on Windows, over Winsock 2.2. A blocking wait is one select() on
// the data socket and the wake event's own socket; closing a socket does not wake a wait here either.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/net_socket.h"
#include "platform/net/winsock_win32.h"

#include <mutex>

namespace kvt::net {

namespace {

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);  // the version every supported Windows has

SOCKET lf_raw(SocketHandle socket) { return static_cast<SOCKET>(socket); }

sockaddr_in lf_toSockaddr(const Ipv4Address& address) {
  sockaddr_in raw{};
  raw.sin_family = AF_INET;
  raw.sin_addr.s_addr = htonl(address.host);
  raw.sin_port = htons(address.port);
  return raw;
}

Ipv4Address lf_fromSockaddr(const sockaddr_in& raw) {
  return Ipv4Address{ntohl(raw.sin_addr.s_addr), ntohs(raw.sin_port)};
}

SocketHandle lf_socket(int type, int protocol) {
  if (gf_ensureWinsock() != 0) return kInvalidSocket;
  // Not inherited by child processes, as the Linux side's close-on-exec.
  const SOCKET s = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

}  // namespace

int gf_ensureWinsock() {
  static const int g_startup = [] {
    WSADATA data{};
    return ::WSAStartup(kWinsockVersion, &data);
  }();
  return g_startup;
}

std::string Ipv4Address::text() const {
  return std::to_string(host >> 24) + '.' + std::to_string((host >> 16) & 0xff) + '.' +
         std::to_string((host >> 8) & 0xff) + '.' + std::to_string(host & 0xff) + ':' + std::to_string(port);
}

bool gf_isLocalNetworkAddress(std::uint32_t host) {
  const std::uint32_t a = host >> 24;
  const std::uint32_t b = (host >> 16) & 0xff;
  return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || (a == 169 && b == 254);
}

WaitResult gf_waitReadable(SocketHandle socket, const WakeEvent* wake, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  if (wake != nullptr) FD_SET(lf_raw(wake->fd()), &readable);
  if (socket != kInvalidSocket) FD_SET(lf_raw(socket), &readable);
  if (readable.fd_count == 0) {
    // Nothing to wait for: select() refuses an empty set, so only the time passes.
    if (timeoutMs > 0) ::Sleep(static_cast<DWORD>(timeoutMs));
    return timeoutMs < 0 ? WaitResult::Failed : WaitResult::TimedOut;
  }
  timeval limit{};
  limit.tv_sec = timeoutMs / 1000;
  limit.tv_usec = (timeoutMs % 1000) * 1000;
  const int rc = ::select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &limit);
  if (rc == SOCKET_ERROR) return WaitResult::Failed;
  if (rc == 0) return WaitResult::TimedOut;
  if (wake != nullptr && FD_ISSET(lf_raw(wake->fd()), &readable)) return WaitResult::Woken;
  return WaitResult::Ready;  // readable, or an error/hang-up the next call reports
}

int gf_netStartup() {
  WSADATA data{};
  return ::WSAStartup(kWinsockVersion, &data);
}

void gf_netCleanup() { ::WSACleanup(); }

SocketHandle gf_udpSocket() { return lf_socket(SOCK_DGRAM, IPPROTO_UDP); }

SocketHandle gf_tcpSocket() { return lf_socket(SOCK_STREAM, IPPROTO_TCP); }

bool gf_bind(SocketHandle socket, const Ipv4Address& address) {
  const sockaddr_in raw = lf_toSockaddr(address);
  return ::bind(lf_raw(socket), reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0;
}

bool gf_localAddress(SocketHandle socket, Ipv4Address& address) {
  sockaddr_in raw{};
  int length = sizeof raw;
  if (::getsockname(lf_raw(socket), reinterpret_cast<sockaddr*>(&raw), &length) != 0) return false;
  address = lf_fromSockaddr(raw);
  return true;
}

int gf_resolveLoopback(const std::string& portText, Ipv4Address& address) {
  // Only a port number 1..65535 in plain digits; the resolver would take an empty text as port 0.
  const bool digits =
      !portText.empty() && portText.size() <= 5 && portText.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(portText) == 0 || std::stoul(portText) > 65535) return EAI_SERVICE;
  if (const int rc = gf_ensureWinsock(); rc != 0) return rc;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* result = nullptr;
  const int rc = ::getaddrinfo("127.0.0.1", portText.c_str(), &hints, &result);
  if (rc != 0) return rc;
  address = lf_fromSockaddr(*reinterpret_cast<const sockaddr_in*>(result->ai_addr));
  ::freeaddrinfo(result);
  return 0;
}

bool gf_setBlocking(SocketHandle socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(lf_raw(socket), FIONBIO, &nonBlocking) == 0;
}

bool gf_setReuseAddress(SocketHandle socket) {
  // Winsock's SO_REUSEADDR would let a second program take a port in use; a listener that comes back
  // after a close binds again without it. Exclusive use keeps other programs off the port.
  const BOOL on = TRUE;
  return ::setsockopt(lf_raw(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) ==
         0;
}

bool gf_setNoDelay(SocketHandle socket) {
  const int on = 1;
  return ::setsockopt(lf_raw(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool gf_setSendTimeout(SocketHandle socket, int milliseconds) {
  const DWORD limit = milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds);
  return ::setsockopt(lf_raw(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit) ==
         0;
}

bool gf_setReceiveBuffer(SocketHandle socket, int bytes) {
  return ::setsockopt(lf_raw(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) == 0;
}

bool gf_listen(SocketHandle socket) { return ::listen(lf_raw(socket), SOMAXCONN) == 0; }

SocketHandle gf_accept(SocketHandle listening, Ipv4Address* peer) {
  sockaddr_in raw{};
  int length = sizeof raw;
  const SOCKET client = ::accept(lf_raw(listening), reinterpret_cast<sockaddr*>(&raw), &length);
  if (client == INVALID_SOCKET) return kInvalidSocket;
  // An accepted socket takes the listener's mode; the program reads it with blocking calls.
  u_long nonBlocking = 0;
  ::ioctlsocket(client, FIONBIO, &nonBlocking);
  if (peer != nullptr) *peer = lf_fromSockaddr(raw);
  return static_cast<SocketHandle>(client);
}

SocketHandle gf_connect(const Ipv4Address& address) {
  const SocketHandle socket = gf_tcpSocket();
  if (socket == kInvalidSocket) return kInvalidSocket;
  const sockaddr_in raw = lf_toSockaddr(address);
  if (::connect(lf_raw(socket), reinterpret_cast<const sockaddr*>(&raw), sizeof raw) != 0) {
    const int saved = ::WSAGetLastError();
    ::closesocket(lf_raw(socket));
    ::WSASetLastError(saved);
    return kInvalidSocket;
  }
  return socket;
}

long gf_receiveFrom(SocketHandle socket, char* buffer, std::size_t size, Ipv4Address& sender) {
  sockaddr_in raw{};
  int length = sizeof raw;
  const int count =
      ::recvfrom(lf_raw(socket), buffer, static_cast<int>(size), 0, reinterpret_cast<sockaddr*>(&raw), &length);
  if (count == SOCKET_ERROR) {
    // A datagram larger than the buffer: Winsock reports it, the Linux side cuts it; both give a short read.
    if (::WSAGetLastError() == WSAEMSGSIZE) {
      sender = lf_fromSockaddr(raw);
      return static_cast<long>(size);
    }
    return -1;
  }
  sender = lf_fromSockaddr(raw);
  return count;
}

bool gf_sendTo(SocketHandle socket, std::string_view datagram, const Ipv4Address& target) {
  const sockaddr_in raw = lf_toSockaddr(target);
  const int sent = ::sendto(lf_raw(socket), datagram.data(), static_cast<int>(datagram.size()), 0,
                            reinterpret_cast<const sockaddr*>(&raw), sizeof raw);
  return sent == static_cast<int>(datagram.size());
}

bool gf_sendAll(SocketHandle socket, std::string_view text) {
  // Winsock sends no signal to a process whose peer went away: a failure is all it gives.
  constexpr std::size_t kMaxChunk = 1 << 20;  // one send's length must fit an int
  while (!text.empty()) {
    const int chunk = static_cast<int>(text.size() < kMaxChunk ? text.size() : kMaxChunk);
    const int sent = ::send(lf_raw(socket), text.data(), chunk, 0);
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

long gf_sendWithoutWaiting(SocketHandle socket, std::string_view text) {
  constexpr std::size_t kMaxChunk = 1 << 20;  // one send's length must fit an int
  const int chunk = static_cast<int>(text.size() < kMaxChunk ? text.size() : kMaxChunk);
  const int sent = ::send(lf_raw(socket), text.data(), chunk, 0);
  if (sent == SOCKET_ERROR) return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  return sent;
}

long gf_receive(SocketHandle socket, char* buffer, std::size_t size) {
  const int count = ::recv(lf_raw(socket), buffer, static_cast<int>(size), 0);
  return count == SOCKET_ERROR ? -1 : count;
}

bool gf_peerHasClosed(SocketHandle socket) {
  // Winsock has no per-call "do not wait": a zero-time select first, then a peek at what is there.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(lf_raw(socket), &readable);
  timeval now{};
  const int rc = ::select(0, &readable, nullptr, nullptr, &now);
  if (rc == SOCKET_ERROR) return true;
  if (rc == 0) return false;  // nothing to read: the peer is there
  char byte = 0;
  const int count = ::recv(lf_raw(socket), &byte, 1, MSG_PEEK);
  if (count > 0) return false;  // data waits: the peer is there
  if (count == 0) return true;  // orderly close
  return ::WSAGetLastError() != WSAEWOULDBLOCK;
}

void gf_shutdown(SocketHandle socket) {
  if (socket != kInvalidSocket) ::shutdown(lf_raw(socket), SD_BOTH);
}

void gf_close(SocketHandle socket) {
  if (socket != kInvalidSocket) ::closesocket(lf_raw(socket));
}

}  // namespace kvt::net
