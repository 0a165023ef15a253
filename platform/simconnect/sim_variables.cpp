/*
 * Holds the tables of variables and sim events the simulated simulator knows, and carries values
 * into and out of a SimObject. A variable's name is looked up first; the entry found then goes to
 * the functions that read or write a value, which pick the object's field by the entry's name. An
 * event works by its name alone: it is noted on the object and may then change its lights or
 * freeze flags. Nothing here takes a lock or keeps changing state, so the caller guards the object
 * it passes in.
 */
#include "platform/simconnect/sim_variables.h"

#include <array>
#include <cctype>

namespace kvt {
namespace {

// Lookups return pointers into this table, which lasts as long as the program, so they may be
// kept. SimObject holds its numbers in the units given here, so nothing is converted on the way. A
// new numeric row also needs a branch in gf_simNumericValue and, if writable, in gf_simApplyValue;
// without them it reads as 0.0 and a write reports success but changes nothing.
constexpr SimVariable kVariables[] = {
    {"PLANE LATITUDE", "degree", ScDataType::Float64, true},
    {"PLANE LONGITUDE", "degree", ScDataType::Float64, true},
    {"PLANE PITCH DEGREES", "radians", ScDataType::Float64, true},
    {"PLANE BANK DEGREES", "radians", ScDataType::Float64, true},
    {"PLANE HEADING DEGREES TRUE", "radians", ScDataType::Float64, true},
    {"PLANE ALTITUDE", "feet", ScDataType::Float64, true},
    {"VERTICAL SPEED", "feet per second", ScDataType::Float64, true},
    {"AIRSPEED TRUE", "knots", ScDataType::Float64, true},
    {"PLANE ALT ABOVE GROUND", "feet", ScDataType::Float64, false},
    {"GROUND VELOCITY", "knots", ScDataType::Float64, false},
    {"GROUND ALTITUDE", "feet", ScDataType::Float64, false},
    {"ZULU TIME", "Seconds", ScDataType::Int64, false},
    {"ZULU DAY OF YEAR", "Number", ScDataType::Int64, false},
    {"ZULU YEAR", "Number", ScDataType::Int64, false},
    {"LIGHT STATES", "Mask", ScDataType::Int64, false},
    {"SIM ON GROUND", "Bool", ScDataType::Int64, false},
    {"ATC ID", nullptr, ScDataType::String32, false},
    {"ATC MODEL", nullptr, ScDataType::String32, false},
    {"TITLE", nullptr, ScDataType::StringV, false},
    {"STATIC CG TO GROUND", "feet", ScDataType::Float64, false},
    {"STATIC PITCH", "radians", ScDataType::Float64, false},
    {"SPOILERS HANDLE POSITION", "percent", ScDataType::Float64, true},
    {"GENERAL ENG THROTTLE LEVER POSITION:1", "percent", ScDataType::Float64, true},
    {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent", ScDataType::Float64, true},
};

// The light-state mask bits of the light events.
constexpr std::int64_t kLightNav = 0x0001;
constexpr std::int64_t kLightBeacon = 0x0002;
constexpr std::int64_t kLightLanding = 0x0004;
constexpr std::int64_t kLightTaxi = 0x0008;
constexpr std::int64_t kLightStrobe = 0x0010;
constexpr std::int64_t kLightLogo = 0x0100;
constexpr std::int64_t kLightCabin = 0x0200;
// Ten bits, so it also covers 0x0020, 0x0040 and 0x0080, which have no event of their own in
// kLightEvents.
constexpr std::int64_t kLightAll = 0x03FF;

struct LightEvent {
  const char* name;
  std::int64_t bit;
};
constexpr std::array<LightEvent, 7> kLightEvents{{
    {"NAV_LIGHTS_SET", kLightNav},
    {"BEACON_LIGHTS_SET", kLightBeacon},
    {"LANDING_LIGHTS_SET", kLightLanding},
    {"TAXI_LIGHTS_SET", kLightTaxi},
    {"STROBES_SET", kLightStrobe},
    {"LOGO_LIGHTS_SET", kLightLogo},
    {"CABIN_LIGHTS_SET", kLightCabin},
}};

// Only the light toggle and the three freeze events change a field in gf_simApplyEvent; the other
// six are accepted and merely noted in lastEvents.
constexpr std::array<const char*, 10> kOtherEvents{"ALL_LIGHTS_TOGGLE",
                                                   "FREEZE_LATITUDE_LONGITUDE_SET",
                                                   "FREEZE_ALTITUDE_SET",
                                                   "FREEZE_ATTITUDE_SET",
                                                   "FLAPS_SET",
                                                   "SPOILERS_SET",
                                                   "GEAR_SET",
                                                   "ENGINE_AUTO_START",
                                                   "ENGINE_AUTO_SHUTDOWN",
                                                   "THROTTLE_SET"};

bool lf_sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because std::toupper is undefined for a negative char.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Compares case exactly, which is enough because the entry carries the table's own spelling,
// whatever the caller typed.
bool lf_is(const SimVariable& v, std::string_view name) { return std::string_view(v.name) == name; }

}  // namespace

const SimVariable* gf_findSimVariable(std::string_view name) {
  for (const SimVariable& v : kVariables) {
    if (lf_sameNoCase(v.name, name)) return &v;
  }
  return nullptr;
}

// Unlike variables, event names must match in case: "gear_set" is not found.
bool gf_isSimEvent(std::string_view name) {
  for (const LightEvent& e : kLightEvents) {
    if (name == e.name) return true;
  }
  for (const char* e : kOtherEvents) {
    if (name == e) return true;
  }
  return false;
}

std::size_t gf_simDataSize(ScDataType type, std::size_t textLength) {
  switch (type) {
    case ScDataType::Float64:
    case ScDataType::Int64: return 8;
    case ScDataType::String32: return kScString32Size;
    // Text plus its terminating zero, rounded up to whole 8-byte steps: 7 characters take 8 bytes,
    // 8 characters take 16.
    case ScDataType::StringV: return (textLength + 1 + 7) / 8 * 8;
  }
  return 8;
}

double gf_simNumericValue(const SimObject& o, const SimVariable& v, double groundAltitudeFt) {
  if (lf_is(v, "PLANE LATITUDE")) return o.latitude;
  if (lf_is(v, "PLANE LONGITUDE")) return o.longitude;
  if (lf_is(v, "PLANE PITCH DEGREES")) return o.pitch;
  if (lf_is(v, "PLANE BANK DEGREES")) return o.bank;
  if (lf_is(v, "PLANE HEADING DEGREES TRUE")) return o.heading;
  if (lf_is(v, "PLANE ALTITUDE")) return o.altitudeFt;
  if (lf_is(v, "VERTICAL SPEED")) return o.verticalSpeedFps;
  if (lf_is(v, "AIRSPEED TRUE")) return o.trueAirspeedKt;
  if (lf_is(v, "PLANE ALT ABOVE GROUND")) return o.altitudeFt - groundAltitudeFt;
  // There is no wind: ground speed and true airspeed share one field, so writing AIRSPEED TRUE
  // changes this value too.
  if (lf_is(v, "GROUND VELOCITY")) return o.trueAirspeedKt;
  if (lf_is(v, "GROUND ALTITUDE")) return groundAltitudeFt;
  if (lf_is(v, "LIGHT STATES")) return static_cast<double>(o.lightStates);
  if (lf_is(v, "SIM ON GROUND")) return o.onGround ? 1.0 : 0.0;
  if (lf_is(v, "STATIC CG TO GROUND")) return o.staticCgFt;
  if (lf_is(v, "STATIC PITCH")) return o.staticPitch;
  if (lf_is(v, "SPOILERS HANDLE POSITION")) return o.spoilers;
  if (lf_is(v, "GENERAL ENG THROTTLE LEVER POSITION:1")) return o.throttle1;
  if (lf_is(v, "GENERAL ENG THROTTLE LEVER POSITION:2")) return o.throttle2;
  return 0.0;  // the zulu values come from the world's clock, not the object
}

std::string gf_simTextValue(const SimObject& o, const SimVariable& v) {
  if (lf_is(v, "ATC ID")) return o.atcId;
  if (lf_is(v, "TITLE")) return o.title;
  if (lf_is(v, "ATC MODEL")) return o.atcModel;
  return {};
}

// The text variables are all marked read-only in the table, so they are refused here. The value is
// stored as given, without a range check.
bool gf_simApplyValue(SimObject& o, const SimVariable& v, double value) {
  if (!v.writable) return false;
  if (lf_is(v, "PLANE LATITUDE")) o.latitude = value;
  else if (lf_is(v, "PLANE LONGITUDE")) o.longitude = value;
  else if (lf_is(v, "PLANE PITCH DEGREES")) o.pitch = value;
  else if (lf_is(v, "PLANE BANK DEGREES")) o.bank = value;
  else if (lf_is(v, "PLANE HEADING DEGREES TRUE")) o.heading = value;
  else if (lf_is(v, "PLANE ALTITUDE")) o.altitudeFt = value;
  else if (lf_is(v, "VERTICAL SPEED")) o.verticalSpeedFps = value;
  else if (lf_is(v, "AIRSPEED TRUE")) o.trueAirspeedKt = value;
  else if (lf_is(v, "SPOILERS HANDLE POSITION")) o.spoilers = value;
  else if (lf_is(v, "GENERAL ENG THROTTLE LEVER POSITION:1")) o.throttle1 = value;
  else if (lf_is(v, "GENERAL ENG THROTTLE LEVER POSITION:2")) o.throttle2 = value;
  return true;
}

void gf_simApplyEvent(SimObject& o, std::string_view simEvent, std::uint32_t data) {
  // Noted before any effect, so events that change no field can still be observed; a repeat
  // overwrites the earlier data.
  o.lastEvents[std::string(simEvent)] = data;
  for (const LightEvent& e : kLightEvents) {
    if (simEvent == e.name) {
      // Any nonzero data switches the light on. With lights 0x0005, LANDING_LIGHTS_SET with 0
      // leaves 0x0001.
      o.lightStates = data != 0 ? (o.lightStates | e.bit) : (o.lightStates & ~e.bit);
      return;
    }
  }
  // Each bit flips by itself, so a mixed state is inverted: 0x0001 becomes 0x03FE.
  if (simEvent == "ALL_LIGHTS_TOGGLE") o.lightStates ^= kLightAll;
  else if (simEvent == "FREEZE_LATITUDE_LONGITUDE_SET") o.frozenLatLon = data != 0;
  else if (simEvent == "FREEZE_ALTITUDE_SET") o.frozenAltitude = data != 0;
  else if (simEvent == "FREEZE_ATTITUDE_SET") o.frozenAttitude = data != 0;
}

}  // namespace kvt
