// The AI engine's 10-ms tick: results and settling, the motion of every live aircraft and the
// hand-over of its positions, the pacing of removals and creations, the intake of traffic, the
// creation requests, the in-range request and the user aircraft's refresh. Also the one removal
// operation every rule uses and the drops of queued creations.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/log.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/sim_link.h"
#include "links/sim_user_aircraft.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace kvt {

namespace {

// The motion step of every aircraft reads some cache lines of its record and its front report,
// which the 10 ms between ticks leave out of the caches: they are asked for this many records
// ahead, and the report and the record's other lines a little later, once the lines that tell
// where they are have come in, so that the fetches overlap.
constexpr std::size_t kPrefetchRecordsAhead = 8;
constexpr std::size_t kPrefetchReportAhead = 4;

// Main-loop thread: a removal flagged a record to be erased at the end of the tick's motion. The
// motion loop sees the flags of the records it steps; this one tells it of a record a later step
// flagged after its own step.
bool g_eraseFlagged = false;

// The lines of a record the motion step reads: its object state and the block of motion fields
// after it.
void lf_prefetchRecord(const LiveAircraft& live) {
  constexpr std::size_t kLine = 64;
  const auto* first = reinterpret_cast<const char*>(&live.objectState);
  const auto* last = reinterpret_cast<const char*>(&live.heightAboveGround);
  for (const char* p = first; p <= last; p += kLine) __builtin_prefetch(p);
  __builtin_prefetch(last);
}

// What the motion step reads beyond them: the front report when its kept keys are to be read
// again or it falls due, and on the ground the static pitch and the turn rates.
void lf_prefetchReport(const LiveAircraft& live, std::int32_t now) {
  if (const PositionReport* r = live.reports.frontAddress()) {
    if (!live.reports.frontKeysKnown() || gf_reached(now, live.reports.frontKeys().dueTick)) {
      // A report of the ring may lie across two lines.
      __builtin_prefetch(r);
      __builtin_prefetch(reinterpret_cast<const char*>(r + 1) - 1);
    }
  }
  if (live.onGround) {
    __builtin_prefetch(&live.staticPitch);
    __builtin_prefetch(&live.motionValues[kWorkingTurnRate]);
  }
}

void lf_motionStep(LiveAircraft& live, std::vector<PositionUpdate>& out) {
  const std::int32_t now = gf_now();
  if (live.objectState == AiObjectState::InSimulator) {
    if (!live.reports.empty() && gf_reached(now, live.reports.frontKeys().dueTick)) {
      live.sampleReached();
      live.position.verticalSpeed = live.legVerticalSpeed / 60.0;
      const bool hold = live.reports.empty() || live.reports.frontKeys().hold;
      live.position.trueAirspeed = hold ? 0.0 : live.legSpeed;
    }
    if (live.objectState == AiObjectState::InSimulator) {
      if (!live.reports.empty() && !live.reports.frontKeys().hold) live.move();
      out.push_back(PositionUpdate{live.position, live.objectId});
    }
  } else if (live.objectState == AiObjectState::NotCreated && !live.erase) {
    live.waitForPlacement();
  }
}

// Another record with the same callsign whose creation is with the simulator link: the
// simulator tells the two objects apart only by their callsign, so this one waits.
bool lf_sameCallsignInCreation(const LiveAircraft& live) {
  for (const LiveAircraft& other : liveAircraft) {
    if (&other == &live || other.objectState != AiObjectState::CreationQueued || other.objectId != kNoObject) continue;
    if (other.identity.callsign != live.identity.callsign) continue;
    if (std::find(pendingCreations.begin(), pendingCreations.end(), other.hexId) == pendingCreations.end()) return true;
  }
  return false;
}

// The request's position from its record's.
void lf_requestPosition(AiCreateRequest& r, const LiveAircraft& live) {
  r.position.latitude = live.position.latitude;
  r.position.longitude = live.position.longitude;
  r.position.altitude = live.position.altitude;
  // Creation requests carry angles in degrees.
  r.position.pitch = live.position.pitch * kRadToDeg;
  r.position.bank = live.position.bank * kRadToDeg;
  r.position.heading = live.position.heading * kRadToDeg;
  r.position.onGround = 0;
  r.position.airspeed = 0;
}

// Whether a live creation request is at the front of its queue, ready to go to the simulator. A
// request that waited while its flight's reports fell due starts the aircraft at the newest due
// one; a flight that took off or landed meanwhile is forgotten with its request and may start
// again from its next report.
bool lf_freshLiveRequestAtFront() {
  while (!liveCreateQueue.empty()) {
    AiCreateRequest& r = liveCreateQueue.front();
    LiveAircraft* live = gf_findLiveByHexId(r.hexId);
    if (live == nullptr || live->objectState != AiObjectState::CreationQueued || live->objectId != kNoObject)
      return true;
    if (live->startAtNewestDueReport(0)) {
      lf_requestPosition(r, *live);
      return true;
    }
    liveCreateQueue.pop_front();
    gf_eraseLive(*live);
  }
  return false;
}

// One pending hex id, the last placed first, becomes a creation request.
void lf_pendingToRequest() {
  for (std::size_t i = pendingCreations.size(); i-- > 0;) {
    LiveAircraft* live = gf_findLiveByHexId(pendingCreations[i]);
    // Only a record still waiting for its creation with a title gets a request.
    if (live == nullptr || live->objectState != AiObjectState::CreationQueued || live->liveryTitle.empty()) {
      pendingCreations.eraseAt(i);
      return;
    }
    if (lf_sameCallsignInCreation(*live)) continue;
    AiCreateRequest r;
    lf_requestPosition(r, *live);
    r.callsign = live->identity.callsign;
    r.liveryTitle = std::string(live->liveryTitle);
    r.hexId = live->hexId;
    // The entry moves on to the built ones, behind those already waiting.
    pendingCreations.eraseAt(i);
    liveCreateQueue.push_back(std::move(r));
    return;
  }
}

void lf_requestAircraftInRange() {
  gf_simLink().send(RequestAircraftInRange{static_cast<std::uint32_t>(g_lateralRangeMetres.load())});
}

// Takes the callsign's requests out of the queue, the others keeping their order, and forgets
// their records.
template <class Queue>
bool lf_dropQueued(Queue& queue, const std::string& callsign, bool live) {
  std::vector<HexId> dropped;
  for (auto it = queue.begin(); it != queue.end();) {
    if (it->callsign != callsign) {
      ++it;
      continue;
    }
    dropped.push_back(it->hexId);
    it = queue.erase(it);
  }
  for (const HexId hexId : dropped) {
    if (live) {
      if (LiveAircraft* a = gf_findLiveByHexId(hexId)) gf_eraseLive(*a);
    } else {
      for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
        if (staticAircraft[i].hexId == hexId) {
          gf_eraseStaticAt(i);
          break;
        }
      }
    }
  }
  return !dropped.empty();
}

}  // namespace

void gf_aiTick() {
  const std::int32_t tick = gf_now();
  gf_processSimResults();

  // Motion, placement and the position hand-over.
  SimLink& link = gf_simLink();
  std::vector<PositionUpdate>& out = link.positions();
  bool flagged = false;
  for (std::size_t i = 0; i < liveAircraft.size(); ++i) {
    if (i + kPrefetchRecordsAhead < liveAircraft.size()) lf_prefetchRecord(liveAircraft[i + kPrefetchRecordsAhead]);
    if (i + kPrefetchReportAhead < liveAircraft.size()) lf_prefetchReport(liveAircraft[i + kPrefetchReportAhead], tick);
    // The hand-over slot a step a few records on writes.
    if (out.size() + kPrefetchReportAhead < out.capacity())
      __builtin_prefetch(out.data() + out.size() + kPrefetchReportAhead, 1);
    lf_motionStep(liveAircraft[i], out);
    if (i < liveAircraft.size()) flagged = flagged || liveAircraft[i].erase;
  }
  if (flagged || g_eraseFlagged) gf_eraseFlaggedLive();
  g_eraseFlagged = false;
  link.handOverPositions();

  if (tick % kRemovalEvery == 0 && !removeQueue.empty()) {
    link.send(RemoveObject{removeQueue.front()});
    removeQueue.pop_front();
  }
  if (tick % kCreationEvery == 0) {
    if (lf_freshLiveRequestAtFront()) {
      link.send(liveCreateQueue.front());
      liveCreateQueue.pop_front();
    } else {
      if (!staticCreateQueue.empty()) {
        link.send(staticCreateQueue.front());
        staticCreateQueue.pop_front();
      }
      // The slot also prepares the next planned static aircraft, whose creation waits for a later slot.
      if (!plannedStatics.empty()) gf_placeNextStatic();
    }
  }
  gf_takeTrafficReports();
  if (!pendingCreations.empty()) lf_pendingToRequest();
  if (tick % kRangeRequestEvery == 0) lf_requestAircraftInRange();
  if (tick % kUserRefreshEvery == 0) {
    gf_sendUserPositionToRealTraffic();
    g_userAircraft = gf_requestUserPosition();
  }
  g_aiTickCount.store(gf_tickAfter(tick, 1), std::memory_order_relaxed);
}

void gf_removeAiAircraft(AiAircraft& aircraft) {
  if (aircraft.objectState == AiObjectState::NotCreated) {
    aircraft.erase = true;
    g_eraseFlagged = true;
    return;
  }
  if (aircraft.objectState == AiObjectState::CreationQueued && aircraft.objectId == kNoObject) {
    // Not yet in the simulator: a creation that has not left the engine is dropped with its
    // record; one already with the simulator link removes its object as soon as it is there.
    auto pending = std::find(pendingCreations.begin(), pendingCreations.end(), aircraft.hexId);
    if (pending != pendingCreations.end()) {
      pendingCreations.erase(pending);
      aircraft.erase = true;
      g_eraseFlagged = true;
      gf_freeStand(aircraft);
      return;
    }
    auto queued = std::find_if(liveCreateQueue.begin(), liveCreateQueue.end(),
                               [&](const AiCreateRequest& r) { return r.hexId == aircraft.hexId; });
    if (queued != liveCreateQueue.end()) {
      liveCreateQueue.erase(queued);
      aircraft.erase = true;
      g_eraseFlagged = true;
      gf_freeStand(aircraft);
      return;
    }
    aircraft.removeWhenCreated = true;
    gf_freeStand(aircraft);
    return;
  }
  gf_freeStand(aircraft);
  aircraft.objectState = AiObjectState::RemovalRequested;
  if (aircraft.objectId != kNoObject && aircraft.objectId == g_lookupObjectId.load()) {
    g_lookupObjectId.store(kNoObject);
    g_lookupText.assign("");
    gf_repaintControls();
    if (!g_callsign2ObjectId.value().empty()) {
      g_callsign2ObjectId.set("");
      gf_showStringParameter(g_callsign2ObjectId);
    }
  }
  if (aircraft.objectId != kNoObject) removeQueue.push_back(aircraft.objectId);
  else gf_logMarkedLine(fmt::format("removing act {} with objectId=0 ?", aircraft.identity.logLine()));
}

bool gf_dropQueuedFlight(const std::string& callsign) { return lf_dropQueued(liveCreateQueue, callsign, true); }
bool gf_dropQueuedStatic(const std::string& callsign) { return lf_dropQueued(staticCreateQueue, callsign, false); }

}  // namespace kvt
