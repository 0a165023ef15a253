#include "app/stop.h"

#include <fmt/format.h>

#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/main_loop.h"
#include "app/run.h"
#include "app/run_clock.h"
#include "app/run_services.h"
#include "app/window_requests.h"
#include "airports/airport_sources.h"
#include "airports/learned_save.h"
#include "airports/off_loop_work.h"
#include "airports/offline_learning.h"
#include "airports/park_airports.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/sim_link_state.h"
#include "liveries/livery_library.h"
#include "traffic/ai_engine.h"

namespace kvt {

namespace {

// While a restart waits for the threads of the last run, it logs how many still run this often.
constexpr std::chrono::seconds kThreadWaitReport{6};

std::atomic<bool> g_stopFailed{false};

// The newest stop thread: joined by the next stop thread when it begins, or by the entry at the
// exit, so that no stop thread is still winding down while the process ends.
std::mutex g_stopThreadMutex;
std::jthread g_stopThread;  // guarded by g_stopThreadMutex

bool lf_stopFlagsSet() { return g_stopping.load() || g_userClosed.load(); }

// Threads other than the calling stop thread: the run's, announced start-ups included, and the
// work that goes on off the run (the airports' saves and loads, copies and archive transfers).
int lf_otherThreads() {
  return gf_runThreadsRunning() + gf_offLoopJobsGiven() + (gf_offlineLearningCopiesRunning() ? 1 : 0) +
         gf_archiveTransfersRunning();
}

// Stop thread: asks the run thread to end and waits (bounded) until it has; true once it has
// ended and is joined (or none runs). The AI lists and the park airport are the stop's from then on.
bool lf_endRunThread() {
  const std::shared_ptr<Run> run = gf_currentRun();
  if (!run) return true;
  run->requestStop(RunThread::Main);
  RunClock& clock = gf_runClock();
  const auto until = clock.now() + kRunThreadEndWait;
  while (!run->ended(RunThread::Main)) {
    if (clock.now() >= until) return false;
    clock.sleepFor(kRunThreadEndStep);
  }
  return run->joinEnded(RunThread::Main);
}

// Stop thread: joins the run's threads that have ended, the last started first.
void lf_joinEndedRunThreads() {
  if (const std::shared_ptr<Run> run = gf_currentRun()) run->joinAllEnded();
}

// The whole removal queue to the SimConnect thread at once.
void lf_handRemovalsToSim(const RunServices& s) {
  while (!removeQueue.empty()) {
    const ObjectId id = removeQueue.front();
    removeQueue.pop_front();
    s.queueRemove(id);
  }
}

// Waits for the other threads: up to 6.1 s, and for a restart (which must never start
// beside threads of the last run) up to kRestartThreadWait more. True when none is left.
bool lf_waitForOtherThreads(bool restart) {
  RunClock& clock = gf_runClock();
  for (int i = 0; i < kThreadWaitSteps && lf_otherThreads() > 0; ++i) clock.sleepFor(kThreadWaitStep);
  if (lf_otherThreads() <= 0) return true;
  if (!restart) return false;
  const auto until = clock.now() + kRestartThreadWait;
  auto nextReport = clock.now();
  while (lf_otherThreads() > 0 && clock.now() < until) {
    if (clock.now() >= nextReport) {
      gf_logMarkedLine(fmt::format("waiting for {} threads of the last run", lf_otherThreads()));
      nextReport += kThreadWaitReport;
    }
    clock.sleepFor(kThreadWaitStep);
  }
  return lf_otherThreads() <= 0;
}

// The run state back to its start before a restart in the same process.
void lf_resetRunState(const RunServices& s, ExitReason reason) {
  s.resetWindowState();  // sticky error, message line, window texts, indicators, counters
  s.resetLiveTraffic();  // receivers, reader error, edition, version request
  // Repeated lines from outside: what the last run left out is told now, and the next run writes
  // the first line of each kind again.
  gf_logRepeatSummaries();
  if (reason == ExitReason::Restart) {
    gf_setBoolParameter(g_scanLiveries, false);
    gf_setBoolParameter(g_scanAirports, false);
  }
  g_newSimData.store(false);  // a data set of the last run is no fresh second for the next
  g_userClosed.store(false);
  // The reason goes back to its start before the door opens: a stop accepted from here on keeps
  // the reason it brought.
  g_exitReason.store(ExitReason::NotYetSet);
  g_stopping.store(false);
  gf_resetMainLoopState();
  gf_setLateralRange(g_lateralRange.value());
  s.resetSimLink();  // user aircraft, sent creations, queues, buffers, flags of the link
  gf_clearAi();
  // The window asked for new livery indexes (simulator switch, rescan): now no thread matches.
  if (g_clearLiveryIndexesOnRestart.exchange(false)) gf_resetLiveryIndexes();
}

void lf_postToWindow(const RunServices& s, unsigned message) {
  if (s.postToWindow) s.postToWindow(message);
}

}  // namespace

void lf_acceptStop(ExitReason reason, int delaySeconds) {
  bool expected = false;
  if (!g_stopping.compare_exchange_strong(expected, true)) return;
  g_exitReason.store(reason);
  // The stop works with the services of the run it ends; holding them keeps them alive while a
  // new run begins in its place.
  std::shared_ptr<const RunServices> services = gf_currentRunServices();
  std::lock_guard lock(g_stopThreadMutex);
  g_stopThread =
      std::jthread([delaySeconds, services = std::move(services), previous = std::move(g_stopThread)]() mutable {
        // A previous stop thread ends within moments of this stop's start (a countdown it ran
        // stops at once).
        if (previous.joinable()) previous.join();
        FinalExit(*services, delaySeconds);
      });
}

void gf_joinStopThread() {
  std::jthread last;
  {
    std::lock_guard lock(g_stopThreadMutex);
    // The stop thread itself cannot wait for its own end: its handle stays for the entry.
    if (g_stopThread.get_id() == std::this_thread::get_id()) return;
    last = std::move(g_stopThread);
  }
  if (last.joinable()) last.join();
}

void gf_installStopHandler() { gf_setStopHandler(&lf_acceptStop); }

bool lf_restartCountdown(int seconds) {
  if (seconds <= 0) return true;
  gf_logLine(fmt::format("Restarting after {} seconds\n\n\n\n\n", seconds));
  gf_flushLog();
  RunClock& clock = gf_runClock();
  for (int remaining = seconds; remaining >= 1; --remaining) {
    if (lf_stopFlagsSet()) return false;
    gf_showMessage(fmt::format("Restarting after {} second{}", remaining, remaining == 1 ? "" : "s"), false);
    clock.sleepFor(std::chrono::seconds(1));
  }
  return !lf_stopFlagsSet();
}

void FinalExit(const RunServices& s, int delaySeconds) {
  g_stopping.store(true);
  unsigned message = kWmExit;
  bool post = true;
  try {
    RunClock& clock = gf_runClock();
    const ExitReason reason = g_exitReason.load();
    gf_logLine(fmt::format("Exiting: {}", gf_exitReasonName(reason)));
    gf_flushLog();
    if (reason == ExitReason::Restart) gf_showMessage("Prepare for a restart ...", true);

    // Every wait of the run ends now, so that the main loop leaves its pass before the stop
    // waits for it.
    s.wakeServerWaits();
    s.stopReaders();
    clock.sleepFor(kReaderSettle);
    lf_joinEndedRunThreads();  // the readers that have left their receive

    // The AI lists and the park airport belong to the main loop: touched only once the run thread
    // has ended and is joined.
    const bool loopStopped = lf_endRunThread();
    if (loopStopped) {
      gf_takeOutLiveAircraft();
      gf_removeAllStatics();
      lf_handRemovalsToSim(s);
    } else {
      gf_logMarkedLine("the main loop did not stop, AI aircraft are left to the simulator");
    }
    clock.sleepFor(kRemovalSettle);

    s.closeServer();
    if (reason == ExitReason::SystemError) {
      clock.sleepFor(kSystemErrorPause);
    } else if (reason == ExitReason::UserClosedSim) {
      gf_logLine(fmt::format("User closed {}", kProductWord));
      g_userClosed.store(true);
    }
    s.requestSimThreadStop();
    if (loopStopped) g_liveryByHexId.clear();
    s.removeFlightPlanFolder();

    bool restart = reason == ExitReason::Restart || reason == ExitReason::RestartIpp;
    g_restarting.store(restart);
    if (!restart) {
      g_destination.set("");
      g_blockCallsign.set("");
      gf_liveryMatchingSummary();
      s.logNoMatchList();
    }
    if (loopStopped && !g_parkAirport.value().empty()) gf_clearParkAirport();

    const bool alone = lf_waitForOtherThreads(restart);
    lf_joinEndedRunThreads();
    // A run thread that ended too late for the first wait has ended with the other threads: the
    // park airport is the stop's now, and what was learned there is saved before it is forgotten.
    if (!loopStopped && alone && !g_parkAirport.value().empty()) gf_clearParkAirport();
    // The learned files saved off the main loop, the stop's own save among them, are written before
    // the stop goes on (a restart's next load of the airport reads them), and what their saves logged
    // and showed comes now. A main loop that is still at work keeps them.
    if (loopStopped || alone) gf_finishLearnedSaves();
    if (restart && !alone) {
      gf_logMarkedLine(
          fmt::format("restart given up: {} threads of the last run still run, exiting", lf_otherThreads()));
      restart = false;
      g_restarting.store(false);
    }
    if (restart) {
      lf_resetRunState(s, reason);
      // A stop requested during the countdown ends it and carries on in its own stop thread;
      // this one then posts nothing, so exactly one start-up or exit follows.
      bool claimed = lf_restartCountdown(delaySeconds);
      if (claimed) {
        bool expected = false;
        claimed = g_stopping.compare_exchange_strong(expected, true);
      }
      if (!claimed) {
        post = false;
      } else {
        message = kWmStart;
        gf_announceStartUp();
      }
    } else if (loopStopped) {
      g_ghostCallsigns.clear();
    }
  } catch (...) {
    g_stopping.store(true);  // a failed stop accepts no further stop
    g_stopFailed.store(true);
    lf_handleException("FinalExit");
    // A failed stop leaves the program unable to run on: it still exits, so the window closes.
    message = kWmExit;
    post = true;
  }
  gf_flushLog();
  if (post) {
    // A restart opens the door for the next stop only now that its start-up is announced;
    // an exit keeps it closed, so no second stop runs while the process ends.
    if (message == kWmStart) g_stopping.store(false);
    lf_postToWindow(s, message);
  }
}

bool gf_stopFailed() { return g_stopFailed.load(); }

void lf_handleException(std::string_view name) {
  try {
    throw;
  } catch (const UserErrorException& e) {
    gf_showError(e.what());
  } catch (const fmt::format_error& e) {
    gf_showError(std::string("std::format error: ") + e.what());
  } catch (const std::exception& e) {
    gf_showError(fmt::format("{}: {}", name, e.what()));
    gf_stop(ExitReason::SystemError, 0);
  } catch (...) {
    gf_showError("Unknown exception");
  }
}

}  // namespace kvt
