#pragma once
// The services of the other subsystems that the start-up, the run step, the main loop and the
// stop call, gathered in one table. The program binds each entry of its table to its subsystem's
// function (gf_bindProgramServices); each run is made with a copy of that table (app/run.h) and
// hands it down to what runs inside it. Tests set entries of the program's table before a start
// to record the order of the calls or to stand in for a service that would reach a download
// server, or hand a table of their own to the step they call.
//
// Thread ownership: the program's table is filled by the entry before the first start message and
// changed only by tests while no start is being handled; the GUI thread copies it as a run begins.
// A run's copy never changes; every thread of the run reads it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/parameter.h"
#include "model/aircraft_ids.h"

namespace kvt {

struct LatLon {
  double latitude = 0;
  double longitude = 0;
};

// What an entry does until it is bound: nothing, and a default-made result.
struct NoServiceResult {
  template <class T>
  operator T() const {
    return T{};
  }
};
struct NoService {
  template <class... A>
  NoServiceResult operator()(A&&...) const {
    return {};
  }
};

struct RunServices {
  // ---- reference data and updates ----
  std::function<void()> checkForNewVersion = NoService{};  // throws user error 99 when one is there
  std::function<bool()> simaddonFolderMissing = NoService{};
  std::function<void()> updateAddonData = NoService{};
  std::function<void()> readDbase = NoService{};
  std::function<void()> readFixes = NoService{};
  std::function<std::string()> findPackagesFolder = NoService{};  // empty when none was found
  std::function<void()> readAirports = NoService{};
  std::function<void()> readAirportNames = NoService{};
  std::function<void()> clearAirportNames = NoService{};
  std::function<std::optional<LatLon>(const std::string&)> findAirport = NoService{};

  // ---- the status window ----
  std::function<void(ParameterControl& edit)> clearEdit = NoService{};
  std::function<void(bool topmost)> setTopmost = NoService{};
  std::function<void(bool up)> setRtLinkUp = NoService{};
  std::function<void(bool up)> setSimLinkUp = NoService{};
  std::function<void()> showRtIndicator = NoService{};   // from now on the RealTraffic box shows its colour
  std::function<void()> messageClockTick = NoService{};  // one running second for the message-line expiry
  std::function<void(const std::string& icao, double lat, double lon)> setDestination = NoService{};
  std::function<void()> resetWindowState = NoService{};  // texts, indicators, counters, handles back to start
  std::function<void()> resetWindowError = NoService{};  // empties the sticky error text
  std::function<void(unsigned message)> postToWindow = NoService{};  // WM_APP+1 or WM_APP+2; false when no window

  // ---- RealTraffic ----
  std::function<void(const std::string& portText)> openServer = NoService{};  // "PORT_NUMBER"
  std::function<void()> waitForRealTraffic = NoService{};
  std::function<void()> wakeServerWaits = NoService{};  // ends the server's waits; the link stays
  std::function<void()> closeServer = NoService{};      // tells a connected client "exit"
  std::function<bool()> rtClientConnected = NoService{};
  std::function<void()> sendUserPosition = NoService{};
  std::function<void()> sendSimTime = NoService{};
  std::function<void()> startQnhReader = NoService{};  // starts the reader as a thread of the run
  std::function<void()> startTrafficReader = NoService{};
  std::function<void()> stopReaders = NoService{};  // requests both readers' stops; they end their receive
  std::function<void(bool)> setTrafficQueueEnabled = NoService{};
  std::function<void(double lat, double lon)> setTrafficUserPosition = NoService{};
  std::function<void()> updateReaderStatus = NoService{};
  std::function<void()> followReaderActivity = NoService{};  // once a second: indicators from the counts
  std::function<bool()> readerShowsNoData = NoService{};     // traffic or QNH indicator in state 2
  std::function<void()> startCollectingCallsigns = NoService{};
  std::function<std::int64_t()> lastTrafficSecond = NoService{};  // whole seconds; 0 until traffic came
  std::function<void()> resetLiveTraffic = NoService{};
  std::function<bool()> readerError = NoService{};      // a UDP reader failed
  std::function<void()> logLinkCounters = NoService{};  // per minute: changed counters, repeated lines

  // ---- the simulator link ----
  std::function<void()> reserveSimQueues = NoService{};
  std::function<void()> makeFlightPlanFolder = NoService{};
  std::function<void()> removeFlightPlanFolder = NoService{};
  std::function<void()> startSimThread = NoService{};  // a thread of the run
  std::function<void()> requestSimThreadStop = NoService{};
  std::function<bool()> flightRunning = NoService{};
  std::function<bool()> newSimDataSet = NoService{};   // read only
  std::function<bool()> takeNewSimData = NoService{};  // compare-exchange 1 -> 0
  // The user aircraft's once-per-second data (request 108) under the SimConnect mutex; a failure
  // is logged and counted as a request error.
  std::function<void()> requestUserSecondData = NoService{};
  std::function<bool()> userPositionKnown = NoService{};
  std::function<void()> requestUserPosition = NoService{};  // refreshes the main loop's user aircraft
  std::function<LatLon()> userPosition = NoService{};       // the main loop's copy
  std::function<double()> userAltitudeFeet = NoService{};
  std::function<bool()> userOnGround = NoService{};
  std::function<void()> requestUserTitleAndModel = NoService{};
  std::function<void()> clearPositionBuffers = NoService{};  // under the SimConnect mutex
  std::function<void(ObjectId objectId)> queueRemove = NoService{};
  std::function<void()> logNoMatchList = NoService{};
  std::function<void()> forgetNoMatchCallsigns = NoService{};
  std::function<void()> resetSimLink = NoService{};  // the link's run state back to its start
};

// The program's table: what the next run is made with.
RunServices& gf_programServices();
// Fills every entry of the program's table with the program's own services (called once by the
// entry before the first start message; tests call it to start from the real services).
void gf_bindProgramServices();
// Installs the livery library's and the airport parking data's functions as the reference data's
// neighbour hooks (part of gf_bindProgramServices; start-up thread, before any other thread runs).
void gf_bindNeighbourHooks();
// Installs the user aircraft's state and the traffic reader as what the park-airport choice and
// loading ask of the links (part of gf_bindProgramServices; start-up thread, before any other thread runs).
void gf_bindParkingLinkHooks();

}  // namespace kvt
