#pragma once
// What the engine asks of the simulator, one small record per kind. Creations, removals, client
// events and light sets wait in the link's outbox for the next simulator frame; the others go to
// the simulator at once (sim_link.h).
#include <cstdint>
#include <string>
#include <variant>

#include "links/sim_ids.h"
#include "links/sim_records.h"

namespace kvt {

// One AI aircraft to create (the request is the engine's record of the creation while it waits).
using CreateAircraft = AiCreateRequest;

// Takes one AI object out of the simulator.
struct RemoveObject {
  ObjectId object{};
};

// One client event for one object.
struct SendClientEvent {
  ObjectId object{};
  SimClientEvent event{};
  std::uint32_t data = 0;
};

// The seven light events of one object, in the order of LightSet, sent together.
struct SetLights {
  ObjectId object{};
  LightSet lights{};
};

// Sent at once: the spoilers and throttle levers of one object.
struct SetSpoilersThrottles {
  ObjectId object{};
  SpoilersThrottlesBlock block{};
};

// Sent at once: the flight-plan file of one object.
struct SetFlightPlan {
  ObjectId object{};
  std::string path;
};

// Sent at once: toggles every light of one object.
struct ToggleAllLights {
  ObjectId object{};
};

// Sent at once (not while the link is stopped by errors): asks once for an object's resting
// attitude, answered as a StaticAttitude result.
struct RequestStaticAttitude {
  ObjectId object{};
};

// Sent at once (not while the link is stopped by errors): asks for the aircraft within the radius,
// answered as OtherInRange results and the matching of new objects.
struct RequestAircraftInRange {
  std::uint32_t radiusMetres = 0;
};

using SimCommand = std::variant<CreateAircraft, RemoveObject, SendClientEvent, SetLights, SetSpoilersThrottles,
                                SetFlightPlan, ToggleAllLights, RequestStaticAttitude, RequestAircraftInRange>;

}  // namespace kvt
