#pragma once
// One stand of an airport (a gate, a ramp or cargo spot, or a helipad) with the uses learned for
// it, and the marking of overlapping stands. A stand list belongs to whoever holds it; the park
// airport's list (g_parkPositions, park_airports.h) is shared with the SimConnect thread.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/day_slot.h"
#include "airports/stand_use_keys.h"
#include "model/aircraft_ids.h"
#include "model/stand_option.h"

namespace kvt {

// Metres to nautical miles (one divided by 1852).
inline constexpr double kNmPerMetre = 0.0005399568034557236;
// Room kept for the ids of the stands overlapping one stand; most stands have fewer.
inline constexpr std::size_t kOverlapRoom = 8;

// The last recorded use of a stand by one live aircraft: when, and the option that holds it.
struct StandUse {
  DaySlot slot = 0;
  std::int32_t ordinal = 0;
};

struct StandPlace {
  double lat = 0;      // degrees
  double lon = 0;      // degrees
  double heading = 0;  // radians
};

struct ParkPosition {
  StandOptions options;  // in the order read or added
  StandUseKeys useKeys;  // the planner's form of the options, made with the list; dropped when they change
  std::unordered_map<HexId, StandUse> realUses;  // live hex id -> last real use; never stored
  std::unordered_map<HexId, StandUse> softUses;  // the same for soft uses
  std::string name;                              // unique within one airport file
  std::vector<std::int32_t> overlapping;         // ids of the stands overlapping this one
  double lat = 0;                                // degrees
  double lon = 0;                                // degrees
  double heading = 0;                            // radians
  double radius = 0;                             // nautical miles
  std::int32_t id = 0;                           // 1..n in list order once loaded; 0 when built
  bool manual = false;                           // added by hand in a learned file
  bool radiusChanged = false;                    // widened during the run or by the learned file
  bool cargoChanged = false;                     // cargo flag changed by the learned file
  bool nameClash = false;                        // work flag of the scenery scan
  bool taken = false;                            // the static planner placed an aircraft here
  bool occupied = false;                         // an aircraft stands here
  bool reserved = false;                         // the user's stand, or chosen for an aircraft
  bool blocked = false;                          // an overlapping stand was taken by the static planner
  bool cargo = false, ramp = false, heli = false;

  ParkPosition() = default;
  // Takes over name and options (the sources are left empty); the radius is given in metres.
  ParkPosition(std::string& standName, StandOptions& standOptions, const StandPlace& place, double radiusMetres,
               bool isCargo, bool isRamp, bool isHeli);
};

// Constructs a stand in place at the end of the list.
void lf_addParkPosition(std::vector<ParkPosition>& stands, std::string& name, StandOptions& options,
                        const StandPlace& place, double radiusMetres, bool cargo, bool ramp, bool heli);

// Every pair of stands whose radii together exceed 1.1 times the distance of their centres lists
// the other's id; ids must be assigned before. Lists are cut to their size afterwards.
void lf_markOverlappingStands(std::vector<ParkPosition>& stands);

// Stand k (from 0) gets id k + 1.
void lf_numberStands(std::vector<ParkPosition>& stands);

}  // namespace kvt
