#pragma once
// The data blocks only the simulator link reads, in the layout the simulator sends, and the
// creations it has sent and waits to see answered. SimConnect thread only.
#include <cstdint>
#include <string>

#include "links/sim_ids.h"
#include "platform/simconnect/simconnect.h"

namespace kvt {

// Definition 404: one aircraft in range (56 bytes).
struct InRangeBlock {
  double heightAboveGround;  // feet
  double groundAltitude;     // feet
  std::int64_t onGround;
  char atcId[kScString32Size];
};
static_assert(sizeof(InRangeBlock) == 56);

// Definition 405: an AI aircraft's resting attitude (16 bytes).
struct StaticAttitudeBlock {
  double staticCgToGround;  // feet
  double staticPitch;       // radians
};
static_assert(sizeof(StaticAttitudeBlock) == 16);

// One creation the simulator accepted, kept until its object is matched by ATC ID, refused or
// given up.
struct SentCreation {
  PacketId packetId{};
  HexId hexId{};
  std::string callsign;
  std::uint64_t sentFrame = 0;  // the frame count when it was sent
};

}  // namespace kvt
