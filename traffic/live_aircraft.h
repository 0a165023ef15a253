#pragma once
// The AI aircraft that follows one live flight.
#include <cstdint>

#include "traffic/ai_aircraft.h"

namespace kvt {

// Stages of a live aircraft on its road.
enum LiveState : std::int32_t {
  kLiveTaxi = 2,
  kLiveParking = 5,
  kLiveParked = 6,
  kLiveNew = 7,
};

struct LivePosition {
  double latitude = 0;
  double longitude = 0;
};

struct LiveAircraft : AiAircraft {
  std::int32_t liveState = kLiveNew;
  LivePosition position;            // of its position block
  double collisionCheckLat = 0;     // position at its last live-against-parked check
  double collisionCheckLon = 0;
  bool pushbackStage = false;       // the two motion stages that must be clear for that check
  bool turnStage = false;
};

}  // namespace kvt
