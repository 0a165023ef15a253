#include "traffic/ai_engine.h"

#include <filesystem>
#include <limits>
#include <mutex>

#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "core/status_snapshot.h"
#include "core/ui_seam.h"
#include "links/rt_readers.h"
#include "links/rt_server.h"
#include "links/rt_state.h"
#include "links/sim_link.h"
#include "links/sim_user_aircraft.h"
#include "links/traffic_queue.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace fs = std::filesystem;

namespace kvt {

std::deque<ObjectId> removeQueue;
std::deque<HexId> g_staticCheckQueue;
std::unordered_map<HexId, std::string> g_liveryByHexId;
std::vector<std::string> g_ghostCallsigns;
std::set<std::string> g_noMatchCallsigns;
std::atomic<bool> g_parkingBusy{false};
std::atomic<std::int32_t> g_userMaxLive{-1};
std::atomic<int> g_liveShown{0};
std::atomic<int> g_renewalMinutes{0};
std::atomic<ObjectId> g_lookupObjectId{kNoObject};
GuardedText g_lookupText;

namespace {

// Room reserved at the start of a run (not limits).
constexpr std::size_t kLiveRoom = 512;
constexpr std::size_t kStaticRoom = 256;
constexpr std::size_t kSettlingRoom = 128;
constexpr std::size_t kPendingRoom = 64;
constexpr std::size_t kGhostRoom = 64;
// A finished plan starts the 20-minute renewal cycle: the window counts down from 19 minutes.
constexpr int kMinutesToRenewalAfterPlan = 19;

fs::path lf_callsignFile() { return gf_programPath(kCallsign2ObjectIdFile); }

void lf_removeCallsignFile() {
  const fs::path p = lf_callsignFile();
  if (fs::exists(p)) fs::remove(p);
}

// The controls the static-parking planner switches off while it works.
void lf_enablePlannerControls(bool enabled) {
  for (ParameterControl* c :
       {static_cast<ParameterControl*>(&g_parkingPercentage), static_cast<ParameterControl*>(&g_initialLoadOnly),
        static_cast<ParameterControl*>(&g_parkFake), static_cast<ParameterControl*>(&g_parkSoft),
        static_cast<ParameterControl*>(&g_customMaxPark), static_cast<ParameterControl*>(&g_maxFitFl),
        static_cast<ParameterControl*>(&g_week), static_cast<ParameterControl*>(&g_flushStaticButton),
        static_cast<ParameterControl*>(&g_reReadButton)})
    gf_enableControl(*c, enabled);
}

}  // namespace

void gf_sendUserPositionToRealTraffic() {
  const UserAircraftState& u = g_userAircraft;
  RtUserPosition p;
  p.pitch = u.pitch;
  p.bank = u.bank;
  p.heading = u.heading;
  p.altitudeFt = u.altitude;
  p.groundSpeedKt = u.groundVelocity;
  p.latitudeDeg = u.latitude;
  p.longitudeDeg = u.longitude;
  gf_sendUserPosition(p);
}

void gf_initAiContainers() {
  liveAircraft.reserve(kLiveRoom);
  staticAircraft.reserve(kStaticRoom);
  settlingObjects.reserve(kSettlingRoom);
  pendingCreations.reserve(kPendingRoom);
  g_ghostCallsigns.reserve(kGhostRoom);
  gf_liveListChanged();
  lf_removeCallsignFile();
  // The position step notices a lost client on this (the main-loop) thread.
  gf_setLostLinkHandler(&gf_takeOutLiveAircraft);
}

void gf_takeOutLiveAircraft() {
  // The removal marks records instead of erasing them (a dropped creation's record leaves the list
  // at the end of the next tick), so the walk sees every record exactly once. One whose creation
  // is already with the simulator link is removed as soon as it is created; records in any other
  // state stay.
  for (LiveAircraft& live : liveAircraft) {
    if (live.objectState == AiObjectState::InSimulator || live.objectState == AiObjectState::CreationQueued)
      gf_removeAiAircraft(live);
  }
}

void gf_clearParkAirport() {
  gf_removeAllStatics();
  // Aircraft on the ground go with the airport; those in the air, and those still moving onto a
  // stand, stay (leaving clears every stand id that remains).
  for (LiveAircraft& live : liveAircraft) {
    const LiveState st = live.liveState;
    const bool onGround = st == LiveState::PushBack || st == LiveState::EnginesStarting || st == LiveState::Taxi ||
                          st == LiveState::TakeOff || st == LiveState::Parked;
    if (!onGround) continue;
    gf_freeStand(live);
    live.standId = 0;
    live.standLatitude = live.standLongitude = 0;
    live.cargoStand = false;
    if (live.objectState == AiObjectState::InSimulator || live.objectState == AiObjectState::CreationQueued)
      gf_removeAiAircraft(live);
  }
  gf_leaveParkAirport();
  if (g_maxLive.value() != g_userMaxLive.load()) {
    g_maxLive.assign(g_userMaxLive.load());
    gf_applyMaxLive();
  }
}

void gf_clearAi() {
  // The park airport goes with the run: the next run chooses it again from the user's position. A
  // search or load still under way is dropped, so that nothing of it reaches the next run.
  gf_dropParkAirportWork();
  g_parkAirport.assign("");
  g_parkAirportIata.assign("");
  g_parkAirportPosition = GeoPoint{};
  g_parkAirportAltitude = 0;
  g_loadParkAirportRequest = false;
  g_parkingActive.store(false);
  gf_publishParkAirportToReader();
  g_ghostCallsigns.clear();
  g_liveryByHexId.clear();
  {
    std::lock_guard lock(g_parkAirportsMutex);
    g_parkAirports.clear();
  }
  pendingCreations.clear();
  removeQueue.clear();
  liveCreateQueue.clear();
  staticCreateQueue.clear();
  staticAircraft.clear();
  plannedStatics.clear();
  g_staticStayers.clear();
  g_staticRemovals.clear();
  g_liveCallsigns.clear();
  settlingObjects.clear();
  {
    std::vector<SimResult> dropped;
    gf_simLink().takeResults(dropped);
  }
  {
    std::lock_guard lock(g_trafficQueueMutex);
    g_trafficQueue.clear();
  }
  lf_removeCallsignFile();
  g_parkingBusy.store(false);
  gf_repaintControls();
  liveAircraft.clear();
  gf_liveListChanged();
  {
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions.clear();
    ++g_parkPositionsGeneration;
  }
  g_staticCheckQueue.clear();
  g_qnh.store(kStandardQnh);
  g_parkAirportInfo = ParkAirportInfo{};
  g_parkAirportInfo.altitude = -1;
  gf_publishAirportPanel(
      [](AirportPanel& panel) {
        panel.airportName.clear();
        panel.publisher.clear();
      },
      PanelRepaint::Later);
  g_learnedUpdates.store(0);
  g_noMatchCallsigns.clear();
}

void gf_disableControls() {
  g_parkingBusy.store(true);
  lf_enablePlannerControls(false);
  gf_clearMessage();
  gf_repaintControls();
}

void gf_enableControls() {
  g_parkingBusy.store(false);
  g_renewalMinutes.store(kMinutesToRenewalAfterPlan);
  gf_repaintControls();
  lf_enablePlannerControls(true);
  gf_clearMessage();
  gf_repaintControls();
}

void gf_setParkedNavLights(bool on) {
  const std::uint32_t value = on ? 1 : 0;
  for (const AiAircraft& parked : staticAircraft)
    if (parked.objectState == AiObjectState::InSimulator) parked.sendEvent(SimClientEvent::NavLightsSet, value);
  for (const LiveAircraft& live : liveAircraft)
    if (live.objectState == AiObjectState::InSimulator && live.liveState == LiveState::Parked)
      live.sendEvent(SimClientEvent::NavLightsSet, value);
}

}  // namespace kvt
