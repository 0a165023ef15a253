// The simulator's results applied on the main-loop thread, and the settling of created objects:
// a new object turns into an ordinary aircraft 200 ticks after the simulator confirmed it.
#include <fmt/format.h>

#include <filesystem>
#include <type_traits>

#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/sim_flight_plans.h"
#include "links/sim_link.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

namespace {

// Plausible static centre-of-gravity heights, feet.
constexpr double kMinStaticCgFt = 1.0;
constexpr double kMaxStaticCgFt = 35.0;
// Static pitch outside (-1 deg, 2.5 deg] is replaced by 0.7 deg.
constexpr double kMinStaticPitch = -0.017453292519943295;
constexpr double kMaxStaticPitch = 0.04363323129985824;
constexpr double kDefaultStaticPitch = 0.012217304763960306;
// Settling ticks at which the lights are toggled.
constexpr std::int32_t kFirstToggle = 50;
constexpr std::int32_t kSecondToggle = 100;
// Above this altitude a created aircraft shows no landing and logo lights.
constexpr double kLowLightsBelowFt = 10000.0;
// From this height above ground a created aircraft shows its cabin lights.
constexpr double kCabinLightsFromFt = 2000.0;
// A live aircraft set up this long (ticks) after the report following its position was due starts
// at its newest due report: its legs could only catch up faster than the flight flew.
constexpr std::int32_t kLateStartTicks = 500;
// Object ids up to this are never AI objects.
constexpr ObjectId kLowestAiObjectId{2};

std::vector<SimResult> g_results;  // main-loop thread: the results of one call

void lf_allLightsToggle(ObjectId objectId) { gf_simLink().send(ToggleAllLights{objectId}); }

// False: the flight took off or landed while its creation was answered; its object goes again.
bool lf_setupCreatedLive(LiveAircraft& live) {
  live.objectState = AiObjectState::InSimulator;
  if (!live.startAtNewestDueReport(kLateStartTicks)) return false;
  const bool rotorcraft = live.category == kCategoryRotorcraft;
  const PositionReport* front = live.reports.empty() ? nullptr : &live.reports.front();
  if (front != nullptr && front->airborne) {
    live.sendEvent(SimClientEvent::EngineAutoStart, 0);
    if (!rotorcraft) live.sendEvent(SimClientEvent::SpoilersSet, kSpoilersIn);
    const std::uint32_t low = live.position.altitude <= kLowLightsBelowFt ? 1 : 0;
    live.setLights(LightSet{1, 1, low, 0, 1, low, live.heightAboveGround >= kCabinLightsFromFt ? 1u : 0u});
    return true;
  }
  if (!rotorcraft) live.sendEvent(SimClientEvent::SpoilersSet, kSpoilersIn);
  const bool parked = live.liveState == LiveState::Parked;
  std::uint32_t nav = 1;
  std::uint32_t beacon = 1;
  if (parked) {
    live.sendEvent(SimClientEvent::EngineAutoShutdown, 0);
    nav = g_navLightsWhileParked.value() ? 1 : 0;
    beacon = 0;
  } else {
    live.sendEvent(SimClientEvent::EngineAutoStart, 0);
  }
  live.setLights(LightSet{nav, beacon, 0, live.liveState == LiveState::Taxi ? 1u : 0u, 0, 1, 1});
  live.setThrottle(rotorcraft ? 4 : 0);
  live.setFlaps(live.liveState == LiveState::Taxi ? 1 : 0);
  return true;
}

// The simulator created the object of a live aircraft. False: it is not to settle.
bool lf_liveAdded(LiveAircraft& live, const LiveCreated& r) {
  const ObjectId objectId = r.object;
  if (objectId <= kLowestAiObjectId) {
    // No object the engine can move: the flight is given up rather than left without one.
    gf_logMarkedLine(fmt::format("{} objectId in liveAIAdded {}", live.identity.callsign, gf_idValue(objectId)));
    live.erase = true;
    return false;
  }
  live.objectId = objectId;
  gf_liveListChanged();
  live.heightAboveGround = r.heightAboveGround;
  if (live.objectState == AiObjectState::RemovalRequested || live.removeWhenCreated) {
    live.objectState = AiObjectState::RemovalRequested;
    removeQueue.push_back(live.objectId);
    return false;
  }
  if (!live.reports.empty() && !live.reports.front().airborne) {
    live.onGround = true;
    live.setGear(1);
    live.altitudeStep = 0;
    if (live.liveState == LiveState::Parked) {
      live.parkedSince = g_nowSlot.load();
      if (g_logKey.value() && !live.recreated)
        gf_logLine(
            fmt::format("{:8}: {:8} parks {}", gf_standNameOf(live), live.identity.callsign, gf_trafficClockHms()));
    }
    live.recreated = false;
    live.takeOff.takeOffTicks = 1;
  }
  live.setFlightPlan();
  gf_requestStaticCg(live.objectId);
  return true;
}

void lf_objectRemoved(const ObjectRemoved& r) {
  const ObjectId objectId = r.object;
  if (LiveAircraft* live = gf_findLiveByObjectId(objectId)) {
    if (live->objectState == AiObjectState::RemovedForRecreation) {
      live->objectState = AiObjectState::NotCreated;
      live->recreated = true;
      live->throttleIndex = kThrottleNone;
      live->flapsIndex = kFlapsStart;
      live->objectId = kNoObject;
      gf_liveListChanged();
      return;
    }
    if (live->flightPlanSet) {
      const std::filesystem::path plan = g_flightPlanFolder / gf_planFileName(objectId);
      if (std::filesystem::exists(plan)) std::filesystem::remove(plan);
    }
    gf_eraseLive(*live);
    return;
  }
  for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
    if (staticAircraft[i].objectId == objectId) {
      gf_eraseStaticAt(i);
      return;
    }
  }
}

void lf_inRange(const OtherInRange& r) {
  LiveAircraft* live = gf_findLiveByObjectId(r.object);
  if (live == nullptr) return;
  if (r.onGround && !live->onGround && live->takeOff.takeOffTicks <= 1) live->landed();
  live->heightAboveGround = r.heightAboveGround;
  if (live->onGround || live->takeOff.takeOffTicks >= 2)
    live->position.altitude = live->staticCgHeight + r.groundAltitude;
}

void lf_staticCg(const StaticAttitude& r) {
  LiveAircraft* live = gf_findLiveByObjectId(r.object);
  if (live == nullptr) return;
  if (r.cgToGround >= kMinStaticCgFt && r.cgToGround <= kMaxStaticCgFt) live->staticCgHeight = r.cgToGround;
  else gf_logMarkedLine(fmt::format("{}: static CG {:.1F}ft wrong?", live->identity.logLine(), r.cgToGround));
  live->staticPitch = (r.pitch <= kMinStaticPitch || r.pitch > kMaxStaticPitch) ? kDefaultStaticPitch : r.pitch;
}

// The simulator refused the livery: the record goes first, then the title is recorded (which may
// end the run with error 81).
void lf_creationFailed(const CreationFailed& r) {
  const HexId hexId = r.hex;
  AiAircraft refused;
  bool found = false;
  if (!gf_isStaticHexId(hexId)) {
    if (LiveAircraft* live = gf_findLiveByHexId(hexId)) {
      refused.identity = live->identity;
      refused.liveryTitle = live->liveryTitle;
      g_liveryByHexId.erase(live->hexId);
      gf_eraseLive(*live);
      found = true;
    }
  } else {
    for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
      if (staticAircraft[i].hexId != hexId) continue;
      refused.identity = staticAircraft[i].identity;
      refused.liveryTitle = staticAircraft[i].liveryTitle;
      gf_eraseStaticAt(i);
      found = true;
      break;
    }
  }
  if (found) refused.liveryNotCreated();
}

void lf_liveCreated(const LiveCreated& r) {
  const ObjectId objectId = r.object;
  const HexId hexId = r.hex;
  LiveAircraft* live = gf_findLiveByHexId(hexId);
  if (live == nullptr) {
    // Nobody wants this object any more: it leaves the simulator again.
    if (objectId > kLowestAiObjectId) removeQueue.push_back(objectId);
    return;
  }
  if (lf_liveAdded(*live, r)) settlingObjects.push_back({objectId, hexId, 0, true});
}

// Never made: the flight is forgotten and may start again from its next report.
void lf_creationLost(const CreationLost& r) {
  if (LiveAircraft* live = gf_findLiveByHexId(r.hex)) {
    if (live->objectState == AiObjectState::CreationQueued) gf_eraseLive(*live);
  }
}

void lf_applySimResult(const SimResult& result) {
  std::visit(
      [](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, LiveCreated>) lf_liveCreated(r);
        else if constexpr (std::is_same_v<R, StaticCreated>) settlingObjects.push_back({r.object, r.hex, 0, false});
        else if constexpr (std::is_same_v<R, ObjectRemoved>) lf_objectRemoved(r);
        else if constexpr (std::is_same_v<R, OtherInRange>) lf_inRange(r);
        else if constexpr (std::is_same_v<R, StaticAttitude>) lf_staticCg(r);
        else if constexpr (std::is_same_v<R, CreationLost>) lf_creationLost(r);
        else if constexpr (std::is_same_v<R, CreationFailed>) lf_creationFailed(r);
        else static_assert(!sizeof(R), "every result has its handling");
      },
      result);
}

// One settling entry for one tick; true when it finished.
bool lf_settle(SettlingEntry& e) {
  if (e.counter < kSettleTicks) {
    ++e.counter;
    if (e.live && (e.counter == kFirstToggle || e.counter == kSecondToggle)) lf_allLightsToggle(e.objectId);
    return false;
  }
  if (e.live) {
    LiveAircraft* live = gf_findLiveByHexId(e.hexId);
    // The record must still be the one the object was made for.
    if (live != nullptr && live->objectId == e.objectId && live->objectState == AiObjectState::CreationQueued) {
      if (!lf_setupCreatedLive(*live) || live->removeWhenCreated) gf_removeAiAircraft(*live);
    }
  } else if (AiAircraft* parked = gf_findStaticByHexId(e.hexId)) {
    if (parked->objectState == AiObjectState::CreationQueued) {
      parked->objectState = AiObjectState::InSimulator;
      parked->objectId = e.objectId;
      parked->engineShutdown();
      if (g_logKey.value())
        gf_logLine(fmt::format("{:8}: {:8} parked {}", gf_standNameOf(*parked), parked->identity.callsign,
                               gf_trafficClockHms()));
      if (parked->removeWhenCreated) gf_removeAiAircraft(*parked);
    }
  }
  e.counter = -1;
  return true;
}

}  // namespace

void gf_requestStaticCg(ObjectId objectId) { gf_simLink().send(RequestStaticAttitude{objectId}); }

void gf_processSimResults() {
  SimLink& link = gf_simLink();
  link.takeResults(g_results);
  for (std::size_t i = 0; i < g_results.size(); ++i) {
    try {
      lf_applySimResult(g_results[i]);
    } catch (const UserErrorException& e) {
      // Too many refused liveries: the results not yet applied go back, and the run ends in order.
      for (std::size_t j = i + 1; j < g_results.size(); ++j) link.putBack(g_results[j]);
      g_results.clear();
      gf_showError(e.what());
      gf_stop(ExitReason::SystemError, 0);
      return;
    }
  }
  g_results.clear();
  bool finished = false;
  for (SettlingEntry& e : settlingObjects) finished = lf_settle(e) || finished;
  if (finished) std::erase_if(settlingObjects, [](const SettlingEntry& e) { return e.counter < 0; });
}

}  // namespace kvt
