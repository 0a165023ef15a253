#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <stop_token>

#include "airports/engine_hooks.h"
#include "airports/link_hooks.h"
#include "airports/park_airports.h"
#include "liveries/livery_library.h"

#include "app/controls.h"
#include "app/main_loop.h"
#include "app/run.h"
#include "app/run_clock.h"
#include "app/window_requests.h"
#include "app/run_services.h"
#include "app/status_services.h"
#include "app/window_neighbours.h"
#include "app/window_proc.h"
#include "core/geo.h"
#include "core/message_line.h"
#include "links/link_counters.h"
#include "links/rt_reader_activity.h"
#include "links/rt_readers.h"
#include "links/rt_server.h"
#include "links/rt_state.h"
#include "links/sim_connection.h"
#include "links/sim_flight_plans.h"
#include "links/sim_link_state.h"
#include "model/sim_not_created.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
#include "links/traffic_queue.h"
#include "liveries/livery_regcodes.h"
#include "refdata/airport_list.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/fixes.h"
#include "refdata/lookups.h"
#include "refdata/neighbour_hooks.h"
#include "refdata/sim_install.h"
#include "refdata/updates.h"
#include "traffic/ai_engine.h"
#include "traffic/static_parking.h"

namespace kvt {

namespace {

const std::vector<std::string>& lf_categoryModels(int list) {
  static const std::vector<std::string> none;
  if (list < 0 || list >= static_cast<int>(g_categoryModels.size())) return none;
  return g_categoryModels[static_cast<std::size_t>(list)];
}

}  // namespace

void gf_bindNeighbourHooks() {
  NeighbourHooks hooks;
  hooks.modelHasLivery = gf_modelHasLivery;
  hooks.airlineHasModel = gf_airlineHasModel;
  hooks.airlinePrefixes = gf_airlinePrefixes;
  hooks.categoryModels = lf_categoryModels;
  hooks.closestStandDistance = gf_readDestApfForClosestStand;
  hooks.addScanReportLine = gf_addScanReportLine;
  gf_setNeighbourHooks(hooks);
}

void gf_bindParkingLinkHooks() {
  ParkingLinkHooks hooks;
  hooks.userOnGround = [] { return g_userOnGround.load(); };
  hooks.userPositionKnown = [] { return g_userPositionKnown.load(); };
  hooks.userAircraft = [] {
    return ParkingUserAircraft{g_userAircraft.latitude, g_userAircraft.longitude, g_userAircraft.heightAboveGround};
  };
  hooks.userStandText = [] { return gf_userStandText(); };
  hooks.publishParkAirport = [](const ParkAirportFilter& filter) {
    g_trafficReader.setParkAirport(filter.chosen, filter.position, filter.altitude);
    g_trafficReader.setParkingActive(filter.loaded);
    g_trafficReader.setReferenceElevation(filter.loaded ? std::optional<double>(filter.altitude) : std::nullopt);
  };
  hooks.startCollectingCallsigns = [] {
    g_trafficReader.clearSeenCallsigns();
    g_trafficReader.collectCallsigns.store(true);
  };
  gf_setParkingLinkHooks(std::move(hooks));
}

RunServices& gf_programServices() {
  static RunServices services;
  return services;
}

void gf_bindProgramServices() {
  RunServices& s = gf_programServices();
  s = RunServices{};
  // What the reference data asks of the livery library and the airport parking data.
  gf_bindNeighbourHooks();
  // What the park-airport choice and loading ask of the user aircraft and the traffic reader.
  gf_bindParkingLinkHooks();
  // The AI tick's intake budget runs on the run clock.
  gf_setIntakeClock([] { return gf_runClock().now(); });

  // Reference data and updates.
  s.checkForNewVersion = [] { gf_checkForNewVersion(); };
  s.simaddonFolderMissing = [] { return gf_simaddonFolderMissing(); };
  s.updateAddonData = [] { gf_updateAddonData(); };
  s.readDbase = [] { gf_readDbase(); };
  s.readFixes = [] { gf_readFixes(); };
  s.findPackagesFolder = [] { return gf_findPackagesFolder().string(); };
  s.readAirports = [] { gf_readAirports(); };
  s.readAirportNames = [] { gf_readAirportNames(); };
  s.clearAirportNames = [] { g_airportNames.clear(); };
  s.findAirport = [](const std::string& code) -> std::optional<LatLon> {
    if (const std::optional<Airport> a = gf_findAirport(code)) return LatLon{a->lat, a->lon};
    return std::nullopt;
  };
  gf_setDestinationLookup([](const std::string& icao, double& latitude, double& longitude) {
    const std::optional<Airport> a = gf_findAirport(icao);
    if (!a) return false;
    latitude = a->lat;
    longitude = a->lon;
    return true;
  });
  // The livery library fetches the AIG registration data at every index build and scan.
  gf_setAigRegcodesFetch([](const std::filesystem::path& target) { return gf_downloadAigRegcodes(target); });

  // The status window.
  s.clearEdit = [](ParameterControl& edit) { gf_clearEdit(edit); };
  s.setTopmost = [](bool topmost) { gf_setTopmost(topmost); };
  s.setRtLinkUp = [](bool up) { gf_setRtLinkUp(up); };
  s.setSimLinkUp = [](bool up) { gf_setSimLinkUp(up); };
  s.showRtIndicator = [] { gf_showRtIndicator(); };
  s.messageClockTick = [] { gf_countMessageSecond(); };
  s.setDestination = [](const std::string& icao, double lat, double lon) { lf_setDestination(icao, lat, lon); };
  s.resetWindowState = [] {
    gf_resetWindowState();
    g_hwndWndProc.store(nullptr);  // the next message stores it again
  };
  s.resetWindowError = [] { gf_clearError(); };
  s.postToWindow = [](unsigned message) { gf_postToWindow(message); };

  // RealTraffic.
  s.openServer = [](const std::string& portText) { gf_openServer(portText); };
  s.waitForRealTraffic = [] { gf_waitForRealTraffic(); };
  s.wakeServerWaits = [] { gf_wakeServerWaits(); };
  s.closeServer = [] { gf_closeServer(); };
  s.rtClientConnected = [] { return g_rtConnected.load(); };
  s.sendUserPosition = [] { gf_sendUserPositionToRealTraffic(); };
  s.sendSimTime = [] { gf_sendSimTime(g_simUtcSeconds.load()); };
  // The readers are threads of the run: its stop ends their receive loops.
  s.startQnhReader = [] {
    gf_startRunThread(RunThread::Qnh, [](std::stop_token token) {
      const std::stop_callback ending(token, [] { g_weatherReader.requestStop(); });
      gf_qnhReaderThread(kWeatherPort);
    });
  };
  s.startTrafficReader = [] {
    gf_startRunThread(RunThread::Traffic, [](std::stop_token token) {
      const std::stop_callback ending(token, [] { g_trafficReader.requestStop(); });
      gf_trafficReaderThread(kTrafficPort);
    });
  };
  // The readers' own stop, which their run threads' stop callbacks call too (a run ended without a stop).
  s.stopReaders = [] { gf_stopReaders(); };
  s.setTrafficQueueEnabled = [](bool on) { gf_setTrafficQueueEnabled(on); };
  s.setTrafficUserPosition = [](double lat, double lon) { g_trafficReader.setUserPosition(GeoPoint{lat, lon}); };
  s.updateReaderStatus = [] { gf_updateReaderStatus(); };
  s.followReaderActivity = [] { gf_followReaderActivity(); };
  s.readerShowsNoData = [] { return g_trafficState.load() == kReaderNoData || g_weatherState.load() == kReaderNoData; };
  s.startCollectingCallsigns = [] {
    g_trafficReader.clearSeenCallsigns();
    g_trafficReader.collectCallsigns = true;
  };
  s.lastTrafficSecond = [] { return static_cast<std::int64_t>(g_trafficReader.lastTimestamp()); };
  s.resetLiveTraffic = [] {
    gf_resetLiveTraffic();
    g_readerError = false;
    g_rtProfessional = false;
    g_rtAwaitingVersion = true;
  };
  s.readerError = [] { return g_readerError.load(); };
  s.logLinkCounters = [] { gf_logLinkCounters(); };

  // The simulator link.
  s.reserveSimQueues = [] { gf_reserveSimQueues(); };
  s.makeFlightPlanFolder = [] { gf_makeFlightPlanFolder(); };
  s.removeFlightPlanFolder = [] { gf_removeFlightPlanFolder(); };
  // The SimConnect thread is a thread of the run; the stop ends it once the removals are sent.
  s.startSimThread = [] { gf_startRunThread(RunThread::Sim, [](std::stop_token token) { SimClient(token); }); };
  s.requestSimThreadStop = [] { gf_requestRunThreadStop(RunThread::Sim); };
  s.flightRunning = [] { return g_flightRunning.load(); };
  s.newSimDataSet = [] { return g_newSimData.load(); };
  s.takeNewSimData = [] {
    bool expected = true;
    return g_newSimData.compare_exchange_strong(expected, false);
  };
  s.requestUserSecondData = [] { gf_requestUserOnGroundEverySecond(); };
  s.userPositionKnown = [] { return g_userPositionKnown.load(); };
  s.requestUserPosition = [] { g_userAircraft = gf_requestUserPosition(); };
  s.userPosition = [] { return LatLon{g_userAircraft.latitude, g_userAircraft.longitude}; };
  s.userAltitudeFeet = [] { return g_userAircraft.altitude; };
  s.userOnGround = [] { return g_userOnGround.load(); };
  s.requestUserTitleAndModel = [] { gf_requestUserTitleAndModel(); };
  s.clearPositionBuffers = [] {
    std::lock_guard lock(g_simQueueMutex);
    for (auto& buffer : g_positionBuffers) buffer.clear();
  };
  s.queueRemove = [](ObjectId id) { gf_queueRemove(id); };
  s.logNoMatchList = [] { gf_logNoMatchList(g_noMatchCallsigns); };
  s.forgetNoMatchCallsigns = [] { g_noMatchCallsigns.clear(); };
  // The thread has ended and is joined when the reset runs.
  s.resetSimLink = [] { gf_resetSimLink(); };

  // What the SimConnect thread asks about the user aircraft: the data base's wingspans and
  // categories (filled before the thread starts, read-only afterwards), the stand under the user
  // aircraft and the park-airport list (both guarded by their owners).
  UserAircraftServices user;
  user.halfWingspanNm = [](std::string_view type) { return gf_halfWingspanNm(std::string(type)); };
  user.maxHalfWingspanNm = [] { return g_maxHalfWingspan; };
  user.modelCategory = [](std::string_view type) { return gf_modelCategory(std::string(type)); };
  user.standNameAtPosition = [](double latitude, double longitude) {
    return gf_standNameAtPosition(latitude, longitude);
  };
  user.rememberStand = [](const std::string& stand) { gf_keepUserStand(stand); };
  gf_setUserAircraftServices(std::move(user));

  // What the park-airport choice, loading and leaving ask of the AI engine and the main loop.
  ParkingHooks parking;
  parking.disableControls = [] { gf_disableControls(); };
  parking.enableControls = [] { gf_enableControls(); };
  parking.plannerBusy = [] { return g_parkingBusy.load(); };
  parking.planEmpty = [] { return gf_planEmpty(); };
  parking.calculateStaticParking = [] { gf_calculateStaticParking(); };
  parking.clearParkAirport = [] { gf_clearParkAirport(); };
  parking.leaveEngineParking = [] { gf_leaveEngineParking(); };
  parking.freeReservedStand = [] { gf_freeReservedStand(); };
  parking.averageFitLive = [](bool update) { return gf_averageFitLive(update); };
  parking.averageFitStatic = [](bool update) { return gf_averageFitStatic(update); };
  parking.standNameAtPosition = [](double latitude, double longitude) {
    return gf_standNameAtPosition(latitude, longitude);
  };
  // Asked by the park airport's work: the current run's view of the user aircraft.
  parking.autoRange = [] { gf_autoRange(*gf_currentRunServices()); };
  parking.manualLateralRange = [] { return static_cast<std::int32_t>(g_manualLateralRange.load()); };
  parking.setManualLateralRange = [](std::int32_t nm) { g_manualLateralRange.store(nm); };
  parking.setAutoRangeAt10 = [](bool on) { gf_setAutoRangeAt10(on); };
  gf_setParkingHooks(std::move(parking));

  // The download server's address once more, now that the log is open: the first reading, in
  // main before the log existed, could not log a refused KESTROVE_DOWNLOAD_BASE.
  gf_initDownloadBase();
}

}  // namespace kvt
