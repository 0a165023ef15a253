/*
 * Wraps the POSIX calls for IPv4 sockets in functions that take a handle and an address in host
 * byte order. A listener goes through gf_tcpSocket, gf_bind, gf_listen and gf_accept; a client
 * needs gf_connect alone, which makes its own socket. gf_waitReadable lets a thread wait for a
 * socket and a wake event together before it receives or accepts. Failures show in the return
 * value, with the reason in errno for the plain socket calls, while gf_resolveLoopback returns a
 * getaddrinfo code. Handles returned here belong to the caller, who ends them with gf_close.
 */
#include "platform/net/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvt::net {

namespace {

// This and lf_fromSockaddr are where the byte order changes; converting again elsewhere would swap
// the bytes twice.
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

}  // namespace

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
  pollfd fds[2]{};
  nfds_t count = 0;
  // The wake event goes first, so that its entry is fds[0] whenever there is one. With neither a
  // wake event nor a socket, poll just sleeps for the timeout.
  if (wake != nullptr) {
    fds[count++] = pollfd{wake->fd(), POLLIN, 0};
  }
  if (socket != kInvalidSocket) {
    fds[count++] = pollfd{socket, POLLIN, 0};
  }
  for (;;) {
    const int rc = ::poll(fds, count, timeoutMs);
    // A signal starts the wait again with the full timeout, so the whole wait can last longer than
    // timeoutMs.
    if (rc < 0 && errno == EINTR) {
      continue;
    }
    if (rc < 0) {
      return WaitResult::Failed;
    }
    if (rc == 0) {
      return WaitResult::TimedOut;
    }
    // The wake event wins when both are ready. Nothing is read from either, so data on the socket
    // is still there for the next wait.
    if (wake != nullptr && (fds[0].revents & POLLIN) != 0) {
      return WaitResult::Woken;
    }
    // A result above 0 means at least one entry was filled, so the index is valid; the last entry
    // is the socket if one was given.
    const pollfd& s = fds[count - 1];
    if ((s.revents & POLLNVAL) != 0) {
      return WaitResult::Failed;
    }
    return WaitResult::Ready;  // readable, or an error/hang-up the next call reports
  }
}

// POSIX sockets need no start-up for the process, so there is nothing to fail here or to undo in
// gf_netCleanup.
int gf_netStartup() { return 0; }

void gf_netCleanup() {}

// SOCK_CLOEXEC keeps the descriptor from leaking into a program started with exec; gf_accept asks
// for the same on accepted sockets.
SocketHandle gf_udpSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }

SocketHandle gf_tcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

bool gf_bind(SocketHandle socket, const Ipv4Address& address) {
  const sockaddr_in raw = lf_toSockaddr(address);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0;
}

// After a bind to port 0 this yields the port the system chose. On failure address is unchanged.
bool gf_localAddress(SocketHandle socket, Ipv4Address& address) {
  sockaddr_in raw{};
  socklen_t length = sizeof raw;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&raw), &length) != 0) {
    return false;
  }
  address = lf_fromSockaddr(raw);
  return true;
}

int gf_resolveLoopback(const std::string& portText, Ipv4Address& address) {
  // Only a port number 1..65535 in plain digits; the resolver would take an empty text as port 0.
  const bool digits =
      !portText.empty() && portText.size() <= 5 && portText.find_first_not_of("0123456789") == std::string::npos;
  // The digit test comes first so that std::stoul never sees a text it would throw on; five digits
  // reach 99999, hence the upper limit.
  if (!digits || std::stoul(portText) == 0 || std::stoul(portText) > 65535) {
    return EAI_SERVICE;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // Both numeric flags rule out name and service lookups, so the call does not wait for a name
  // server.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* result = nullptr;
  const int rc = ::getaddrinfo("127.0.0.1", portText.c_str(), &hints, &result);
  if (rc != 0) {
    return rc;
  }
  // Copied out before the list is freed. The AF_INET hint makes the cast to sockaddr_in valid.
  address = lf_fromSockaddr(*reinterpret_cast<const sockaddr_in*>(result->ai_addr));
  ::freeaddrinfo(result);
  return 0;
}

bool gf_setBlocking(SocketHandle socket, bool blocking) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) {
    return false;
  }
  // Starts from the flags just read, so that the socket's other status flags survive.
  return ::fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

bool gf_setReuseAddress(SocketHandle socket) {
  const int on = 1;
  return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool gf_setNoDelay(SocketHandle socket) {
  const int on = 1;
  return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool gf_setSendTimeout(SocketHandle socket, int milliseconds) {
  timeval limit{};
  // 2500 ms becomes 2 s and 500000 µs. A value of 0 means no limit. When the time runs out, a
  // blocked send fails and gf_sendAll returns false.
  limit.tv_sec = milliseconds / 1000;
  limit.tv_usec = (milliseconds % 1000) * 1000;
  return ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

bool gf_setReceiveBuffer(SocketHandle socket, int bytes) {
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool gf_listen(SocketHandle socket) { return ::listen(socket, SOMAXCONN) == 0; }

SocketHandle gf_accept(SocketHandle listening, Ipv4Address* peer) {
  sockaddr_in raw{};
  socklen_t length = sizeof raw;
  SocketHandle client;
  do {
    client = ::accept4(listening, reinterpret_cast<sockaddr*>(&raw), &length, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client >= 0 && peer != nullptr) {
    *peer = lf_fromSockaddr(raw);
  }
  return client < 0 ? kInvalidSocket : client;
}

SocketHandle gf_connect(const Ipv4Address& address) {
  SocketHandle socket = gf_tcpSocket();
  if (socket < 0) {
    return kInvalidSocket;
  }
  const sockaddr_in raw = lf_toSockaddr(address);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) != 0) {
    // close may overwrite errno, and the caller needs the reason connect failed.
    const int saved = errno;
    ::close(socket);
    errno = saved;
    return kInvalidSocket;
  }
  return socket;
}

long gf_receiveFrom(SocketHandle socket, char* buffer, std::size_t size, Ipv4Address& sender) {
  sockaddr_in raw{};
  socklen_t length = sizeof raw;
  // Not repeated after a signal: the caller gets -1 with EINTR. A count of 0 is an empty datagram,
  // not a closed peer as in gf_receive, and a datagram longer than size is cut off.
  const ssize_t count = ::recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&raw), &length);
  if (count >= 0) {
    sender = lf_fromSockaddr(raw);
  }
  return static_cast<long>(count);
}

bool gf_sendTo(SocketHandle socket, std::string_view datagram, const Ipv4Address& target) {
  const sockaddr_in raw = lf_toSockaddr(target);
  const ssize_t sent = ::sendto(socket, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&raw), sizeof raw);
  return sent == static_cast<ssize_t>(datagram.size());
}

bool gf_sendAll(SocketHandle socket, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error; otherwise SIGPIPE would by
    // default end the process.
    const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      // Part of the text may already be sent, so sending the whole text again would repeat it in
      // the stream.
      return false;
    }
    // send may take less than offered: if 400 of 1000 bytes go out, the next round offers the
    // other 600.
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Returns the bytes taken, which may be fewer than offered, 0 when the send buffer is full, or -1
// on failure; the caller keeps the rest. MSG_DONTWAIT holds for this call only and leaves the
// socket's blocking mode alone.
long gf_sendWithoutWaiting(SocketHandle socket, std::string_view text) {
  ssize_t sent;
  do {
    sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  return static_cast<long>(sent);
}

// 0 means the peer closed in an orderly way, provided size is not 0; -1 leaves the reason in
// errno.
long gf_receive(SocketHandle socket, char* buffer, std::size_t size) {
  ssize_t count;
  do {
    count = ::recv(socket, buffer, size, 0);
  } while (count < 0 && errno == EINTR);
  return static_cast<long>(count);
}

bool gf_peerHasClosed(SocketHandle socket) {
  char byte = 0;
  ssize_t count;
  do {
    // MSG_PEEK leaves the byte in the queue for gf_receive. A close behind unread data is
    // therefore noticed only once that data has been read.
    count = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (count < 0 && errno == EINTR);
  if (count > 0) {
    return false;  // data waits: the peer is there
  }
  if (count == 0) {
    return true;  // orderly close
  }
  return errno != EAGAIN && errno != EWOULDBLOCK;  // a reset or another failure: gone
}

// Ends both directions but keeps the descriptor, so gf_close is still needed. A gf_receive blocked
// on the connection returns.
void gf_shutdown(SocketHandle socket) {
  if (socket != kInvalidSocket) {
    ::shutdown(socket, SHUT_RDWR);
  }
}

// The system may give the same number to the next socket, so the caller must drop its own copy of
// the handle, which is not reset here.
void gf_close(SocketHandle socket) {
  if (socket != kInvalidSocket) {
    ::close(socket);
  }
}

}  // namespace kvt::net
