// The choice of the park airport from the user aircraft's position: searched while there is none,
// given up when it is out of sight or a nearer listed airport comes into sight, and loaded on the
// call after the one that chose it (or, while its file is still on its way from the archive, on a
// later one). Main-loop thread. What reads or writes files or waits for the archive (the
// closest-airport search on the ground, reading and merging the park airport's files, saving the
// learned file of the airport left and freeing the stands it had) runs off the main loop; each main-loop tick takes one finished result in one short step, and
// the planner runs on the tick after the stands were installed.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "airports/airport_sources.h"
#include "airports/engine_hooks.h"
#include "airports/learned_save.h"
#include "airports/link_hooks.h"
#include "airports/off_loop_work.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "airports/read_log.h"
#include "core/day_slot.h"
#include "core/errors.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/parameter.h"
#include "core/settings_keys.h"
#include "core/status_snapshot.h"
#include "core/ui_seam.h"
#include "refdata/airport_list.h"

namespace kvt {

namespace {

// A stand count below this, or a real quality below the next, leaves soft learning allowed.
constexpr std::size_t kFewStands = 20;
constexpr std::int32_t kPoorQuality = 45;

// The closest airport to the user aircraft on the ground, with what the search logged.
struct ClosestFound {
  ReadLog log;
  std::optional<Airport> airport;
  bool fileExists = false;  // it has a local file or redirect, or the archive has its stock file
};

// The park airport's files as read off the main loop.
struct ParkLoad {
  ReadLog log;         // what finding the file's path logged
  std::string result;  // without a read: kArchiveStillFetching or "{} not found"
  std::optional<ApfRead> read;
};

// Main-loop thread (the stop thread once the main loop has stopped).
OffLoopTask<ClosestFound> g_closestSearch;
bool g_closestSearchStartUp = false;  // the search was started by the run's first call
OffLoopTask<ParkLoad> g_parkLoad;
bool g_planAfterLoad = false;  // the stands were installed on an earlier tick: the planner is next

std::string lf_parkAirportDisplay() {
  return Airport{g_parkAirport.value(), g_parkAirportIata.value(), 0, 0, 0}.displayName();
}

bool lf_inSight(double distance, double heightAboveGround) {
  return distance <= g_airportRange.value() && heightAboveGround <= g_airportHeight.value();
}

// The first entry's code and stand (the stand is written by the SimConnect thread under the lock).
std::optional<ParkAirportEntry> lf_firstEntry() {
  std::lock_guard lock(g_parkAirportsMutex);
  if (g_parkAirports.empty()) return std::nullopt;
  return g_parkAirports.front();
}

bool lf_setParkAirport(const std::string& icao) {
  const std::optional<Airport> airport = gf_findAirport(icao);
  if (!airport) return false;
  g_parkAirport.assign(airport->code);
  g_parkAirportIata.assign(airport->iata);
  g_parkAirportPosition = airport->position();
  g_parkAirportAltitude = airport->alt;
  gf_publishParkAirportToReader();
  gf_logLine(fmt::format("The park airport is {}", airport->displayName()));
  return true;
}

void lf_startParkingPreparation(bool showMessage) {
  parking::disableControls();
  parking::startCollectingCallsigns();
  if (showMessage) gf_showMessage("Calculating static parked aircraft ...", false);
}

// The search's answer, on the tick that takes it.
void lf_closestAirportFound(ClosestFound& found) {
  gf_writeReadLog(found.log);
  // Chosen meanwhile, or the user aircraft took off: the airborne choice decides from here on.
  if (!g_parkAirport.empty() || !parking::userOnGround()) return;
  const std::optional<Airport>& airport = found.airport;
  if (!airport) {
    gf_showMessage("User aircraft on the ground, no airport in sight", true);
  } else if (!found.fileExists) {
    // While the archive's answer is on its way the next call asks again.
    if (!gf_archiveAnswerPending(airport->code))
      gf_showMessage(fmt::format("User aircraft on the ground at {}, no airport file found", airport->code), true);
  } else {
    gf_logLine(fmt::format("User aircraft on the ground at {}", airport->code));
    if (!lf_setParkAirport(airport->code)) return;
    g_loadParkAirportRequest = true;
    lf_startParkingPreparation(g_closestSearchStartUp);
  }
}

void lf_findParkAirport(const GeoPoint& user, bool startUp) {
  if (parking::userOnGround()) {
    // The search may read or fetch airport files: it runs off the main loop, and a later tick takes
    // its answer. One search at a time.
    if (g_closestSearch.active()) return;
    g_closestSearchStartUp = startUp;
    g_closestSearch.start([user](const auto&) {
      ClosestFound found;
      const ReadLogCapture capture(found.log);
      // However often the search asks the archive, it waits for transfers at most the archive's wait.
      const ArchiveWaitScope waits;
      found.airport = gf_closestAirport(user);
      if (found.airport) found.fileExists = gf_airportFileExists(found.airport->code);
      return found;
    });
    return;
  }
  const std::optional<ParkAirportEntry> first = lf_firstEntry();
  if (!first) return;
  const double distance = user.distanceNm(GeoPoint{first->latitude, first->longitude});
  if (!lf_inSight(distance, parking::userAircraft().heightAboveGround) || !lf_setParkAirport(first->icao)) return;
  gf_showMessage(fmt::format("{} in sight at {:.1F} nm", first->icao, distance), true);
  g_loadParkAirportRequest = true;
  lf_startParkingPreparation(false);
}

void lf_checkParkAirportInSight(const GeoPoint& user) {
  if (parking::userOnGround()) return;
  const double height = parking::userAircraft().heightAboveGround;
  const double distance = user.distanceNm(g_parkAirportPosition);
  if (!lf_inSight(distance, height)) {
    gf_logLine(fmt::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", gf_trafficClockHms(),
                           lf_parkAirportDisplay(), distance));
    parking::clearParkAirport();
    return;
  }
  const std::optional<ParkAirportEntry> first = lf_firstEntry();
  if (!first || first->icao == g_parkAirport.value()) return;
  const double firstDistance = user.distanceNm(GeoPoint{first->latitude, first->longitude});
  if (!lf_inSight(firstDistance, height) || distance < firstDistance) return;
  gf_logLine(fmt::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first",
                         gf_trafficClockHms(), first->icao, firstDistance, lf_parkAirportDisplay()));
  parking::clearParkAirport();
}

void lf_applyQualityRule(std::size_t standCount) {
  if (gf_realQuality(g_parkAirportQuality) < kPoorQuality || standCount < kFewStands) {
    g_softLearningAllowed.store(true);
    gf_enableControl(g_learnSoft, true);
    return;
  }
  g_softLearningAllowed.store(false);
  if (g_learnSoft.value()) {
    g_learnSoft.assign(false);
    g_learnSoft.setCheck();
    gf_enableControl(g_learnSoft, false);
    g_parameterChanged.store(true);
  }
}

void lf_keepUserStandAtLoad() {
  if (!parking::userPositionKnown()) return;
  const ParkingUserAircraft userAircraft = parking::userAircraft();
  const std::string name = parking::standNameAtPosition(userAircraft.latitude, userAircraft.longitude);
  const std::string icao = g_parkAirport.value();
  bool save = false;
  {
    std::lock_guard lock(g_parkAirportsMutex);
    if (!g_parkAirports.empty() && g_parkAirports.front().icao == icao) {
      ParkAirportEntry& first = g_parkAirports.front();
      if (!name.empty() && name != first.stand) {
        first.stand = name;
        save = true;
      }
    } else {
      g_parkAirports.insert(g_parkAirports.begin(),
                            ParkAirportEntry{icao, name, g_parkAirportPosition.lat, g_parkAirportPosition.lon, 0});
      save = true;
    }
  }
  if (save) gf_saveParkAirport();
}

void lf_findReservedStand() {
  const std::optional<ParkAirportEntry> first = lf_firstEntry();
  if (!first || first->icao != g_parkAirport.value() || first->stand.empty()) {
    g_reservedStand.assign("");
    gf_publishAirportPanel([](AirportPanel& panel) { panel.reservedStand.clear(); }, PanelRepaint::Later);
    return;
  }
  const bool found = std::any_of(g_parkPositions.begin(), g_parkPositions.end(),
                                 [&](const ParkPosition& s) { return s.name == first->stand; });
  const std::string reserved = found ? first->stand : std::string();
  g_reservedStand.assign(reserved);
  gf_publishAirportPanel(
      [&](AirportPanel& panel) {
        panel.reservedStandFound = found;
        panel.reservedStand = reserved;
      },
      PanelRepaint::Later);
}

// The reading of the park airport's files starts off the main loop; the stands it had go with it
// and are freed there.
void lf_startParkLoad() {
  std::vector<ParkPosition> old;
  {
    std::lock_guard lock(g_parkPositionsMutex);
    old.swap(g_parkPositions);
    ++g_parkPositionsGeneration;
  }
  const std::string icao = g_parkAirport.value();
  const bool started =
      g_parkLoad.start([icao, old = std::move(old)](const OffLoopTask<ParkLoad>::Dropped& dropped) mutable {
        { const std::vector<ParkPosition> freed = std::move(old); }
        ParkLoad load;
        {
          const ReadLogCapture capture(load.log);
          // Finding the file and fetching it wait for the archive at most the archive's wait in all.
          const ArchiveWaitScope waits;
          const std::string path = gf_airportFilePath(icao);
          if (path.empty() && gf_archiveAnswerPending(icao)) {
            load.result = std::string(kArchiveStillFetching);
          } else if (path.empty()) {
            load.result = fmt::format("{} not found", icao);
          } else if (!dropped()) {
            load.read.emplace(gf_readApfFiles(path, dropped));
          }
        }
        return load;
      });
  if (!started) g_loadParkAirportRequest = true;  // no thread to be had now: asked again on a later call
}

// The read's result on the main loop; the same result texts as a read on the main loop gives.
std::string lf_loadedParkAirport(ParkLoad& load) {
  gf_writeReadLog(load.log);
  std::string result = load.result;
  if (load.read) {
    g_parkAirportInfo = ParkAirportInfo{};
    result = gf_applyApfRead(*load.read, g_parkAirportInfo, g_parkAirportQuality);
    if (result.empty()) {
      lf_applyQualityRule(g_parkPositions.size());
      lf_keepUserStandAtLoad();
      {
        std::lock_guard lock(g_parkPositionsMutex);
        g_parkPositions.shrink_to_fit();
      }
      lf_findReservedStand();
    }
  }
  gf_publishAirportPanel(
      [&](AirportPanel& panel) {
        panel.loaded = result.empty();
        panel.airportName = gf_shownText(g_parkAirportInfo.airportName);
      },
      PanelRepaint::Always);
  g_learnedUpdates.store(0);
  return result;
}

void lf_parkAirportLoaded(ParkLoad& load) {
  try {
    const std::string result = lf_loadedParkAirport(load);
    if (result == kArchiveStillFetching) {
      // The airport file is still on its way from the archive: loaded on a later call.
      g_loadParkAirportRequest = true;
    } else if (!result.empty()) {
      gf_showMessage(result, true);
      gf_leaveParkAirport();
    } else {
      // The planner runs on a tick of its own.
      g_planAfterLoad = true;
    }
  } catch (const UserErrorException& e) {
    // A broken airport file: shown as a lasting error; the half-read stands go, nothing is saved.
    gf_showError(e.what());
    g_parkingActive.store(false);
    gf_leaveParkAirport();
  }
  // What the read left unapplied is freed off the main loop.
  if (load.read) gf_freeOffLoop(std::move(*load.read));
}

void lf_sortParkAirports(const GeoPoint& user) {
  std::lock_guard lock(g_parkAirportsMutex);
  if (g_parkAirports.empty()) return;
  if (user.lat != g_lastSortPosition.lat || user.lon != g_lastSortPosition.lon) {
    g_lastSortPosition = user;
    if (!g_destination.empty()) return;
    for (ParkAirportEntry& e : g_parkAirports) e.distance = user.distanceNm(GeoPoint{e.latitude, e.longitude});
    std::stable_sort(g_parkAirports.begin(), g_parkAirports.end(),
                     [](const ParkAirportEntry& a, const ParkAirportEntry& b) { return a.distance < b.distance; });
  } else {
    ParkAirportEntry& first = g_parkAirports.front();
    first.distance = user.distanceNm(GeoPoint{first.latitude, first.longitude});
  }
}

}  // namespace

void gf_parkAirportTick(bool startUp) {
  if (parking::plannerBusy() && parking::planEmpty()) {
    parking::enableControls();
    gf_clearMessage();
    parking::averageFitStatic(true);
    parking::averageFitLive(true);
  }
  if (g_loadParkAirportRequest) {
    gf_clearMessage();
    g_loadParkAirportRequest = false;
    lf_startParkLoad();
    return;
  }
  if (g_parkLoad.active() || g_planAfterLoad) return;  // the load is under way
  const ParkingUserAircraft userAircraft = parking::userAircraft();
  const GeoPoint user{userAircraft.latitude, userAircraft.longitude};
  if (!gf_isValidPosition(user)) return;
  lf_sortParkAirports(user);
  if (!g_parkAirport.empty()) lf_checkParkAirportInSight(user);
  else lf_findParkAirport(user, startUp);
}

void gf_parkAirportWorkTick() {
  // A save ends before a load given after it: its lines come first. They are few and cheap.
  gf_takeLearnedSaves();
  if (std::optional<ClosestFound> found = g_closestSearch.take()) {
    lf_closestAirportFound(*found);
    gf_freeOffLoop(std::move(*found));
  } else if (std::optional<ParkLoad> load = g_parkLoad.take()) {
    lf_parkAirportLoaded(*load);
  } else if (g_planAfterLoad) {
    g_planAfterLoad = false;
    parking::calculateStaticParking();
  }
}

bool gf_parkAirportWorkPending() {
  return g_closestSearch.active() || g_parkLoad.active() || g_planAfterLoad || gf_learnedSavesPending();
}

void gf_dropParkAirportWork() {
  g_closestSearch.drop();
  g_parkLoad.drop();
  g_planAfterLoad = false;
}

bool gf_checkParkAirports(bool moveReservation, std::string& text) {
  if (!gf_readParkAirports()) return false;
  const std::optional<ParkAirportEntry> first = lf_firstEntry();
  const std::string reserved = g_reservedStand.value();
  if (moveReservation && parking::userPositionKnown() && !parking::plannerBusy() && first &&
      first->icao == g_parkAirport.value() && parking::userStandText().empty() && !first->stand.empty() &&
      first->stand != reserved) {
    text =
        fmt::format("reserved stand changed from \"{}\" to \"{}\"", gf_shownText(reserved), gf_shownText(first->stand));
    {
      std::lock_guard lock(g_parkPositionsMutex);
      for (ParkPosition& s : g_parkPositions)
        if (!reserved.empty() && s.name == reserved) s.reserved = false;
    }
    g_reservedStand.assign(first->stand);
    parking::freeReservedStand();
    {
      std::lock_guard lock(g_parkPositionsMutex);
      for (ParkPosition& s : g_parkPositions)
        if (s.name == first->stand) s.reserved = true;
    }
    gf_publishAirportPanel([&](AirportPanel& panel) { panel.reservedStand = first->stand; }, PanelRepaint::Always);
  }
  if (text.empty()) text = "park airports and stands are okay";
  return true;
}

void gf_addParkAirport(const std::string& icao, double latitude, double longitude) {
  {
    std::lock_guard lock(g_parkAirportsMutex);
    const auto it = std::find_if(g_parkAirports.begin(), g_parkAirports.end(),
                                 [&](const ParkAirportEntry& e) { return e.icao == icao; });
    if (it != g_parkAirports.end()) {
      std::rotate(g_parkAirports.begin(), it, it + 1);
      return;
    }
    g_parkAirports.insert(g_parkAirports.begin(), ParkAirportEntry{icao, "", latitude, longitude, 0});
  }
  gf_saveParkAirport();
}

}  // namespace kvt
