#pragma once
// One AI aircraft of the AI engine: its flight and performance record, followed by the fields
// that the simulator link reads. The engine's own fields join these in its own files.
#include <cstdint>

#include "links/aircraft_perf.h"
#include "links/sim_not_created.h"

namespace kvt {

enum class AiObjectState : std::uint8_t {
  NotCreated = 0,
  CreationQueued = 1,
  InSimulator = 2,
  RemovedForRecreation = 3,
  RemovalRequested = 4,
};

struct AiAircraft : AircraftPerfData {
  std::uint32_t objectId = 0;  // 0 while the aircraft has no object
  AiObjectState objectState = AiObjectState::NotCreated;
  bool onGround = false;
  bool removeWhenCreated = false;  // removed as soon as the simulator reports it created

  using AircraftPerfData::AircraftPerfData;

  // The simulator refused to create this aircraft's livery: tells the user, keeps the title out
  // of further matching and gives up with error 81 once too many titles were refused.
  void liveryNotCreated() const { gf_liveryNotCreated(*this); }
};

}  // namespace kvt
