/*
 * Runs the program's main loop: each pass calls lf_tick, which takes either the waiting branch or
 * the running branch, depending on whether the simulator's flight runs. In the running branch the
 * AI engine is served on every pass, while the per-second work and then the timed steps follow
 * only when a new simulator data set was taken. The count in g_seconds decides which timed steps
 * are due, so it advances with the simulator's data and stands still while the flight does not
 * run. Wishes of the window arrive as atomic flags and are worked off between the steps.
 */
#include "app/main_loop.h"

#include <fmt/format.h>

#include <cmath>

#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "app/main_loop_pacer.h"
#include "app/main_loop_schedule.h"
#include "app/run_clock.h"
#include "app/run_services.h"
#include "app/status_window.h"
#include "app/stop.h"
#include "app/window_requests.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "liveries/livery_library.h"
#include "platform/system/winsys.h"
#include "traffic/ai_engine.h"
#include "traffic/static_parking.h"

namespace kvt {

std::atomic<std::int64_t> g_seconds{0};
std::atomic<bool> g_flightPaused{false};
// 0 when the next renewal step is to collect callsigns, 1 when the step after it is to finish the
// renewal.
std::atomic<int> g_parkingRenewalPhase{0};

namespace {

// While the flight does not run, the re-read request, the position line to RealTraffic and
// the park counters are served once per this many passes (about once a second).
constexpr int kPausedTicksPerSecond = 100;
// Automatic range choices, nautical miles.
constexpr int kAutoRangeHigh = 100;
constexpr int kAutoRangeAboveAirports = 40;
constexpr double kAutoRangeNear = 7;  // within this distance of the park airport: the ground range
constexpr double kAutoRangeFar = 37;  // from this distance on: the range above airports
constexpr int kAutoRangeMargin = 3;   // beyond the distance to the park airport
// Distance used when the park-airport list is empty, nautical miles.
constexpr double kNoParkAirportDistance = 10000;

int g_pausedTickCountdown = kPausedTicksPerSecond;  // run thread only

bool lf_stopFlagsSet() { return gf_stopRequested(); }

// The system timer resolution of 1 ms for the lifetime of the loop, also when a tick throws.
class TimerPeriodScope {
 public:
  TimerPeriodScope() { win32::timeBeginPeriod(1); }
  ~TimerPeriodScope() { win32::timeEndPeriod(1); }
  TimerPeriodScope(const TimerPeriodScope&) = delete;
  TimerPeriodScope& operator=(const TimerPeriodScope&) = delete;
};

// A renewal takes two calls, one 15-second step apart. The first collects callsigns with the
// controls disabled; g_parkingRenewal stays set, so lf_tick15s calls again and the second makes
// the adjustments and clears the request.
void lf_parkingRenewalPhase(const RunServices& s) {
  if (g_parkingRenewalPhase.load() == 0) {
    g_parkingRenewalPhase.store(1);
    gf_disableControls();
    s.startCollectingCallsigns();
  } else {
    g_parkingRenewalPhase.store(0);
    s.resetWindowError();
    gf_clearMessage();
    if (!g_parkAirport.value().empty() && !g_parkPositions.empty()) gf_parkingAdjustments();
    g_parkingRenewal.store(false);
  }
}

void lf_tick15s(const RunServices& sv, std::int64_t s) {
  const LatLon user = sv.userPosition();
  sv.setTrafficUserPosition(user.latitude, user.longitude);
  if (g_rtProfessional.load()) sv.sendSimTime();
  if (!g_reservedStand.value().empty()) gf_freeReservedStand();
  lf_handleReRead();
  if (g_parkingRenewal.load()) lf_parkingRenewalPhase(sv);
  if (sv.readerShowsNoData()) sv.updateReaderStatus();
  if (s % 30 == 0) lf_tick30s(sv);
}

void lf_timedSteps(const RunServices& sv, std::int64_t s) {
  const std::uint32_t steps = gf_timedStepsFor(s);
  // Multiples of 15 are handled wholly by lf_tick15s, which reaches the 30-second step and the
  // longer ones by its own tests; their bits in the mask are not read here.
  if (steps & kStep15s) {
    lf_tick15s(sv, s);
    return;
  }
  // Left out between the two halves of a renewal.
  if ((steps & kStepParkAirport) && g_parkingRenewalPhase.load() == 0) gf_parkAirportTick(false);
  if (steps & kStepReaderStatus) sv.updateReaderStatus();
  if ((steps & kStepStaticTwins) && !staticAircraft.empty()) {
    for (LiveAircraft& live : liveAircraft) gf_removeStaticTwin(live);
  }
  if ((steps & kStepCallsignFile) && g_callsignObjectIds.value() && g_msfs2020.value()) gf_writeCallsign2ObjectId();
}

void lf_collisions(const RunServices& s) {
  const bool onGround = s.userOnGround();
  if (onGround && g_collisionUserGnd.value()) {
    gf_collisionUserGnd();
  } else if (!onGround && g_collisionUserAir.value()) {
    // The first aircraft for which the check returns true ends the search for this second.
    for (LiveAircraft& live : liveAircraft)
      if (gf_collisionUserAir(live)) break;
  }
  if (g_collisionLiveParkedGnd.value()) gf_collisionsLiveParked();
}

// The window's park counters, once a second: parked live aircraft, live aircraft moving in the
// simulator, static aircraft at stands.
void lf_updateParkCounters() {
  const int parkedLive = gf_averageFitLive(true);
  int moving = 0;
  for (const LiveAircraft& live : liveAircraft)
    if (live.objectState == AiObjectState::InSimulator && live.liveState != LiveState::Parked) ++moving;
  if (g_liveShown.exchange(moving) != moving) gf_repaintStatus();
  const int parkedStatic = gf_averageFitStatic(true);
  // Each exchange stands in its own statement: inside the || below, a first change would skip the
  // others and leave their shown values old.
  const bool staticChanged = g_parkedStaticShown.exchange(parkedStatic) != parkedStatic;
  const bool liveChanged = g_parkedLiveShown.exchange(parkedLive) != parkedLive;
  const bool softUsed = g_softPositionsUsed.load();
  const bool markerChanged = g_staticPlanMarker.exchange(softUsed) != softUsed;
  if (staticChanged || liveChanged || markerChanged) gf_repaintAirport();
}

// What the window handed over instead of touching the main loop's data on the GUI thread.
void lf_serveWindowRequests(const RunServices& s) {
  if (g_navLightsRequest.exchange(false)) gf_setParkedNavLights(g_navLightsOn.load());
  if (g_applyMaxLiveRequest.exchange(false)) gf_applyMaxLive();
  if (g_autoRangeRequest.exchange(false)) gf_autoRange(s);
  if (g_destinationRequest.exchange(false))
    gf_addParkAirport(g_destinationCode.value(), g_destinationLatitude.load(), g_destinationLongitude.load());
}

}  // namespace

void gf_resetMainLoopState() {
  g_flightPaused.store(false);
  g_parkingRenewal.store(false);
  g_seconds.store(0);
  g_parkingRenewalPhase.store(0);
  g_blockCallsignRequest.store(false);
  g_findCallsignRequest.store(false);
  g_pausedTickCountdown = kPausedTicksPerSecond;
}

void lf_handleReRead() {
  // While parking is busy the request stays set, so a later call serves it.
  if (!g_reReadRequest.load() || g_parkingBusy.load()) return;
  std::string text;
  if (gf_checkParkAirports(true, text)) gf_showMessage(text, true);
  gf_enableControl(g_reReadButton, true);
  gf_enableControl(g_destination, true);
  g_reReadRequest.store(false);
}

// The cases go from the ground to height to distance; the distance to the first park airport
// counts only at or below the airport height.
void gf_autoRange(const RunServices& s) {
  int v;
  const double altitude = s.userAltitudeFeet();
  if (s.userOnGround()) {
    v = kAutoRangeGroundNm;
  } else if (altitude > g_autoRangeAboveHeight.value()) {
    v = kAutoRangeHigh;
  } else if (altitude > g_airportHeight.value()) {
    v = kAutoRangeAboveAirports;
  } else {
    const LatLon user = s.userPosition();
    // With no park airport this value stays and leads to the range above airports.
    double d = kNoParkAirportDistance;
    if (!g_parkAirports.empty()) {
      const ParkAirportEntry& first = g_parkAirports.front();
      d = GeoPoint{user.latitude, user.longitude}.distanceNm(GeoPoint{first.latitude, first.longitude});
    }
    if (d <= kAutoRangeNear) v = kAutoRangeGroundNm;
    else if (d < kAutoRangeFar) v = static_cast<int>(std::lround(d)) + kAutoRangeMargin;
    else v = kAutoRangeAboveAirports;
  }
  const std::int32_t before = g_lateralRange.value();
  gf_setLateralRange(v);
  // Compares the stored value, not v, so the display is refreshed only when the setting really
  // changed.
  if (g_lateralRange.value() != before) gf_showIntParameter(g_lateralRange);
  gf_setAutoRangeAt10(g_autoRange.value() && g_lateralRange.value() == kAutoRangeGroundNm);
}

// The early returns nest the periods, which works because 60, 1200 and 86400 are each a multiple
// of the one before.
void lf_tick30s(const RunServices& s) {
  const std::int64_t sec = g_seconds.load();
  if (g_forgetNoMatchRequest.exchange(false)) s.forgetNoMatchCallsigns();
  if (g_autoRange.value()) gf_autoRange(s);
  if (s.readerError()) {
    gf_showError("1001: RT error");
    // The rest of this pass still runs after the call; mainLoop looks at the stop flag only once
    // the tick is over.
    gf_stop(ExitReason::SystemError, 0);
  }
  gf_flushLog();
  if (sec % 60 != 0) return;
  s.logLinkCounters();
  // Minutes to the next renewal: 19 at second 60, 1 at second 1140, and 20 again at second 1200.
  g_renewalMinutes.store(static_cast<int>(20 - ((sec / 60) % 20)));
  gf_repaintControls();
  if (sec % 1200 != 0) return;
  s.logNoMatchList();
  // Only raises the request. lf_tick15s has already tested it in this pass, so a request from
  // second 1200 starts at 1215 and finishes at 1230.
  if (g_parkingActive.load() && !g_initialLoadOnly.value() && !g_parkingRenewal.load()) g_parkingRenewal.store(true);
  if (sec % kSecondsPerDay != 0) return;
  // The next running second becomes 1, so the timed steps do not see a count of 0, which would
  // make every period due.
  g_seconds.store(0);
  gf_liveryMatchingSummary();
  g_liveryByHexId.clear();
}

void lf_tickFlightNotRunning(const RunServices& s) {
  // Done once for each pause: g_flightPaused keeps later passes out until lf_tickFlightRunning
  // clears it and opens the queue again.
  if (!g_flightPaused.load()) {
    s.setTrafficQueueEnabled(false);
    g_flightPaused.store(true);
    g_pausedTickCountdown = kPausedTicksPerSecond;
    s.clearPositionBuffers();
    gf_logLine(fmt::format("{} Flight not running", gf_utcTimeNow()));
    gf_flushLog();
  }
  gf_processSimResults();
  // A learned file saved as the flight stopped tells its outcome while the flight waits.
  gf_takeLearnedSaves();
  // Counts from 100 down and is tested after the decrement, so 99 to 1 do nothing. At 0 both
  // blocks below run in the same pass and the count starts over.
  --g_pausedTickCountdown;
  if (g_pausedTickCountdown % kPausedTicksPerSecond == 0) {
    lf_handleReRead();
    lf_serveWindowRequests(s);
    s.sendUserPosition();
    s.followReaderActivity();
  }
  if (g_pausedTickCountdown <= 0) {
    g_pausedTickCountdown = kPausedTicksPerSecond;
    lf_updateParkCounters();
    g_nowSlot.store(gf_daySlotNow());
  }
}

void lf_tickFlightRunning(const RunServices& s) {
  if (g_flightPaused.load()) {
    g_flightPaused.store(false);
    gf_logLine(fmt::format("{} Flight resumed", gf_utcTimeNow()));
    s.setTrafficQueueEnabled(true);
  }
  s.messageClockTick();
  s.followReaderActivity();
  lf_updateParkCounters();
  g_nowSlot.store(gf_daySlotNow());
  // Counted before lf_timedSteps reads it, so the first running second is 1.
  g_seconds.fetch_add(1);
  gf_checkNextQueuedFlight();
  lf_serveWindowRequests(s);
  // Each request is taken before it is served, so a confirmation arriving meanwhile is kept.
  if (g_findCallsignRequest.exchange(false)) gf_findCallsign();
  if (g_flushStaticRequest.exchange(false)) {
    gf_removeAllStatics();
    if (!g_initialLoadOnly.value()) {
      // Also keeps lf_tick30s from requesting further renewals.
      g_initialLoadOnly.assign(true);  // for this run only: not saved
      g_initialLoadOnly.setCheck();
    }
  }
  lf_collisions(s);
  if (g_blockCallsignRequest.exchange(false)) gf_removeBlockedCallsign();
}

void lf_tick(const RunServices& s) {
  // While the flight does not run, the pass ends before the AI engine and the park airport work.
  if (!s.flightRunning()) {
    lf_tickFlightNotRunning(s);
    return;
  }
  gf_aiTick();
  gf_parkAirportWorkTick();
  if (!s.takeNewSimData()) return;
  lf_tickFlightRunning(s);
  lf_timedSteps(s, g_seconds.load());
}

void gf_mainLoopBegin(const RunServices& s) {
  s.updateReaderStatus();
  gf_flushLog();
  g_seconds.store(0);
  g_nowSlot.store(gf_daySlotNow());
  s.setTrafficQueueEnabled(true);
  gf_enableControl(g_callsign2ObjectId, true);
}

void mainLoop(const RunServices& s) {
  try {
    TickPacer pacer(gf_runClock());
    gf_mainLoopBegin(s);
    // The first deadline is set after the preparations, so the time they took does not count as a
    // delay to catch up.
    pacer.start();
    TimerPeriodScope timerPeriod;
    for (;;) {
      lf_tick(s);
      pacer.waitForNextTick(s.newSimDataSet());
      // Tested after the tick, so at least one pass runs even when a stop is already requested.
      if (lf_stopFlagsSet()) break;
    }
  } catch (...) {
    // Nobody takes traffic any more: the readers must not fill the queue.
    s.setTrafficQueueEnabled(false);
    lf_handleException("mainLoop");
  }
}

}  // namespace kvt
