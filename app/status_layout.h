#pragma once
// Rows of the controls area and the ids of its controls. Each setting's control sits on one of the
// ten rows; its labels are painted on the same row.

#include <cstdint>

namespace kvt {

inline constexpr int kRowInstallPath = 119;
inline constexpr int kRowScanLiveries = 147;
inline constexpr int kRowScanAirports = 175;
inline constexpr int kRowMatching = 203;
inline constexpr int kRowRange = 231;
inline constexpr int kRowCallsigns = 259;
inline constexpr int kRowCollision = 287;
inline constexpr int kRowMaxPark = 315;
inline constexpr int kRowDestination = 343;
inline constexpr int kRowParkOptions = 371;

// Control ids (also the command ids of their clicks).
enum ControlId : std::uint16_t {
  kIdAlwaysOnTop = 32771,
  kIdGuidChanges = 32773,
  kIdCallsign2ObjectId = 32774,
  kIdAerowinx = 32775,
  kIdLearnSoft = 32777,
  kIdNavLights = 32778,
  kIdLog = 32779,
  kIdAllInstallPath = 32788,
  kIdMsfs2020 = 32790,
  kIdScanLiveries = 32797,
  kIdLigAutomatic = 32798,
  kIdLigPrioritize = 32799,
  kIdSuppressStub = 32800,
  kIdScanAirports = 32802,
  kIdMatchingDepth = 32808,
  kIdLightAircraft = 32809,
  kIdHelicopters = 32810,
  kIdHighPerf = 32811,
  kIdLateralRange = 32818,
  kIdAutoRange = 32819,
  kIdAutoRangeAboveHeight = 32820,
  kIdMaxLive = 32821,
  kIdCallsignObjectIds = 32822,
  kIdBlockCallsign = 32828,
  kIdUnblock = 32829,
  kIdCollisionUserAir = 32833,
  kIdCollisionUserGnd = 32834,
  kIdCollisionLiveParked = 32835,
  kIdReRead = 32838,
  kIdDestination = 32840,
  kIdAirportRange = 32841,
  kIdAirportHeight = 32842,
  kIdParkingPercentage = 32848,
  kIdInitialLoadOnly = 32850,
  kIdParkSoft = 32851,
  kIdParkFake = 32852,
  kIdWeek = 32854,
  kIdMaxFitFl = 32855,
  kIdFlushStatic = 32857,
  kIdCustomMaxPark = 32865,
};

}  // namespace kvt
