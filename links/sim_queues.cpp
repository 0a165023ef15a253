#include "links/sim_queues.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/ui_seam.h"
#include "links/sim_ids.h"
#include "links/sim_link_state.h"

namespace kvt {

std::mutex g_simQueueMutex;
std::mutex g_simResultMutex;
std::array<std::vector<PositionUpdate>, 2> g_positionBuffers;
std::vector<ClientEventRequest> g_simEventQueue;
std::vector<AiCreateRequest> g_simCreateQueue;
std::vector<std::uint32_t> g_simRemoveQueue;
std::vector<SentCreation> g_sentCreations;
std::atomic<int> g_simRequestErrors{0};
std::atomic<bool> g_simErrorStop{false};

namespace {

constexpr std::size_t kQueueReserve = 256;  // the usual number of aircraft, so hot paths do not grow
// This many simulator request errors restart the run after that many seconds.
constexpr int kErrorsBeforeStop = 3;
constexpr int kErrorStopRestartDelaySeconds = 10;

std::vector<SimResult> g_simResults;       // under g_simResultMutex
std::uint64_t g_frameCount = 0;            // SimConnect thread only
std::vector<std::string> g_lostCallsigns;  // SimConnect thread only: given-up creations

SimResult lf_lostCreation(std::uint32_t hexId) {
  SimResult r;
  r.hexIdOrOnGround = hexId;
  r.kind = SimResultKind::CreationLost;
  return r;
}

// g_simQueueMutex held. False when the call failed (already logged and counted).
bool lf_createAi(const AiCreateRequest& request) {
  ScResult rc = SimConnect_AICreateNonATCAircraft(g_simConnect, request.liveryTitle.c_str(), request.callsign.c_str(),
                                                  request.position, SimRequest::CreateAi);
  if (rc != kScOk) {
    gf_logLine(fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: \"{}\", callsign: {}",
                           request.hexId, request.liveryTitle, request.callsign));
    gf_simRequestError();
    return false;
  }
  std::uint32_t packetId = 0;
  if (SimConnect_GetLastSentPacketID(g_simConnect, &packetId) != kScOk) {
    gf_logMarkedLine("GetLastSentPacketID");
    packetId = 0;
  }
  g_sentCreations.push_back({packetId, request.hexId, request.callsign, g_frameCount});
  return true;
}

// g_simQueueMutex held.
void lf_removeAi(std::uint32_t objectId) {
  if (objectId <= g_userObjectId.load()) {
    gf_logLine(fmt::format("{}!Simconnect call to remove AI ac with objectId {}", gf_utcTimeNow(), objectId));
    return;
  }
  if (SimConnect_AIRemoveObject(g_simConnect, objectId, SimRequest::RemoveAi) != kScOk) {
    gf_logLine(fmt::format("{}!Simconnect call to remove AI ac from sim failed, id {}?", gf_utcTimeNow(), objectId));
    gf_simRequestError();
  }
}

// g_simQueueMutex held.
void lf_sendClientEvents() {
  for (const ClientEventRequest& e : g_simEventQueue) {
    bool flaps = e.event == SimClientEvent::FlapsSet;
    if (flaps) SimConnect_AIReleaseControl(g_simConnect, e.objectId, SimRequest::ReleaseControl);
    if (SimConnect_TransmitClientEvent(g_simConnect, e.objectId, e.event, e.data, kSimGroup, 0) != kScOk) {
      gf_showMessage(fmt::format("SimConnect TransmitClientEvent: {} fails", e.event), true);
      continue;
    }
    if (flaps) SimConnect_AIReleaseControl(g_simConnect, e.objectId, SimRequest::ReleaseControl);
  }
  g_simEventQueue.clear();
}

// SimConnect thread: gives up the sent creations that the simulator never answered.
void lf_expireSentCreations(std::vector<SimResult>& results) {
  for (std::size_t i = 0; i < g_sentCreations.size();) {
    SentCreation& s = g_sentCreations[i];
    if (g_frameCount - s.sentFrame < kSentCreationTimeoutFrames) {
      ++i;
      continue;
    }
    gf_logMarkedLine(
        fmt::format("creation of {} (hex id {}) was not answered by the simulator, given up", s.callsign, s.hexId));
    results.push_back(lf_lostCreation(s.hexId));
    g_lostCallsigns.push_back(std::move(s.callsign));
    s = std::move(g_sentCreations.back());
    g_sentCreations.pop_back();
  }
}

}  // namespace

bool gf_takeLostCreation(const std::string& callsign) {
  auto it = std::find(g_lostCallsigns.begin(), g_lostCallsigns.end(), callsign);
  if (it == g_lostCallsigns.end()) return false;
  *it = std::move(g_lostCallsigns.back());
  g_lostCallsigns.pop_back();
  return true;
}

void gf_reserveSimQueues() {
  std::lock_guard lock(g_simQueueMutex);
  for (auto& b : g_positionBuffers) b.reserve(kQueueReserve);
  g_simCreateQueue.reserve(kQueueReserve);
  g_simRemoveQueue.reserve(kQueueReserve);
  g_sentCreations.reserve(kQueueReserve);
  g_simErrorStop.store(false);
}

void gf_resetSimQueues() {
  {
    std::lock_guard lock(g_simQueueMutex);
    for (auto& b : g_positionBuffers) b.clear();
    g_simEventQueue.clear();
    g_simCreateQueue.clear();
    g_simRemoveQueue.clear();
    g_sentCreations.clear();
    g_lostCallsigns.clear();
    g_frameCount = 0;
    g_simRequestErrors.store(0);
    g_simErrorStop.store(false);
  }
  std::lock_guard lock(g_simResultMutex);
  g_simResults.clear();
}

void gf_queueCreate(const AiCreateRequest& request) {
  std::lock_guard lock(g_simQueueMutex);
  g_simCreateQueue.push_back(request);
}

void gf_queueRemove(std::uint32_t objectId) {
  std::lock_guard lock(g_simQueueMutex);
  g_simRemoveQueue.push_back(objectId);
}

void gf_queueClientEvent(std::uint32_t objectId, std::uint32_t event, std::uint32_t data) {
  std::lock_guard lock(g_simQueueMutex);
  g_simEventQueue.push_back({objectId, event, data});
}

void gf_setLights(std::uint32_t objectId, const LightSet& lights) {
  std::lock_guard lock(g_simQueueMutex);
  g_simEventQueue.push_back({objectId, SimClientEvent::NavLightsSet, lights.nav});
  g_simEventQueue.push_back({objectId, SimClientEvent::BeaconLightsSet, lights.beacon});
  g_simEventQueue.push_back({objectId, SimClientEvent::LandingLightsSet, lights.landing});
  g_simEventQueue.push_back({objectId, SimClientEvent::TaxiLightsSet, lights.taxi});
  g_simEventQueue.push_back({objectId, SimClientEvent::StrobesSet, lights.strobes});
  g_simEventQueue.push_back({objectId, SimClientEvent::LogoLightsSet, lights.logo});
  g_simEventQueue.push_back({objectId, SimClientEvent::CabinLightsSet, lights.cabin});
}

void gf_setNavLights(std::uint32_t objectId, std::uint32_t value) {
  gf_queueClientEvent(objectId, SimClientEvent::NavLightsSet, value);
}

void gf_setCabinLights(std::uint32_t objectId, std::uint32_t value) {
  gf_queueClientEvent(objectId, SimClientEvent::CabinLightsSet, value);
}

bool gf_handOverPositions() {
  std::unique_lock lock(g_simQueueMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    if (g_simFrameRate.load() <= kWaitForHandOverAboveFps) {
      g_positionBuffers[0].clear();
      return false;
    }
    lock.lock();
  }
  std::swap(g_positionBuffers[0], g_positionBuffers[1]);
  lock.unlock();
  g_positionBuffers[0].clear();
  return true;
}

void gf_releaseAndFreeze(std::uint32_t objectId) {
  std::lock_guard lock(g_simQueueMutex);
  if (g_simConnect == nullptr) return;
  SimConnect_AIReleaseControl(g_simConnect, objectId, SimRequest::ReleaseControl);
  g_simEventQueue.push_back({objectId, SimClientEvent::FreezeLatitudeLongitudeSet, 1});
  g_simEventQueue.push_back({objectId, SimClientEvent::FreezeAltitudeSet, 1});
  g_simEventQueue.push_back({objectId, SimClientEvent::FreezeAttitudeSet, 1});
}

void gf_flushSimQueues() {
  ++g_frameCount;
  std::vector<SimResult> results;
  {
    std::unique_lock lock(g_simQueueMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;  // busy: everything waits for the next frame
    if (g_simConnect == nullptr) return;
    if (g_stopping.load()) {
      // A stop takes every aircraft out: creations not yet made are not made any more.
      for (const AiCreateRequest& c : g_simCreateQueue) results.push_back(lf_lostCreation(c.hexId));
      g_simCreateQueue.clear();
    }
    if (g_simErrorStop.load()) {
      // Nothing more goes out but the removals: they are what leaves the simulator clean.
      g_positionBuffers[1].clear();
      g_simEventQueue.clear();
      for (const AiCreateRequest& c : g_simCreateQueue) results.push_back(lf_lostCreation(c.hexId));
      g_simCreateQueue.clear();
    } else {
      std::uint32_t userId = g_userObjectId.load();
      for (PositionUpdate& p : g_positionBuffers[1]) {
        if (p.objectId <= userId) continue;
        SimConnect_SetDataOnSimObject(g_simConnect, SimDefinition::Position, p.objectId, 0, 0, sizeof(PositionBlock),
                                      &p.block);
      }
      g_positionBuffers[1].clear();
      lf_sendClientEvents();
      for (const AiCreateRequest& c : g_simCreateQueue) {
        if (!lf_createAi(c)) results.push_back(lf_lostCreation(c.hexId));
      }
      g_simCreateQueue.clear();
    }
    for (std::uint32_t id : g_simRemoveQueue) lf_removeAi(id);
    g_simRemoveQueue.clear();
  }
  lf_expireSentCreations(results);
  for (const SimResult& r : results) gf_queueSimResult(r);
}

int gf_simRequestError() {
  int count = g_simRequestErrors.fetch_add(1) + 1;
  if (count >= kErrorsBeforeStop) {
    gf_showMessage(fmt::format("SimConnect request error {}, see Log.txt", count), true);
    g_simErrorStop.store(true);
    gf_stop(ExitReason::Restart, kErrorStopRestartDelaySeconds);
  }
  return count;
}

void gf_queueSimResult(const SimResult& result) {
  std::lock_guard lock(g_simResultMutex);
  g_simResults.push_back(result);
}

std::vector<SimResult> gf_takeSimResults() {
  std::vector<SimResult> out;
  std::lock_guard lock(g_simResultMutex);
  out.swap(g_simResults);
  return out;
}

void gf_takeSimResults(std::vector<SimResult>& into) {
  into.clear();
  std::lock_guard lock(g_simResultMutex);
  into.swap(g_simResults);
}

std::uint64_t gf_simFrameCount() { return g_frameCount; }

}  // namespace kvt
