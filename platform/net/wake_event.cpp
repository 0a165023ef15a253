/*
 * Holds the raised state in an eventfd counter: nonzero makes the descriptor readable, zero makes
 * it quiet.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "platform/net/net_socket.h"

namespace kvt::net {

WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_fd < 0) {
    throw std::runtime_error("cannot create a wake event");
  }
}

WakeEvent::~WakeEvent() { ::close(m_fd); }

void WakeEvent::signal() {
  // An eventfd write must be eight bytes and adds up: two signals leave 2.
  const std::uint64_t one = 1;
  // A full counter is still raised; nothing to do on failure.
  [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
}

void WakeEvent::reset() {
  std::uint64_t value = 0;
  // One read zeroes the whole count; when nothing was raised, non-blocking mode makes it fail at
  // once.
  [[maybe_unused]] const ssize_t read = ::read(m_fd, &value, sizeof value);
}

bool WakeEvent::signalled() const { return gf_waitReadable(kInvalidSocket, this, 0) == WaitResult::Woken; }

}  // namespace kvt::net
