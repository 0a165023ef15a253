#pragma once
// What the simulator link reports to the engine, one small record per kind.
#include <variant>

#include "links/sim_ids.h"

namespace kvt {

// The simulator created the object of a live flight.
struct LiveCreated {
  ObjectId object{};
  HexId hex{};
  double heightAboveGround = 0.0;  // feet
};

// The simulator created the object of a static aircraft.
struct StaticCreated {
  ObjectId object{};
  HexId hex{};
};

// An aircraft object left the simulator.
struct ObjectRemoved {
  ObjectId object{};
};

// An aircraft within the asked range, not a static one, below the height others are reported at.
struct OtherInRange {
  ObjectId object{};
  bool onGround = false;
  double groundAltitude = 0.0;     // feet
  double heightAboveGround = 0.0;  // feet
};

// The resting attitude of an object.
struct StaticAttitude {
  ObjectId object{};
  double cgToGround = 0.0;  // feet
  double pitch = 0.0;       // radians
};

// The creation was never made: refused at the call, dropped in the error stop or the stop, or never
// answered. The engine forgets the aircraft (and may try it again); the livery is not to blame.
struct CreationLost {
  HexId hex{};
};

// The simulator refused the livery.
struct CreationFailed {
  HexId hex{};
};

using SimResult =
    std::variant<LiveCreated, StaticCreated, ObjectRemoved, OtherInRange, StaticAttitude, CreationLost, CreationFailed>;

}  // namespace kvt
