// The stop requests of stop_signals.h on Windows: the console's Ctrl+C (as SIGINT) and its Ctrl+Break,
// close, log-off and shut-down events (as SIGTERM). The system calls the console handler on a thread
// of its own; the handler only queues the request, and the watcher's thread hands it to the callback.
#include <windows.h>

#include "platform/system/win32_names.h"
#include "platform/system/stop_signals.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <system_error>

namespace kvt {
namespace {

// Requests taken by the console handler and not yet handed on; guarded by g_queueMutex.
std::mutex g_queueMutex;
std::condition_variable g_queueChanged;
std::deque<int> g_pending;
bool g_watching = false;  // a watcher exists (one at a time)
bool g_ending = false;    // the watcher is being destroyed

BOOL WINAPI lf_onConsoleEvent(DWORD event) {
  int signal = SIGTERM;
  if (event == CTRL_C_EVENT) signal = SIGINT;
  {
    const std::lock_guard lock(g_queueMutex);
    if (!g_watching) return 0;  // not ours to take: the system's default ends the process
    g_pending.push_back(signal);
  }
  g_queueChanged.notify_all();
  return 1;
}

}  // namespace

// Console events reach only the handler: nothing to block.
bool gf_blockStopSignals() { return true; }
void gf_unblockStopSignals() {}

std::string gf_stopSignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

StopSignalWatcher::StopSignalWatcher(Callback onSignal) : m_onSignal(std::move(onSignal)) {
  {
    const std::lock_guard lock(g_queueMutex);
    if (g_watching)
      throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                              "stop requests are watched already");
    g_watching = true;
    g_ending = false;
  }
  if (!::SetConsoleCtrlHandler(lf_onConsoleEvent, 1)) {
    const std::lock_guard lock(g_queueMutex);
    g_watching = false;
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "console handler");
  }
  m_thread = std::thread([this] { run(); });
}

StopSignalWatcher::~StopSignalWatcher() {
  ::SetConsoleCtrlHandler(lf_onConsoleEvent, 0);
  {
    const std::lock_guard lock(g_queueMutex);
    g_ending = true;
  }
  g_queueChanged.notify_all();
  if (m_thread.joinable()) m_thread.join();
  const std::lock_guard lock(g_queueMutex);
  g_watching = false;
}

void StopSignalWatcher::run() {
  std::unique_lock lock(g_queueMutex);
  for (;;) {
    g_queueChanged.wait(lock, [] { return g_ending || !g_pending.empty(); });
    if (g_ending) return;
    const int signal = g_pending.front();
    g_pending.pop_front();
    lock.unlock();
    m_onSignal(signal);
    lock.lock();
  }
}

}  // namespace kvt
