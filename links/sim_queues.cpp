/*
 * Collects what the engine wants done and sends it from the SimConnect thread once per simulator
 * frame. Commands enter the outbox through gf_post and positions through a swap of two buffers;
 * gf_flushSimQueues then sends positions, client events, creations and removals in that order. An
 * accepted creation is kept in g_sentCreations until it is answered or too many frames have
 * passed. g_simQueueMutex guards the outbox and the hand-over, g_simResultMutex the results, and
 * the code here does not hold both at once. Repeated errors raise g_simErrorStop, after which only
 * removals leave.
 */
#include "links/sim_queues.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/ui_seam.h"
#include "links/sim_handle.h"
#include "links/sim_ids.h"
#include "links/sim_link_state.h"

namespace kvt {

std::mutex g_simQueueMutex;
std::mutex g_simResultMutex;
// Buffer 0 belongs to the writer and is used without a lock; buffer 1 holds what was handed over
// and is touched under g_simQueueMutex.
std::array<std::vector<PositionUpdate>, 2> g_positionBuffers;
std::vector<SimCommand> g_simOutbox;
std::vector<SentCreation> g_sentCreations;
// A success does not lower the count, so errors far apart add up until gf_resetSimQueues.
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

// The creation's start in the form the call takes.
ScInitPosition lf_initPosition(const CreatePosition& p) {
  return ScInitPosition{p.latitude, p.longitude, p.altitude, p.pitch, p.bank, p.heading, p.onGround, p.airspeed};
}

// Needs g_simQueueMutex held. gf_post would lock that mutex a second time, which std::mutex does
// not allow.
void lf_pushEvent(ObjectId objectId, SimClientEvent event, std::uint32_t data) {
  g_simOutbox.emplace_back(SendClientEvent{objectId, event, data});
}

// g_simQueueMutex held: one command into the outbox, a light set as its seven events.
void lf_post(const SimCommand& command) {
  if (const auto* lights = std::get_if<SetLights>(&command)) {
    const ObjectId id = lights->object;
    const LightSet& l = lights->lights;
    lf_pushEvent(id, SimClientEvent::NavLightsSet, l.nav);
    lf_pushEvent(id, SimClientEvent::BeaconLightsSet, l.beacon);
    lf_pushEvent(id, SimClientEvent::LandingLightsSet, l.landing);
    lf_pushEvent(id, SimClientEvent::TaxiLightsSet, l.taxi);
    lf_pushEvent(id, SimClientEvent::StrobesSet, l.strobes);
    lf_pushEvent(id, SimClientEvent::LogoLightsSet, l.logo);
    lf_pushEvent(id, SimClientEvent::CabinLightsSet, l.cabin);
    // The light set itself is not stored; the flush knows only the single events.
    return;
  }
  // Kinds not listed are not stored, as the flush has no step for them; SimLink::send calls those
  // directly.
  if (std::holds_alternative<CreateAircraft>(command) || std::holds_alternative<RemoveObject>(command) ||
      std::holds_alternative<SendClientEvent>(command)) {
    g_simOutbox.push_back(command);
  }
}

// g_simQueueMutex held. False when the call failed (already logged and counted).
bool lf_createAi(const AiCreateRequest& request) {
  // A good result means only that the request was taken. The object's id, or a refusal, arrives
  // later as a message.
  ScResult rc = SimConnect_AICreateNonATCAircraft(g_simConnect, request.liveryTitle.c_str(), request.callsign.c_str(),
                                                  lf_initPosition(request.position), gf_idValue(SimRequest::CreateAi));
  if (rc != kScOk) {
    gf_logLine(fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: \"{}\", callsign: {}",
                           gf_idValue(request.hexId), request.liveryTitle, request.callsign));
    gf_simRequestError();
    return false;
  }
  std::uint32_t packetId = 0;
  // Must follow the creation with the mutex still held, or a call from another thread could be the
  // last packet. The id ties a later exception message to this creation.
  if (SimConnect_GetLastSentPacketID(g_simConnect, &packetId) != kScOk) {
    gf_logMarkedLine("GetLastSentPacketID");
    // The creation is still recorded under 0, so that it can time out if no answer comes.
    packetId = 0;
  }
  g_sentCreations.push_back({PacketId{packetId}, request.hexId, request.callsign, g_frameCount});
  return true;
}

// g_simQueueMutex held.
void lf_removeAi(ObjectId objectId) {
  // Keeps the user's own aircraft from being removed. While the user id is still the initial 2,
  // removals of 0, 1 and 2 are refused; 3 goes through.
  if (objectId <= g_userObjectId.load()) {
    gf_logLine(
        fmt::format("{}!Simconnect call to remove AI ac with objectId {}", gf_utcTimeNow(), gf_idValue(objectId)));
    return;
  }
  if (SimConnect_AIRemoveObject(g_simConnect, gf_idValue(objectId), gf_idValue(SimRequest::RemoveAi)) != kScOk) {
    gf_logLine(fmt::format("{}!Simconnect call to remove AI ac from sim failed, id {}?", gf_utcTimeNow(),
                           gf_idValue(objectId)));
    gf_simRequestError();
  }
}

// g_simQueueMutex held: the outbox's client events, in order.
void lf_sendClientEvents() {
  for (const SimCommand& command : g_simOutbox) {
    const auto* e = std::get_if<SendClientEvent>(&command);
    if (e == nullptr) continue;
    const std::uint32_t objectId = gf_idValue(e->object);
    const std::uint32_t release = gf_idValue(SimRequest::ReleaseControl);
    bool flaps = e->event == SimClientEvent::FlapsSet;
    if (flaps) SimConnect_AIReleaseControl(g_simConnect, objectId, release);
    if (SimConnect_TransmitClientEvent(g_simConnect, objectId, gf_idValue(e->event), e->data, kSimGroup, 0) != kScOk) {
      // A failed event is shown but not counted as a request error, and the remaining events still
      // go out.
      gf_showMessage(fmt::format("SimConnect TransmitClientEvent: {} fails", gf_idValue(e->event)), true);
      continue;
    }
    if (flaps) SimConnect_AIReleaseControl(g_simConnect, objectId, release);
  }
}

// g_simQueueMutex held: the outbox's creations, in order, each refused one reported lost.
void lf_sendCreations(std::vector<SimResult>& results) {
  for (const SimCommand& command : g_simOutbox) {
    const auto* c = std::get_if<CreateAircraft>(&command);
    // lf_createAi runs only for creations, thanks to the short circuit, and has already logged and
    // counted a failure.
    if (c != nullptr && !lf_createAi(*c)) results.push_back(CreationLost{c->hexId});
  }
}

// g_simQueueMutex held: the outbox's creations are not made; each is reported lost.
void lf_dropCreations(std::vector<SimResult>& results) {
  for (const SimCommand& command : g_simOutbox) {
    if (const auto* c = std::get_if<CreateAircraft>(&command)) results.push_back(CreationLost{c->hexId});
  }
  // Erasing them keeps a second call in the same flush, when a stop and an error stop coincide,
  // from reporting a creation twice.
  std::erase_if(g_simOutbox, [](const SimCommand& command) { return std::holds_alternative<CreateAircraft>(command); });
}

// SimConnect thread: gives up the sent creations that the simulator never answered.
void lf_expireSentCreations(std::vector<SimResult>& results) {
  for (std::size_t i = 0; i < g_sentCreations.size();) {
    SentCreation& s = g_sentCreations[i];
    // The limit is counted in simulator frames, not time, so it does not run down while no frames
    // arrive.
    if (g_frameCount - s.sentFrame < kSentCreationTimeoutFrames) {
      ++i;
      continue;
    }
    gf_logMarkedLine(fmt::format("creation of {} (hex id {}) was not answered by the simulator, given up", s.callsign,
                                 gf_idValue(s.hexId)));
    results.push_back(CreationLost{s.hexId});
    g_lostCallsigns.push_back(std::move(s.callsign));
    // The last entry fills the gap and i stays, so the moved entry is checked next. With three
    // entries and the first expired, the third moves to index 0 and two remain. The order of the
    // list is not kept.
    s = std::move(g_sentCreations.back());
    g_sentCreations.pop_back();
  }
}

}  // namespace

// Tells whether a creation with this callsign was given up, and uses up one entry in doing so. Two
// given-up creations with the same callsign therefore answer true twice. SimConnect thread only,
// as the list has no lock.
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
  g_simOutbox.reserve(kQueueReserve);
  g_sentCreations.reserve(kQueueReserve);
  g_simErrorStop.store(false);
}

void gf_resetSimQueues() {
  {
    std::lock_guard lock(g_simQueueMutex);
    for (auto& b : g_positionBuffers) b.clear();
    g_simOutbox.clear();
    g_sentCreations.clear();
    g_lostCallsigns.clear();
    g_frameCount = 0;
    g_simRequestErrors.store(0);
    g_simErrorStop.store(false);
  }
  // Taken only after the queue mutex is released, which rules out a deadlock from opposite lock
  // orders.
  std::lock_guard lock(g_simResultMutex);
  g_simResults.clear();
}

void gf_post(const SimCommand& command) {
  std::lock_guard lock(g_simQueueMutex);
  lf_post(command);
}

void gf_queueCreate(const AiCreateRequest& request) { gf_post(request); }

void gf_queueRemove(ObjectId objectId) { gf_post(RemoveObject{objectId}); }

void gf_queueClientEvent(ObjectId objectId, SimClientEvent event, std::uint32_t data) {
  gf_post(SendClientEvent{objectId, event, data});
}

void gf_setLights(ObjectId objectId, const LightSet& lights) { gf_post(SetLights{objectId, lights}); }

// Gives this tick's positions to the next flush. False means they were dropped because the mutex
// was busy at a low frame rate; above the threshold the caller waits for it instead.
bool gf_handOverPositions() {
  std::unique_lock lock(g_simQueueMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    if (g_simFrameRate.load() <= kWaitForHandOverAboveFps) {
      g_positionBuffers[0].clear();
      return false;
    }
    lock.lock();
  }
  // Positions of an earlier tick that were never flushed come back in the swap and are cleared
  // below. With 5 old blocks in buffer 1 and 7 new in buffer 0, the 7 remain to be sent and the 5
  // are dropped. Both vectors keep their memory.
  std::swap(g_positionBuffers[0], g_positionBuffers[1]);
  lock.unlock();
  g_positionBuffers[0].clear();
  return true;
}

// The release is called at once while the three freezes wait for the next flush, so the simulator
// gives up control before they arrive. Without a connection nothing is called or queued.
void gf_releaseAndFreeze(ObjectId objectId) {
  std::lock_guard lock(g_simQueueMutex);
  if (g_simConnect == nullptr) return;
  SimConnect_AIReleaseControl(g_simConnect, gf_idValue(objectId), gf_idValue(SimRequest::ReleaseControl));
  lf_pushEvent(objectId, SimClientEvent::FreezeLatitudeLongitudeSet, 1);
  lf_pushEvent(objectId, SimClientEvent::FreezeAltitudeSet, 1);
  lf_pushEvent(objectId, SimClientEvent::FreezeAttitudeSet, 1);
}

void gf_flushSimQueues() {
  // Counted before the early returns, so creations age even in frames where nothing can be sent.
  ++g_frameCount;
  // Gathered locally and queued at the end, so that the result mutex is not taken inside the queue
  // mutex.
  std::vector<SimResult> results;
  {
    std::unique_lock lock(g_simQueueMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;  // busy: everything waits for the next frame
    // Outbox and positions stay as they are until there is a connection.
    if (g_simConnect == nullptr) return;
    // A stop takes every aircraft out: creations not yet made are not made any more.
    if (g_stopping.load()) lf_dropCreations(results);
    if (g_simErrorStop.load()) {
      // Nothing more goes out but the removals: they are what leaves the simulator clean.
      g_positionBuffers[1].clear();
      lf_dropCreations(results);
    } else {
      const ObjectId userId = g_userObjectId.load();
      for (PositionUpdate& p : g_positionBuffers[1]) {
        // Leaves out the user's aircraft and the ids below it, which this program must not move.
        if (p.objectId <= userId) continue;
        SimConnect_SetDataOnSimObject(g_simConnect, gf_idValue(SimDefinition::Position), gf_idValue(p.objectId), 0, 0,
                                      sizeof(PositionBlock), &p.block);
      }
      g_positionBuffers[1].clear();
      lf_sendClientEvents();
      lf_sendCreations(results);
    }
    // Outside the branch above, so removals go out after an error stop as well.
    for (const SimCommand& command : g_simOutbox) {
      if (const auto* r = std::get_if<RemoveObject>(&command)) lf_removeAi(r->object);
    }
    // Drops the whole outbox, including events held back by an error stop and commands whose call
    // failed; none is tried again from here.
    g_simOutbox.clear();
  }
  lf_expireSentCreations(results);
  for (const SimResult& r : results) gf_queueSimResult(r);
}

// Callers may hold g_simQueueMutex, as lf_createAi does, so this must not lock it.
int gf_simRequestError() {
  // fetch_add returns the old value: on the third error it gives 2, count becomes 3 and the stop
  // begins. Later errors pass the test too and ask for the stop again.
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
  // Emptied before the swap, so the shared queue receives an empty vector that keeps its memory,
  // and a caller passing the same vector each time avoids new allocations.
  into.clear();
  std::lock_guard lock(g_simResultMutex);
  into.swap(g_simResults);
}

// Reads a plain counter without a lock, so it is for the SimConnect thread only.
std::uint64_t gf_simFrameCount() { return g_frameCount; }

}  // namespace kvt
