#pragma once
// Requests from the status window to the main loop. The window's handlers run on the GUI thread and
// must not touch what the main loop owns (the aircraft lists, the park-airport list, the livery
// indexes, the automatic range): they set one of these flags, and the main loop's per-second step
// takes it with exchange(false) and does the work on its own thread.
#include <atomic>

#include "app/status_window.h"

namespace kvt {

extern std::atomic<bool> g_reReadRequest;         // re-read the park-airport list
extern std::atomic<bool> g_flushStaticRequest;    // remove all static parked aircraft
extern std::atomic<bool> g_blockCallsignRequest;  // BLOCK_CALLSIGN was set or cleared
extern std::atomic<bool> g_findCallsignRequest;   // look CALLSIGN_2_OBJECTID up, fill g_lookupText
extern std::atomic<bool> g_forgetNoMatchRequest;  // MATCHING_DEPTH was raised
extern std::atomic<bool> g_parkingRenewal;        // renew the static parking

// Handed over instead of being done on the GUI thread:
extern std::atomic<bool> g_navLightsRequest;  // set the nav lights of parked aircraft to g_navLightsOn
extern std::atomic<bool> g_navLightsOn;
extern std::atomic<bool> g_applyMaxLiveRequest;  // apply the new MAX_LIVE to the live aircraft
extern std::atomic<bool> g_autoRangeRequest;     // compute the automatic range now
extern std::atomic<bool> g_destinationRequest;   // put g_destinationCode first in the park-airport list
extern GuardedText g_destinationCode;
extern std::atomic<double> g_destinationLatitude;
extern std::atomic<double> g_destinationLongitude;
// Empty the livery indexes once no thread uses them: served by the restart reset, after the other
// threads have ended, or by the next start-up before the liveries are read.
extern std::atomic<bool> g_clearLiveryIndexesOnRestart;

// The hand-chosen LATERAL_RANGE kept while the automatic range is on.
extern std::atomic<int> g_manualLateralRange;
// The automatic range chose 10 nm (on the ground); cleared when the automatic range is switched off.
extern std::atomic<bool> g_autoRangeAt10;
// Sets g_autoRangeAt10 and hands it to the traffic reader's high-airborne filter.
void gf_setAutoRangeAt10(bool on);

}  // namespace kvt
