/*
 * Takes a prepared program into the main loop on one thread and in a fixed order: lists and
 * queues, simulator thread, user aircraft, RealTraffic link, the two readers, first traffic, park
 * airport. lf_run wraps that sequence and turns a standard exception into a message and a
 * system-error stop. The subsystems are reached mostly through the RunServices table handed down,
 * while settings and link flags are read from globals. The wait for the user aircraft is cut into
 * single looks whose stage the caller keeps, so another caller can put its own pauses between
 * them.
 */
#include "app/run_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "airports/park_airports.h"
#include "app/main_loop.h"
#include "app/run_clock.h"
#include "app/run_services.h"
#include "app/startup.h"
#include "links/rt_state.h"
#include "app/stop.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"

namespace kvt {

namespace {

// The box around 0,0 where the simulator reports a user aircraft it has not placed yet.
constexpr double kZeroBoxLatitude = 0.0009;
constexpr double kZeroBoxLongitude = 0.05;

bool lf_stopFlagsSet() { return gf_stopRequested(); }

// A pause of the run step that a stop cuts short; false when a stop began before or during it.
bool lf_pause(RunClock& clock, RunClock::Duration length) {
  // The end is fixed once, so late wake-ups do not add up over the slices. A 2 s pause is cut into
  // about 40 slices of 50 ms, and the last one is shortened to aim at the end.
  const auto until = clock.now() + length;
  // The stop is looked at before the time, so a stop that comes during the last slice still gives
  // false although the full length has passed.
  while (!lf_stopFlagsSet()) {
    const auto now = clock.now();
    if (now >= until) return true;
    clock.sleepUntil(std::min<RunClock::TimePoint>(until, now + kPauseStep));
  }
  return false;
}

bool lf_userAtZero(const RunServices& s) {
  const LatLon p = s.userPosition();
  return gf_nearZeroPosition(p.latitude, p.longitude);
}

void lf_runBody(const RunServices& s) {
  RunClock& clock = gf_runClock();
  s.setTopmost(g_alwaysOnTop.value());
  if (!gf_prepareRunLists(s)) return;
  if (lf_stopFlagsSet()) return;
  s.startSimThread();
  if (!lf_waitForUserAircraft(s)) return;
  gf_flushLog();

  gf_startRealTrafficLink(s);
  if (lf_stopFlagsSet()) return;
  s.showRtIndicator();
  gf_flushLog();

  gf_meetRealTraffic(s);
  if (lf_stopFlagsSet()) return;

  s.setTrafficQueueEnabled(false);
  s.startQnhReader();
  if (!lf_pause(clock, kReaderStartGap)) return;
  s.startTrafficReader();
  gf_tellUserPosition(s);
  if (s.readerError()) {
    gf_showError("Reader error");
    gf_stop(ExitReason::SystemError, 0);
  }

  int waits = 0;
  // Ends at the first nonzero second or after 150 steps of 100 ms. Running out of steps is no
  // error: the line below is logged and the run goes on.
  while (s.lastTrafficSecond() == 0 && waits < kTrafficWaitSteps) {
    if (!lf_pause(clock, kTrafficWaitStep)) return;
    ++waits;
  }
  if (s.lastTrafficSecond() == 0) gf_logLine("No traffic in this region?");
  if (lf_stopFlagsSet()) return;

  gf_firstParkAirportChoice();
  mainLoop(s);
}

}  // namespace

bool gf_prepareRunLists(const RunServices& s) {
  // The AI containers and the park airports belong to the run thread until it ends; a stop takes
  // them over only once it has.
  if (lf_stopFlagsSet()) return false;
  s.reserveSimQueues();
  gf_initAiContainers();
  s.makeFlightPlanFolder();
  s.setRtLinkUp(false);
  s.setSimLinkUp(false);
  gf_readParkAirports();
  gf_enableControl(g_reReadButton, true);
  // An empty destination skips the lookup, and a code that findAirport does not know leaves the
  // destination unset without a message.
  if (const std::string destination = g_destination.value(); !destination.empty()) {
    if (const std::optional<LatLon> airport = s.findAirport(destination))
      s.setDestination(destination, airport->latitude, airport->longitude);
  }
  return true;
}

void gf_startRealTrafficLink(const RunServices& s) {
  // lf_prepare has settled g_rtOnThisPc during the start-up. With Aerowinx set no server is
  // opened, even when the client is installed here.
  if (!g_rtOnThisPc.load() || g_aerowinx.value()) {
    s.setRtLinkUp(true);
  } else {
    s.openServer(g_portNumber.value());  // a bad port text is the server's SYSTEM ERROR, not a conversion's
  }
  if (g_autoRange.value()) {
    gf_autoRange(s);
    gf_enableControl(g_lateralRange, false);
  }
}

void gf_meetRealTraffic(const RunServices& s) {
  if (g_aerowinx.value()) {
    g_rtProfessional.store(false);
  } else {
    s.waitForRealTraffic();
    if (g_rtProfessional.load()) s.sendSimTime();
  }
}

void gf_tellUserPosition(const RunServices& s) {
  s.sendUserPosition();
  const LatLon user = s.userPosition();
  s.setTrafficUserPosition(user.latitude, user.longitude);
}

void gf_firstParkAirportChoice() {
  // lf_prepare stored a slot too, but the wait for the user aircraft has no time limit, so that
  // one may be out of date by now.
  g_nowSlot.store(gf_daySlotNow());
  gf_parkAirportTick(true);
  gf_flushLog();
}

bool gf_nearZeroPosition(double latitude, double longitude) {
  // Both limits count as inside and both coordinates must fit: 0.0005, 0.04 is near zero, 0.0005,
  // 0.06 is not.
  return latitude >= 0 && latitude <= kZeroBoxLatitude && longitude >= 0 && longitude <= kZeroBoxLongitude;
}

// One look can pass several stages by falling through: with the flight running and a known
// position off 0,0, a call with Flight returns Done.
UserAircraftWait gf_userAircraftWaitStep(const RunServices& s, UserAircraftWait stage) {
  switch (stage) {
    case UserAircraftWait::Flight:
      if (!s.flightRunning()) return UserAircraftWait::Flight;
      if (lf_stopFlagsSet()) return UserAircraftWait::Stopped;
      // Asked once per wait, because later looks enter at Position or Placed and do not pass here
      // again.
      s.requestUserSecondData();
      [[fallthrough]];
    case UserAircraftWait::Position:
      if (!(s.userPositionKnown() && !lf_userAtZero(s))) {
        if (lf_stopFlagsSet()) return UserAircraftWait::Stopped;
        s.requestUserPosition();
        return UserAircraftWait::Position;
      }
      if (lf_stopFlagsSet()) return UserAircraftWait::Stopped;
      s.requestUserTitleAndModel();
      [[fallthrough]];
    case UserAircraftWait::Placed:
      if (lf_userAtZero(s)) {
        if (lf_stopFlagsSet()) return UserAircraftWait::Stopped;
        s.requestUserPosition();
        return UserAircraftWait::Placed;
      }
      return lf_stopFlagsSet() ? UserAircraftWait::Stopped : UserAircraftWait::Done;
    case UserAircraftWait::Done:
    case UserAircraftWait::Stopped: break;
  }
  return stage;
}

std::chrono::milliseconds gf_userAircraftWaitPause(UserAircraftWait stage) {
  switch (stage) {
    case UserAircraftWait::Flight: return kFlightWaitStep;
    case UserAircraftWait::Position: return kUserPositionWaitStep;
    case UserAircraftWait::Placed: return kZeroPositionWaitStep;
    case UserAircraftWait::Done:
    case UserAircraftWait::Stopped: break;
  }
  // The two final stages need no pause; lf_waitForUserAircraft returns before it would ask for
  // one.
  return std::chrono::milliseconds{0};
}

bool lf_waitForUserAircraft(const RunServices& s) {
  RunClock& clock = gf_runClock();
  UserAircraftWait stage = UserAircraftWait::Flight;
  for (;;) {
    stage = gf_userAircraftWaitStep(s, stage);
    if (stage == UserAircraftWait::Done) return true;
    if (stage == UserAircraftWait::Stopped) return false;
    if (!lf_pause(clock, gf_userAircraftWaitPause(stage))) return false;
  }
}

void lf_run(const RunServices& s) {
  // An exception of another kind passes through to the catch-all in lf_startUpKSTV.
  try {
    lf_runBody(s);
  } catch (const std::exception& e) {
    gf_showMessage(e.what(), true);
    if (s.rtClientConnected()) {
      s.closeServer();
      s.setRtLinkUp(false);
    }
    gf_stop(ExitReason::SystemError, 0);
  }
}

}  // namespace kvt
