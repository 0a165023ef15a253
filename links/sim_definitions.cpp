/*
 * Gives a simulator connection the numbers the rest of the link speaks in, and takes the
 * definitions and subscriptions back at the close. gf_defineSimData subscribes to system events,
 * builds the data definitions value by value through lf_define, then ties client event ids to
 * simulator event names and groups them. Requests, data blocks and events that use these ids make
 * sense to the simulator only after it has run. The order of the values in a definition is the
 * byte layout of its block, so it must agree with the structs that are sent and received.
 */
#include "links/sim_definitions.h"

#include <cstdint>
#include <initializer_list>

#include "links/sim_ids.h"

namespace kvt {
namespace {

// One value of a definition. Its type sets its size in the block: 8 bytes for kF and kI, 32 for
// String32.
struct Datum {
  const char* name;
  const char* unit;  // nullptr: no unit
  ScDataType type;
};

constexpr ScDataType kF = ScDataType::Float64;
constexpr ScDataType kI = ScDataType::Int64;

// Appends to what the definition already holds, so several calls for one id build one block in
// call order. A second registration without gf_clearSimData in between would append the same
// values again.
void lf_define(ScHandle h, SimDefinition definition, std::initializer_list<Datum> data) {
  for (const Datum& d : data) {
    // An epsilon of zero makes the smallest change count, and the unused datum id leaves the block
    // untagged, so a value is found by its place alone.
    SimConnect_AddToDataDefinition(h, gf_idValue(definition), d.name, d.unit, d.type, 0.0f, kScUnusedDatum);
  }
}

// The common start of Position and UserState: six doubles, 48 bytes. Latitude and longitude are in
// degrees but the three angles in radians.
constexpr Datum kPositionData[] = {
    {"Plane Latitude", "degree", kF},
    {"Plane Longitude", "degree", kF},
    {"Plane Pitch degrees", "radians", kF},
    {"Plane Bank degrees", "radians", kF},
    {"Plane Heading degrees true", "radians", kF},
    {"Plane Altitude", "feet", kF},
};

}  // namespace

void gf_defineSimData(ScHandle h) {
  SimConnect_SubscribeToSystemEvent(h, gf_idValue(SimEvent::Sim), "Sim");
  SimConnect_SubscribeToSystemEvent(h, gf_idValue(SimEvent::ObjectAdded), "ObjectAdded");
  SimConnect_SubscribeToSystemEvent(h, gf_idValue(SimEvent::ObjectRemoved), "ObjectRemoved");
  SimConnect_SubscribeToSystemEvent(h, gf_idValue(SimEvent::FlightLoaded), "FlightLoaded");
  SimConnect_SubscribeToSystemEvent(h, gf_idValue(SimEvent::Frame), "Frame");

  lf_define(h, SimDefinition::UserTitle, {{"TITLE", nullptr, ScDataType::StringV}});
  lf_define(h, SimDefinition::UserModel, {{"ATC MODEL", nullptr, ScDataType::String32}});
  lf_define(h, SimDefinition::UserOnGround, {{"SIM ON GROUND", "Bool", kI}});
  for (const Datum& d : kPositionData) lf_define(h, SimDefinition::Position, {d});
  // Follows the six shared values, so vertical speed lies at byte 48, true airspeed at byte 56,
  // and the block is 64 bytes long. gf_flushSimQueues sends a PositionBlock under this definition
  // with its sizeof, so both must change together.
  lf_define(h, SimDefinition::Position, {{"Vertical Speed", "feet per second", kF}, {"Airspeed True", "knots", kF}});
  for (const Datum& d : kPositionData) lf_define(h, SimDefinition::UserState, {d});
  // Two more doubles and four 64-bit integers after the shared six: 12 values of 8 bytes, 96 in
  // all, with ZULU TIME at byte 64.
  lf_define(h, SimDefinition::UserState,
            {{"Plane Alt Above Ground", "feet", kF},
             {"Ground Velocity", "knots", kF},
             {"ZULU TIME", "Seconds", kI},
             {"ZULU DAY OF YEAR", "Number", kI},
             {"ZULU YEAR", "Number", kI},
             {"LIGHT STATES", "Mask", kI}});
  lf_define(h, SimDefinition::StaticAttitude, {{"Static CG to Ground", "feet", kF}, {"Static Pitch", "radians", kF}});
  // Three 8-byte values and a 32-byte text make a block of 56 bytes.
  lf_define(h, SimDefinition::InRange,
            {{"Plane Alt Above Ground", "feet", kF},
             {"Ground Altitude", "feet", kF},
             {"SIM ON GROUND", "Bool", kI},
             {"ATC ID", nullptr, ScDataType::String32}});

  using enum SimClientEvent;
  struct Mapping {
    SimClientEvent id;
    const char* name;
  };
  // An id must be mapped to a simulator event name before it can be transmitted.
  for (const Mapping& m : {Mapping{GearSet, "GEAR_SET"},
                           {EngineAutoStart, "ENGINE_AUTO_START"},
                           {EngineAutoShutdown, "ENGINE_AUTO_SHUTDOWN"},
                           {ThrottleSet, "THROTTLE_SET"},
                           {FlapsSet, "FLAPS_SET"},
                           {SpoilersSet, "SPOILERS_SET"},
                           {NavLightsSet, "NAV_LIGHTS_SET"},
                           {BeaconLightsSet, "BEACON_LIGHTS_SET"},
                           {LandingLightsSet, "LANDING_LIGHTS_SET"},
                           {TaxiLightsSet, "TAXI_LIGHTS_SET"},
                           {StrobesSet, "STROBES_SET"},
                           {LogoLightsSet, "LOGO_LIGHTS_SET"},
                           {CabinLightsSet, "CABIN_LIGHTS_SET"},
                           {AllLightsToggle, "ALL_LIGHTS_TOGGLE"},
                           {FreezeLatitudeLongitudeSet, "FREEZE_LATITUDE_LONGITUDE_SET"},
                           {FreezeAltitudeSet, "FREEZE_ALTITUDE_SET"},
                           {FreezeAttitudeSet, "FREEZE_ATTITUDE_SET"}}) {
    SimConnect_MapClientEventToSimEvent(h, gf_idValue(m.id), m.name);
  }

  // Three doubles, 24 bytes, in the order of SpoilersThrottlesBlock, which lf_setSpoilersThrottles
  // sends whole.
  lf_define(h, SimDefinition::SpoilersThrottles,
            {{"SPOILERS HANDLE POSITION", "percent", kF},
             {"GENERAL ENG THROTTLE LEVER POSITION:1", "percent", kF},
             {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent", kF}});

  for (SimClientEvent id : {NavLightsSet, BeaconLightsSet, LandingLightsSet, TaxiLightsSet, StrobesSet, LogoLightsSet,
                            CabinLightsSet, AllLightsToggle, FlapsSet, SpoilersSet, GearSet, EngineAutoShutdown,
                            ThrottleSet, FreezeLatitudeLongitudeSet, FreezeAltitudeSet, FreezeAttitudeSet}) {
    SimConnect_AddClientEventToNotificationGroup(h, kSimGroup, gf_idValue(id), true);
  }
  // The transmit calls pass kSimGroup without a priority flag, so their events go out at the
  // priority set here.
  SimConnect_SetNotificationGroupPriority(h, kSimGroup, kScGroupPriorityHighest);
}

// A definition or system event added to gf_defineSimData belongs in these lists too. Client event
// mappings and the group are not undone here.
void gf_clearSimData(ScHandle h) {
  for (SimDefinition d : {SimDefinition::UserTitle, SimDefinition::UserModel, SimDefinition::UserOnGround,
                          SimDefinition::Position, SimDefinition::UserState, SimDefinition::SpoilersThrottles,
                          SimDefinition::InRange, SimDefinition::StaticAttitude}) {
    SimConnect_ClearDataDefinition(h, gf_idValue(d));
  }
  for (SimEvent e :
       {SimEvent::Sim, SimEvent::ObjectAdded, SimEvent::ObjectRemoved, SimEvent::Frame, SimEvent::FlightLoaded}) {
    SimConnect_UnsubscribeFromSystemEvent(h, gf_idValue(e));
  }
}

}  // namespace kvt
