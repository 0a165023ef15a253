#pragma once
// The interrupt and termination signals (SIGINT, SIGTERM) as requests to stop, taken by one
// waiting thread instead of a signal handler: the process blocks both before it starts any
// thread (every thread inherits the mask), and a StopSignalWatcher reads them from a signalfd
// and calls its callback on its own thread. No work runs inside a signal handler.
//
// Thread ownership: the watcher's thread only reads its descriptors and calls the callback; the
// owner creates and destroys the watcher on one thread.
#include <functional>
#include <string>
#include <thread>

namespace kvt {

// Blocks SIGINT and SIGTERM in the calling thread (and so in every thread it starts from now
// on). Call first thing in the process entry, before any thread exists; false when the mask
// could not be set.
bool gf_blockStopSignals();
// Undoes gf_blockStopSignals for the calling thread (the signals end the process again).
void gf_unblockStopSignals();
// "SIGINT" or "SIGTERM" for those two, else "signal <n>".
std::string gf_stopSignalName(int signal);

class StopSignalWatcher {
 public:
  // Called on the watcher's thread with the signal number, once for every signal taken. It must
  // not throw and should only hand the request on (post a message, set a flag).
  using Callback = std::function<void(int signal)>;

  // Starts the waiting thread. Signals that were already pending are taken at once. Throws
  // std::system_error when the descriptors cannot be made. The signals must be blocked in every
  // thread of the process (gf_blockStopSignals), or the default action may still end it.
  explicit StopSignalWatcher(Callback onSignal);
  // Wakes the waiting thread and joins it; a signal that arrives later stays pending.
  ~StopSignalWatcher();

  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

 private:
  void run();

  Callback m_onSignal;
  int m_signalFd = -1;
  int m_wakeFd = -1;  // an eventfd: written once by the destructor
  std::thread m_thread;
};

}  // namespace kvt
