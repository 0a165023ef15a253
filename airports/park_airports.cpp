/*
 * Holds the shared state of the chosen park airport and changes it when the user parks or the
 * airport is left. A newly detected stand goes into the first list entry and then to the list
 * file. Leaving stops pending work, takes what the learned save needs, clears the globals, tells
 * the traffic reader, and only then empties the stand list and hands the old stands to a worker.
 */
#include "airports/park_airports.h"

#include <optional>
#include <utility>

#include "airports/engine_hooks.h"
#include "airports/learned_save.h"
#include "airports/link_hooks.h"
#include "airports/off_loop_work.h"
#include "airports/park_loading.h"
#include "core/parameter.h"
#include "core/settings_keys.h"
#include "core/status_snapshot.h"
#include "core/ui_seam.h"

namespace kvt {

GuardedText g_parkAirport;
GuardedText g_reservedStand;
GeoPoint g_parkAirportPosition{};
double g_parkAirportAltitude = 0;
GuardedText g_parkAirportIata;
GeoPoint g_lastSortPosition{};
bool g_loadParkAirportRequest = false;
std::mutex g_parkPositionsMutex;
std::vector<ParkPosition> g_parkPositions;
std::uint64_t g_parkPositionsGeneration = 0;
std::mutex g_parkAirportsMutex;
std::vector<ParkAirportEntry> g_parkAirports;
std::atomic<bool> g_parkingActive{false};
std::atomic<bool> g_parameterChanged{false};
std::atomic<int> g_rtTrafficWeek{0};
std::atomic<int> g_offlineLearningCopies{0};
GuardedText g_userStandText;

void gf_keepUserStand(const std::string& stand) {
  const std::string parkAirport = g_parkAirport.value();
  {
    std::lock_guard lock(g_parkAirportsMutex);
    if (g_parkAirports.empty()) return;
    ParkAirportEntry& first = g_parkAirports.front();
    // An unchanged stand returns here, so repeated calls with the same stand do not rewrite the
    // list file.
    if (first.icao != parkAirport || first.stand == stand) return;
    first.stand = stand;
  }
  // Called after the scope has released g_parkAirportsMutex: the save locks the same non-recursive
  // mutex and would deadlock otherwise.
  gf_saveParkAirport();
}

void gf_publishParkAirportToReader() {
  parking::publishParkAirport(
      ParkAirportFilter{!g_parkAirport.empty(), g_parkAirportPosition, g_parkAirportAltitude, g_parkingActive.load()});
}

void gf_leaveParkAirport() {
  gf_dropParkAirportWork();
  // What the save writes is taken before anything of the airport changes (the caller changes
  // MAX_LIVE right after); the writing follows on the worker with the stands.
  std::optional<LearnedSave> save;
  // Without loaded stands, or with no changed parameter and no learned update, nothing is saved.
  // The kept entries can be moved out because g_learnedFile is discarded below.
  if (g_parkingActive.load() && (g_parameterChanged.load() || g_learnedUpdates.load() > 0))
    save.emplace(gf_askLearnedSave(std::move(g_learnedFile.keptEntries)));
  g_handmade = false;
  g_parkingActive.store(false);
  g_rtTrafficWeek.store(0);
  gf_enableControl(g_flushStaticButton, false);
  gf_enableControl(g_parkingPercentage, false);
  g_parkAirport.assign("");
  g_parkAirportIata.assign("");
  g_parkAirportPosition = GeoPoint{};
  g_parkAirportAltitude = 0;
  // Publishes the current globals, so it has to follow their clearing; earlier, the reader would
  // keep filtering for the airport being left.
  gf_publishParkAirportToReader();
  parking::leaveEngineParking();
  std::vector<ParkPosition> old;
  {
    std::lock_guard lock(g_parkPositionsMutex);
    // The swap keeps the lock short: the old stands leave the shared list here and are destroyed
    // later, outside the mutex.
    old.swap(g_parkPositions);
    ++g_parkPositionsGeneration;
  }
  // The stands of a large airport take a while to free (and to save): both are done off the loop.
  if (save) gf_saveAirportFileOffLoop(std::move(*save), std::move(old));
  else gf_freeOffLoop(std::move(old));
  gf_freeOffLoop(std::exchange(g_learnedFile, LearnedFile{}));
  g_parkAirportInfo = ParkAirportInfo{};
  gf_publishAirportPanel(
      [](AirportPanel& panel) {
        panel.loaded = false;
        panel.airportName.clear();
        panel.publisher.clear();
        panel.handmade = false;
      },
      PanelRepaint::Always);
}

}  // namespace kvt
