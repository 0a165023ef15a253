// The table of settings keys and buttons.
#include "core/settings_keys.h"

#include <utility>

namespace kvt {

// Defines the settings keys and buttons as module-level objects and hands out pointers to them:
// grouped by type, as one full list, or as the controls alone. The lists are written by hand.
// gf_allControls and gf_resetAllParametersToDefaults both walk gf_allParameters, so a new key must
// be added there to reach them, and to gf_storedParameterLists separately. The lateral range also
// lives in two atomics, in nautical miles and in metres, which gf_setLateralRange and the reset
// keep in step with the key.
StringParameter g_programInstallPath("PROGRAM_INSTALL_PATH", "");
StringParameter g_rivovoduri24Version("RIVOVODURI24_VERSION", "");
// On by default, which makes gf_simTwin pick the 2020 folder of a pair.
CheckBoxParameter g_msfs2020("MSFS_2020", true, 32790, 119);
StringEditParameter g_allInstallPath("ALL_INSTALL_PATH", "", 32788, 119);
StringParameter g_msfs2024InstallPath("MSFS_2024_INSTALL_PATH", "");
StringParameter g_msfsInstallPath("MSFS_INSTALL_PATH", "");
// The numbers are default, lower limit, upper limit, control id and row: 40 within 2 to 100, id
// 32818, row 231. Change the value through gf_setLateralRange, as assign() alone leaves the two
// derived atomics behind.
IntEditParameter g_lateralRange("LATERAL_RANGE", 40, 2, 100, 32818, 231);
StringParameter g_programVersionKey("PROGRAM_VERSION", "");
// -1 is both the default and the lower limit, so anything smaller is raised to -1.
IntEditParameter g_maxLive("MAX_LIVE", -1, -1, 300, 32821, 315);
CheckBoxParameter g_learnSoft("LEARN_SOFT", true, 32777, 175);
CheckBoxParameter g_week("WEEK", false, 32854, 371);
IntEditParameter g_maxFit("MAX_FIT", 47, 0, 47, 32853, 0);
IntEditParameter g_parkingPercentage("parking_percentage", 30, 0, 100, 32848, 371);
CheckBoxParameter g_parkFake("PARK_FAKE", false, 32852, 371);
CheckBoxParameter g_parkSoft("PARK_SOFT", true, 32851, 371);
CheckBoxParameter g_initialLoadOnly("INITIAL_LOAD_ONLY", false, 32850, 371);
CheckBoxParameter g_autoRange("AUTO_RANGE", true, 32819, 231);
IntParameter g_customParkingPercentage("CUSTOM_PARKING_PERCENTAGE", -1, -1, 100);
// The upper limit is the largest signed 32-bit value: assign() takes 64 bits and clamps, so
// 3000000000 ends at 2147483647 instead of wrapping.
IntParameter g_lastEpochTime("LAST_EPOCH_TIME", 0, 0, 2147483647);
BoolParameter g_randomKey("RANDOM", true);
// Held as text, so assign() applies no limits here; gf_portNumberOf does the range check when
// given the text.
StringParameter g_portNumber("PORT_NUMBER", "10747");
CheckBoxParameter g_scanLiveries("SCAN_LIVERIES", true, 32797, 147);
CheckBoxParameter g_ligAutomatic("LIG_AUTOMATIC", true, 32798, 147);
CheckBoxParameter g_ligPrioritize("LIG_PRIORITIZE", false, 32799, 147);
CheckBoxParameter g_suppressStub("SUPPRESS_STUB", true, 32800, 147);
CheckBoxParameter g_logKey("LOG", true, 32779, 147);
CheckBoxParameter g_alwaysOnTop("ALWAYS_ON_TOP", false, 32771, 147);
CheckBoxParameter g_scanAirports("SCAN_AIRPORTS", true, 32802, 175);
CheckBoxParameter g_navLightsWhileParked("NAV_LIGHTS_WHILE_PARKED", true, 32778, 175);
IntEditParameter g_matchingDepth("MATCHING_DEPTH", 4, 1, 4, 32808, 203);
CheckBoxParameter g_lightAircraft("LIGHT_AIRCRAFT", true, 32809, 203);
CheckBoxParameter g_helicopters("HELICOPTERS", true, 32810, 203);
CheckBoxParameter g_highPerfAircraft("HIGH_PERF_AIRCRAFT", true, 32811, 203);
CheckBoxParameter g_aerowinx("AEROWINX", false, 32775, 203);
CheckBoxParameter g_guidChanges("GUID_CHANGES", true, 32773, 203);
IntEditParameter g_autoRangeAboveHeight("AUTO_RANGE_ABOVE_HEIGHT", 40000, 18000, 40000, 32820, 231);
CheckBoxParameter g_callsignObjectIds("CALLSIGN_OBJECTIDS", false, 32822, 231);
StringEditParameter g_blockCallsign("BLOCK_CALLSIGN", "", 32828, 259);
// A button's first argument is its caption, not a key in the file. Buttons sit 2 higher than the
// other controls of their row: 257 beside 259 here, 341 beside 343 and 369 beside 371 below.
ButtonControl g_unblockButton("Unblock", 32829, 257);
StringEditParameter g_callsign2ObjectId("CALLSIGN_2_OBJECTID", "", 32774, 259);
CheckBoxParameter g_collisionUserAir("COLLISION_USER_AIR", true, 32833, 287);
CheckBoxParameter g_collisionUserGnd("COLLISION_USER_GND", true, 32834, 287);
CheckBoxParameter g_collisionLiveParkedGnd("COLLISION_LIVE_PARKED_GND", false, 32835, 287);
IntEditParameter g_customMaxPark("CUSTOM_MAX_PARK", -1, -1, 500, 32865, 315);
StringEditParameter g_destination("DESTINATION", "", 32840, 343);
IntEditParameter g_airportRange("AIRPORT_RANGE", 20, 8, 30, 32841, 343);
IntEditParameter g_airportHeight("AIRPORT_HEIGHT", 18000, 2000, 45000, 32842, 343);
ButtonControl g_reReadButton("Re-read", 32838, 341);
// FloatParameter has no read or save, so a changed value lasts only as long as the process.
FloatEditParameter g_maxFitFl("MAX_FIT_FL", 24.0f, 0.5f, 24.0f, 32855, 371);
ButtonControl g_flushStaticButton("Flush static", 32857, 369);
// Negative positions are allowed because Windows gives screens left of or above the primary one
// negative coordinates.
IntParameter g_mainWindowX("MAIN_WINDOW_X", 400, -30000, 30000);
IntParameter g_mainWindowY("MAIN_WINDOW_Y", 20, -30000, 30000);
StringParameter g_metaAuthor("author", "");
StringParameter g_metaDate("date", "");
StringParameter g_metaVersion("version", "");
StringParameter g_metaCopyright("copyright", std::string(kCopyrightNotice));
StringParameter g_metaMsfs("MSFS", "");
// Parameter can be neither copied nor moved, so each element has to be written as a temporary in
// the initialiser, which C++17 constructs directly in the array.
std::array<StringParameter, 10> g_lfolders = {StringParameter("lfolder0", ""), StringParameter("lfolder1", ""),
                                              StringParameter("lfolder2", ""), StringParameter("lfolder3", ""),
                                              StringParameter("lfolder4", ""), StringParameter("lfolder5", ""),
                                              StringParameter("lfolder6", ""), StringParameter("lfolder7", ""),
                                              StringParameter("lfolder8", ""), StringParameter("lfolder9", "")};

// Derived from the default of "LATERAL_RANGE" (40 nm), not from the key object, so they hold
// whatever the order of static construction.
std::atomic<double> g_lateralRangeNm{40.0};
// 40 nm at 1852 m each. If the key's default changes, this literal and the one above must change
// with it.
std::atomic<std::int32_t> g_lateralRangeMetres{74080};

// Changes the values in memory only; the key is not saved here.
void gf_setLateralRange(std::int32_t nm) {
  g_lateralRange.assign(nm);
  // Read back because assign() clamps: a request for 150 leaves 100 in the key, so the atomics
  // become 100.0 and 185200, not 150.0 and 277800.
  std::int32_t clamped = g_lateralRange.value();
  g_lateralRangeNm.store(static_cast<double>(clamped));
  g_lateralRangeMetres.store(static_cast<std::int32_t>(clamped * kMetresPerNm));
}

// Strict decimal parse: "10747" builds up as 1, 10, 107, 1074, 10747. A sign, a blank or any other
// non-digit gives nullopt, while leading zeros pass, so "00080" is 80.
std::optional<std::uint16_t> gf_portNumberOf(std::string_view text) {
  // Five digits hold every port; more is never one, and the sum below cannot overflow.
  constexpr std::size_t kMaxPortDigits = 5;
  constexpr unsigned kMaxPort = 65535;
  if (text.empty() || text.size() > kMaxPortDigits) return std::nullopt;
  unsigned port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  // Five digits can still exceed the range: 70000 would wrap to 4464 in the cast below. 0 is
  // refused as well.
  if (port == 0 || port > kMaxPort) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// Grouped by type because read, addDefault and save are declared in the value classes, not in
// Parameter, so a caller needs the typed pointer.
const ParameterLists& gf_storedParameterLists() {
  // Built once, on the first call, which C++ guards against concurrent callers. The pointers stay
  // usable because the keys are module-level objects.
  static const ParameterLists lists = [] {
    ParameterLists l;
    l.bools = {&g_randomKey};
    l.checkBoxes = {&g_aerowinx,
                    &g_msfs2020,
                    &g_callsignObjectIds,
                    &g_collisionUserAir,
                    &g_collisionUserGnd,
                    &g_collisionLiveParkedGnd,
                    &g_suppressStub,
                    &g_logKey,
                    &g_alwaysOnTop,
                    &g_scanLiveries,
                    &g_ligAutomatic,
                    &g_ligPrioritize,
                    &g_scanAirports,
                    &g_lightAircraft,
                    &g_helicopters,
                    &g_highPerfAircraft,
                    &g_navLightsWhileParked,
                    &g_autoRange,
                    &g_learnSoft,
                    &g_parkSoft,
                    &g_parkFake,
                    &g_week,
                    &g_initialLoadOnly,
                    &g_guidChanges};
    l.ints = {&g_customParkingPercentage, &g_mainWindowX, &g_mainWindowY, &g_lastEpochTime};
    // parking_percentage is an edit field too but is in none of these lists; gf_allParameters does
    // hold it.
    l.intEdits = {&g_matchingDepth, &g_lateralRange, &g_maxFit,        &g_autoRangeAboveHeight,
                  &g_maxLive,       &g_airportRange, &g_airportHeight, &g_customMaxPark};
    l.strings = {&g_programVersionKey, &g_msfsInstallPath, &g_portNumber};
    for (auto& folder : g_lfolders) l.strings.push_back(&folder);
    // DESTINATION is an edit field, yet it goes in through its StringParameter base, so a walk
    // over stringEdits does not meet it.
    l.strings.insert(l.strings.end(),
                     {&g_programInstallPath, &g_rivovoduri24Version, &g_msfs2024InstallPath, &g_destination});
    l.stringEdits = {&g_blockCallsign};
    return l;
  }();
  return lists;
}

// Each call builds a new vector of non-owning pointers, buttons included. Its order also sets the
// order of gf_allControls.
std::vector<Parameter*> gf_allParameters() {
  std::vector<Parameter*> all = {&g_programInstallPath,
                                 &g_rivovoduri24Version,
                                 &g_msfs2020,
                                 &g_allInstallPath,
                                 &g_msfs2024InstallPath,
                                 &g_msfsInstallPath,
                                 &g_lateralRange,
                                 &g_programVersionKey,
                                 &g_maxLive,
                                 &g_learnSoft,
                                 &g_week,
                                 &g_maxFit,
                                 &g_parkingPercentage,
                                 &g_parkFake,
                                 &g_parkSoft,
                                 &g_initialLoadOnly,
                                 &g_autoRange,
                                 &g_customParkingPercentage,
                                 &g_lastEpochTime,
                                 &g_randomKey,
                                 &g_portNumber,
                                 &g_scanLiveries,
                                 &g_ligAutomatic,
                                 &g_ligPrioritize,
                                 &g_suppressStub,
                                 &g_logKey,
                                 &g_alwaysOnTop,
                                 &g_scanAirports,
                                 &g_navLightsWhileParked,
                                 &g_matchingDepth,
                                 &g_lightAircraft,
                                 &g_helicopters,
                                 &g_highPerfAircraft,
                                 &g_aerowinx,
                                 &g_guidChanges,
                                 &g_autoRangeAboveHeight,
                                 &g_callsignObjectIds,
                                 &g_blockCallsign,
                                 &g_unblockButton,
                                 &g_callsign2ObjectId,
                                 &g_collisionUserAir,
                                 &g_collisionUserGnd,
                                 &g_collisionLiveParkedGnd,
                                 &g_customMaxPark,
                                 &g_destination,
                                 &g_airportRange,
                                 &g_airportHeight,
                                 &g_reReadButton,
                                 &g_maxFitFl,
                                 &g_flushStaticButton,
                                 &g_mainWindowX,
                                 &g_mainWindowY,
                                 &g_metaAuthor,
                                 &g_metaDate,
                                 &g_metaVersion,
                                 &g_metaCopyright,
                                 &g_metaMsfs};
  for (auto& folder : g_lfolders) all.push_back(&folder);
  return all;
}

std::vector<ParameterControl*> gf_allControls() {
  // The keys and buttons that have a window control, in the order of all keys.
  std::vector<ParameterControl*> controls;
  // ParameterControl is not derived from Parameter, so only a dynamic_cast can cross from one base
  // to the other; it yields null for a key without a control, such as RANDOM.
  for (Parameter* p : gf_allParameters())
    if (auto* c = dynamic_cast<ParameterControl*>(p)) controls.push_back(c);
  return controls;
}

void gf_resetAllParametersToDefaults() {
  for (Parameter* p : gf_allParameters()) {
    // The casts name the value classes, so check boxes and edit fields match through their base. A
    // key matches one of the four, a button none. assign() does not save, so parameters.xml keeps
    // its old values.
    if (auto* b = dynamic_cast<BoolParameter*>(p)) b->assign(b->defaultValue);
    if (auto* i = dynamic_cast<IntParameter*>(p)) i->assign(i->defaultValue);
    if (auto* f = dynamic_cast<FloatParameter*>(p)) f->assign(f->defaultValue);
    if (auto* s = dynamic_cast<StringParameter*>(p)) s->assign(s->defaultValue);
  }
  // Also drops refresh marks the window has not applied yet; no refresh is requested here.
  for (ParameterControl* c : gf_allControls()) c->resetWanted();
  // The loop set LATERAL_RANGE through assign(), which does not touch the derived atomics, so they
  // are brought back to 40.0 and 74080 here.
  g_lateralRangeNm.store(static_cast<double>(g_lateralRange.defaultValue));
  g_lateralRangeMetres.store(static_cast<std::int32_t>(g_lateralRange.defaultValue * kMetresPerNm));
}

}  // namespace kvt
