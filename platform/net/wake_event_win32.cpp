// The wake event on Windows: a loopback UDP socket that sends to itself. Raising it queues one
// datagram, which keeps the socket readable (level-triggered) until reset() reads everything back,
// so that one select() waits for the data socket and the wake-up together.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/net_socket.h"
#include "platform/net/winsock_win32.h"

#include <stdexcept>

namespace kvt::net {

namespace {

SocketHandle lf_makeSelfSocket() {
  if (gf_ensureWinsock() != 0) return kInvalidSocket;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof self;
  u_long nonBlocking = 1;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
      ::connect(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    ::closesocket(s);
    return kInvalidSocket;
  }
  return static_cast<SocketHandle>(s);
}

}  // namespace

WakeEvent::WakeEvent() : m_fd(lf_makeSelfSocket()) {
  if (m_fd == kInvalidSocket) {
    throw std::runtime_error("cannot create a wake event");
  }
}

WakeEvent::~WakeEvent() { ::closesocket(static_cast<SOCKET>(m_fd)); }

void WakeEvent::signal() {
  const char one = 1;
  // A full buffer is still raised; nothing to do on failure.
  [[maybe_unused]] const int sent = ::send(static_cast<SOCKET>(m_fd), &one, 1, 0);
}

void WakeEvent::reset() {
  char buffer[64];
  while (::recv(static_cast<SOCKET>(m_fd), buffer, sizeof buffer, 0) > 0) {}
}

bool WakeEvent::signalled() const { return gf_waitReadable(kInvalidSocket, this, 0) == WaitResult::Woken; }

}  // namespace kvt::net
