/*
 * Routes the engine's commands to the simulator in one of two ways and passes results and
 * positions through to the queues. Five kinds of command are called on the connection at once, on
 * the caller's thread and under g_simQueueMutex, so their outcome is known on return. The other
 * kinds go to the outbox, which gf_flushSimQueues empties on the SimConnect thread. SimLink holds
 * no state of its own; it all lies in the queues' globals.
 */
#include "links/sim_link.h"

#include <mutex>
#include <type_traits>

#include "core/log.h"
#include "links/sim_handle.h"
#include "links/sim_queues.h"

namespace kvt {

namespace {

SimLink g_simLinkObject;

// The calls sent at once, each under g_simQueueMutex, skipped without a handle.
SimSent lf_setSpoilersThrottles(const SetSpoilersThrottles& c) {
  // The null test and the call share one lock, so the handle cannot be cleared between them.
  std::lock_guard lock(g_simQueueMutex);
  if (g_simConnect == nullptr) return SimSent::NoLink;
  return SimConnect_SetDataOnSimObject(g_simConnect, gf_idValue(SimDefinition::SpoilersThrottles), gf_idValue(c.object),
                                       0, 0, sizeof(SpoilersThrottlesBlock), &c.block) == kScOk
             ? SimSent::Sent
             : SimSent::Refused;
}

SimSent lf_setFlightPlan(const SetFlightPlan& c) {
  std::lock_guard lock(g_simQueueMutex);
  if (g_simConnect == nullptr) return SimSent::NoLink;
  return SimConnect_AISetAircraftFlightPlan(g_simConnect, gf_idValue(c.object), c.path.c_str(),
                                            gf_idValue(SimRequest::FlightPlan)) == kScOk
             ? SimSent::Sent
             : SimSent::Refused;
}

SimSent lf_toggleAllLights(const ToggleAllLights& c) {
  bool failed = false;
  {
    // The lock ends before the log line is written. gf_flushSimQueues only tries this mutex and
    // skips the frame when it is taken, so it should be held briefly.
    std::lock_guard lock(g_simQueueMutex);
    if (g_simConnect == nullptr) return SimSent::NoLink;
    failed = SimConnect_TransmitClientEvent(g_simConnect, gf_idValue(c.object),
                                            gf_idValue(SimClientEvent::AllLightsToggle), 0, kSimGroup, 0) != kScOk;
  }
  if (!failed) return SimSent::Sent;
  gf_logMarkedLine("SimConnect gf_allLightsToggle fails");
  return SimSent::Refused;
}

SimSent lf_requestStaticAttitude(const RequestStaticAttitude& c) {
  bool failed = false;
  {
    std::lock_guard lock(g_simQueueMutex);
    // A stopped link answers NoLink, not Refused, so requests made after the stop are not counted
    // as further errors.
    if (g_simConnect == nullptr || g_simErrorStop.load()) return SimSent::NoLink;
    failed = SimConnect_RequestDataOnSimObject(g_simConnect, gf_idValue(SimRequest::StaticCg),
                                               gf_idValue(SimDefinition::StaticAttitude), gf_idValue(c.object),
                                               ScPeriod::Once, 0, 0, 0, 0) != kScOk;
  }
  if (!failed) return SimSent::Sent;
  gf_logMarkedLine("SimConnect request StaticCG fails");
  // Failed requests share one counter with failed creations and removals. After two earlier
  // errors, this one raises g_simErrorStop, and the next request returns NoLink.
  gf_simRequestError();
  return SimSent::Refused;
}

SimSent lf_requestAircraftInRange(const RequestAircraftInRange& c) {
  // Read before the lock, as the flag is atomic; a stopped link then does not wait for the mutex.
  if (g_simErrorStop.load()) return SimSent::NoLink;
  bool failed = false;
  {
    std::lock_guard lock(g_simQueueMutex);
    if (g_simConnect == nullptr) return SimSent::NoLink;
    failed = SimConnect_RequestDataOnSimObjectType(g_simConnect, gf_idValue(SimRequest::AircraftInRange),
                                                   gf_idValue(SimDefinition::InRange), c.radiusMetres,
                                                   kScObjectTypeAircraft) != kScOk;
  }
  if (!failed) return SimSent::Sent;
  gf_logMarkedLine("SimConnect request ac within range fails");
  gf_simRequestError();
  return SimSent::Refused;
}

}  // namespace

SimSent SimLink::send(const SimCommand& command) {
  // The branch is picked at compile time for each kind of command. A new kind needs a branch here
  // or a place in lf_post, which stores only the kinds it knows.
  return std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, SetSpoilersThrottles>) {
          return lf_setSpoilersThrottles(c);
        } else if constexpr (std::is_same_v<C, SetFlightPlan>) {
          return lf_setFlightPlan(c);
        } else if constexpr (std::is_same_v<C, ToggleAllLights>) {
          return lf_toggleAllLights(c);
        } else if constexpr (std::is_same_v<C, RequestStaticAttitude>) {
          return lf_requestStaticAttitude(c);
        } else if constexpr (std::is_same_v<C, RequestAircraftInRange>) {
          return lf_requestAircraftInRange(c);
        } else {
          // Queued says nothing about the connection: without a handle the command waits in the
          // outbox. A later failure cannot come back through this return value; a lost creation is
          // reported as a CreationLost result.
          gf_post(command);
          return SimSent::Queued;
        }
      },
      command);
}

// Buffer 0 is filled without a lock, which holds only while a single thread uses it. The returned
// reference stays good across a hand-over, but references to elements do not, since the contents
// are swapped.
std::vector<PositionUpdate>& SimLink::positions() { return g_positionBuffers[0]; }

bool SimLink::handOverPositions() { return gf_handOverPositions(); }

void SimLink::takeResults(std::vector<SimResult>& into) { gf_takeSimResults(into); }

// Goes into the shared queue, not the list being worked through, so a loop over taken results does
// not meet it again in the same pass.
void SimLink::putBack(const SimResult& result) { gf_queueSimResult(result); }

bool SimLink::errorStopped() const { return g_simErrorStop.load(); }

SimLink& gf_simLink() { return g_simLinkObject; }

}  // namespace kvt
