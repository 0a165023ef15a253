/*
 * Holds the link's state in two forms: single atomics that are read and written directly, and the
 * edition text, a string that needs a mutex and is handed out as a copy. The start values describe
 * a link before first contact, with the version still awaited and both readers not running.
 */
#include "links/rt_state.h"

#include <fmt/format.h>

#include <mutex>

#include "core/ui_seam.h"
#include "links/rt_qnh.h"

namespace kvt {

std::atomic<bool> g_rtOnThisPc{false};
std::atomic<bool> g_rtConnected{false};
std::atomic<bool> g_rtLinkUp{false};
std::atomic<bool> g_rtAwaitingVersion{true};
std::atomic<int> g_qnh{kStandardQnh};
std::atomic<int> g_qnhShown{0};
std::atomic<int> g_trafficState{kReaderNotRunning};
std::atomic<int> g_weatherState{kReaderNotRunning};
std::atomic<bool> g_readerError{false};

namespace {
std::mutex g_editionMutex;
std::string g_rtEditionText;  // guarded by g_editionMutex
}  // namespace

std::string gf_rtEditionText() {
  const std::lock_guard lock(g_editionMutex);
  return g_rtEditionText;
}

void gf_setRtEditionText(std::string text) {
  const std::lock_guard lock(g_editionMutex);
  g_rtEditionText = std::move(text);
}

void gf_readerStopped(bool isTrafficReader, const std::string& errorText) {
  // The message goes out before the flag, so the stop that the flag leads to cannot overtake its
  // explanation.
  gf_showMessage(fmt::format("The {} has stopped with an error: {}",
                             isTrafficReader ? "TrafficReader " : "WeatherReader", errorText),
                 true);
  g_readerError = true;
}

}  // namespace kvt
