/*
 * Defines the requests the window leaves for the main loop, all unset at start; a flag set twice
 * before it is taken counts once.
 */
#include "app/window_requests.h"

#include "links/rt_readers.h"

namespace kvt {

std::atomic<bool> g_reReadRequest{false};
std::atomic<bool> g_flushStaticRequest{false};
std::atomic<bool> g_blockCallsignRequest{false};
std::atomic<bool> g_findCallsignRequest{false};
std::atomic<bool> g_forgetNoMatchRequest{false};
std::atomic<bool> g_parkingRenewal{false};

std::atomic<bool> g_navLightsRequest{false};
std::atomic<bool> g_navLightsOn{false};
std::atomic<bool> g_applyMaxLiveRequest{false};
std::atomic<bool> g_autoRangeRequest{false};
// Set this after the code and coordinates below, or the main loop may serve the request with old
// values.
std::atomic<bool> g_destinationRequest{false};
GuardedText g_destinationCode;
std::atomic<double> g_destinationLatitude{0.0};
std::atomic<double> g_destinationLongitude{0.0};
std::atomic<bool> g_clearLiveryIndexesOnRestart{false};

std::atomic<int> g_manualLateralRange{40};
std::atomic<bool> g_autoRangeAt10{false};

void gf_setAutoRangeAt10(bool on) {
  // Storing the flag alone would leave the reader on the previous setting.
  g_autoRangeAt10.store(on);
  g_trafficReader.setAutoRangeAt10(on);
}

}  // namespace kvt
