#pragma once
// Every settings key and button of the program, with its default, limits and control.
// The objects live for the whole run; read their current values directly from any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/parameter.h"

namespace kvt {

// The rights notice of the meta blocks (default of the "copyright" key).
inline constexpr std::string_view kCopyrightNotice = "Copyright (c) the Kestrove developers. All rights reserved.";

extern StringParameter g_programInstallPath;        // "PROGRAM_INSTALL_PATH"
extern StringParameter g_rivovoduri24Version;       // "RIVOVODURI24_VERSION"
extern CheckBoxParameter g_msfs2020;                // "MSFS_2020"
extern StringEditParameter g_allInstallPath;        // "ALL_INSTALL_PATH"
extern StringParameter g_msfs2024InstallPath;       // "MSFS_2024_INSTALL_PATH"
extern StringParameter g_msfsInstallPath;           // "MSFS_INSTALL_PATH"
extern IntEditParameter g_lateralRange;             // "LATERAL_RANGE"
extern StringParameter g_programVersionKey;         // "PROGRAM_VERSION"
extern IntEditParameter g_maxLive;                  // "MAX_LIVE"
extern CheckBoxParameter g_learnSoft;               // "LEARN_SOFT"
extern CheckBoxParameter g_week;                    // "WEEK"
extern IntEditParameter g_maxFit;                   // "MAX_FIT"
extern IntEditParameter g_parkingPercentage;        // "parking_percentage"
extern CheckBoxParameter g_parkFake;                // "PARK_FAKE"
extern CheckBoxParameter g_parkSoft;                // "PARK_SOFT"
extern CheckBoxParameter g_initialLoadOnly;         // "INITIAL_LOAD_ONLY"
extern CheckBoxParameter g_autoRange;               // "AUTO_RANGE"
extern IntParameter g_customParkingPercentage;      // "CUSTOM_PARKING_PERCENTAGE"
extern IntParameter g_lastEpochTime;                // "LAST_EPOCH_TIME"
extern BoolParameter g_randomKey;                   // "RANDOM"
extern StringParameter g_portNumber;                // "PORT_NUMBER"
extern CheckBoxParameter g_scanLiveries;            // "SCAN_LIVERIES"
extern CheckBoxParameter g_ligAutomatic;            // "LIG_AUTOMATIC"
extern CheckBoxParameter g_ligPrioritize;           // "LIG_PRIORITIZE"
extern CheckBoxParameter g_suppressStub;            // "SUPPRESS_STUB"
extern CheckBoxParameter g_logKey;                  // "LOG"
extern CheckBoxParameter g_alwaysOnTop;             // "ALWAYS_ON_TOP"
extern CheckBoxParameter g_scanAirports;            // "SCAN_AIRPORTS"
extern CheckBoxParameter g_navLightsWhileParked;    // "NAV_LIGHTS_WHILE_PARKED"
extern IntEditParameter g_matchingDepth;            // "MATCHING_DEPTH"
extern CheckBoxParameter g_lightAircraft;           // "LIGHT_AIRCRAFT"
extern CheckBoxParameter g_helicopters;             // "HELICOPTERS"
extern CheckBoxParameter g_highPerfAircraft;        // "HIGH_PERF_AIRCRAFT"
extern CheckBoxParameter g_aerowinx;                // "AEROWINX"
extern CheckBoxParameter g_guidChanges;             // "GUID_CHANGES"
extern IntEditParameter g_autoRangeAboveHeight;     // "AUTO_RANGE_ABOVE_HEIGHT"
extern CheckBoxParameter g_callsignObjectIds;       // "CALLSIGN_OBJECTIDS"
extern StringEditParameter g_blockCallsign;         // "BLOCK_CALLSIGN"
extern ButtonControl g_unblockButton;               // "Unblock"
extern StringEditParameter g_callsign2ObjectId;     // "CALLSIGN_2_OBJECTID"
extern CheckBoxParameter g_collisionUserAir;        // "COLLISION_USER_AIR"
extern CheckBoxParameter g_collisionUserGnd;        // "COLLISION_USER_GND"
extern CheckBoxParameter g_collisionLiveParkedGnd;  // "COLLISION_LIVE_PARKED_GND"
extern IntEditParameter g_customMaxPark;            // "CUSTOM_MAX_PARK"
extern StringEditParameter g_destination;           // "DESTINATION"
extern IntEditParameter g_airportRange;             // "AIRPORT_RANGE"
extern IntEditParameter g_airportHeight;            // "AIRPORT_HEIGHT"
extern ButtonControl g_reReadButton;                // "Re-read"
extern FloatEditParameter g_maxFitFl;               // "MAX_FIT_FL"
extern ButtonControl g_flushStaticButton;           // "Flush static"
extern IntParameter g_mainWindowX;                  // "MAIN_WINDOW_X"
extern IntParameter g_mainWindowY;                  // "MAIN_WINDOW_Y"
extern StringParameter g_metaAuthor;                // "author"
extern StringParameter g_metaDate;                  // "date"
extern StringParameter g_metaVersion;               // "version"
extern StringParameter g_metaCopyright;             // "copyright"
extern StringParameter g_metaMsfs;                  // "MSFS"
// "lfolder0" .. "lfolder9": livery folders in priority order (stored only when not empty).
extern std::array<StringParameter, 10> g_lfolders;

// The lateral range (nautical miles) that AUTO_RANGE picks on the ground; the traffic filter
// and the extrapolation treat it specially.
inline constexpr int kAutoRangeGroundNm = 10;

// The port of a "PORT_NUMBER" text: plain decimal digits giving 1..65535, nothing else; else empty.
std::optional<std::uint16_t> gf_portNumberOf(std::string_view text);

// The lateral range beside "LATERAL_RANGE" (always set from its clamped value).
extern std::atomic<double> g_lateralRangeNm;
extern std::atomic<std::int32_t> g_lateralRangeMetres;
inline constexpr double kMetresPerNm = 1852.0;

// Sets "LATERAL_RANGE" to nm clamped into its limits and the two derived values; nothing
// is saved and no control is updated.
void gf_setLateralRange(std::int32_t nm);

// The six lists of stored keys, in the order the loader reads (and a new file holds) them.
struct ParameterLists {
  std::vector<BoolParameter*> bools;
  std::vector<CheckBoxParameter*> checkBoxes;
  std::vector<IntParameter*> ints;
  std::vector<IntEditParameter*> intEdits;
  std::vector<StringParameter*> strings;
  std::vector<StringEditParameter*> stringEdits;
};
const ParameterLists& gf_storedParameterLists();

// Every key and button object (stored or not), for checks over the whole table.
std::vector<Parameter*> gf_allParameters();
std::vector<ParameterControl*> gf_allControls();

// Puts every key back to its default (no save) and every control to the state of a new window: the
// start of a fresh run in tests.
void gf_resetAllParametersToDefaults();

}  // namespace kvt
