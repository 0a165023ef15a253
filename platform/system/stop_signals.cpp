/*
 * SIGINT and SIGTERM are consumed as data here: the constructor opens a signalfd and an eventfd,
 * then starts a thread that sleeps in poll on both. A readable signalfd yields one record per
 * pass, whose signal number goes to the callback; the destructor's write to the eventfd ends the
 * loop. Blocking, unblocking and the signalfd share one signal set, so they cover the same
 * signals.
 */
#include "platform/system/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kvt {

namespace {

sigset_t lf_stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Resetting to -1 makes a second call on the same descriptor do nothing.
void lf_closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool gf_blockStopSignals() {
  const sigset_t set = lf_stopSignalSet();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

void gf_unblockStopSignals() {
  const sigset_t set = lf_stopSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

std::string gf_stopSignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

StopSignalWatcher::StopSignalWatcher(Callback onSignal) : m_onSignal(std::move(onSignal)) {
  const sigset_t set = lf_stopSignalSet();
  m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (m_signalFd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (m_wakeFd < 0) {
    // Saved first, because the close below may overwrite errno.
    const int error = errno;
    lf_closeFd(m_signalFd);
    throw std::system_error(error, std::generic_category(), "eventfd");
  }
  // A constructor that throws gets no destructor call, so both descriptors must be closed here.
  try {
    m_thread = std::thread([this] { run(); });
  } catch (...) {
    lf_closeFd(m_signalFd);
    lf_closeFd(m_wakeFd);
    throw;
  }
}

StopSignalWatcher::~StopSignalWatcher() {
  const std::uint64_t one = 1;
  // An eventfd write of 1 cannot block or fail short here; the thread wakes on it.
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
  // Joined before closing, since the thread still polls both descriptors until it returns.
  if (m_thread.joinable()) m_thread.join();
  lf_closeFd(m_signalFd);
  lf_closeFd(m_wakeFd);
}

void StopSignalWatcher::run() {
  for (;;) {
    pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;  // the descriptors are unusable: nothing more can be taken
    }
    // Checked before the signal, so when both are ready the loop ends and the signal stays unread.
    if (fds[1].revents != 0) return;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      const ssize_t n = ::read(m_signalFd, &info, sizeof(info));
      if (n == static_cast<ssize_t>(sizeof(info))) {
        m_onSignal(static_cast<int>(info.ssi_signo));
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return;
      }
    } else if (fds[0].revents != 0) {
      return;  // error or hang-up on the signal descriptor
    }
  }
}

}  // namespace kvt
