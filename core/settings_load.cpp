// Settings loading and version migration.
#include "core/settings_load.h"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "core/version.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// The first version whose add-on data package layout is current.
constexpr Version kAddonLayoutVersion{10, 0, 0};
// MAX_LIVE's old default, replaced by "no limit" (-1).
constexpr std::int32_t kOldMaxLiveDefault = 300;

constexpr std::array<const char*, 17> kOldKeys = {"AFG_AUTOMATIC",
                                                  "afolder0",
                                                  "afolder1",
                                                  "afolder2",
                                                  "afolder3",
                                                  "afolder4",
                                                  "afolder5",
                                                  "afolder6",
                                                  "afolder7",
                                                  "afolder8",
                                                  "afolder9",
                                                  "ARCHIVE_VERSION",
                                                  "AIG_VERSION",
                                                  "DBASE_VERSION",
                                                  "DATA_CHECKED_AT_DATE",
                                                  "AUTO_RANGE_FLIGHT_LEVEL",
                                                  "DEFAULT_PARKING_PERCENTAGR"};

void lf_storeRunningVersion() { g_programVersionKey.set(g_programVersion.toString()); }

void lf_removeStaleInstaller() {
  fs::path installer = gf_programPath(g_installerPath);
  std::error_code ec;
  if (!fs::exists(installer, ec)) return;
  fs::remove(installer, ec);
  // A left-over installer is harmless: log it rather than fail every start.
  if (ec) gf_logMarkedLine(fmt::format("could not remove {}: {}", installer.string(), ec.message()));
}

void lf_resetAddonPackage() {
  fs::path folder = gf_programPath(g_mySimaddon2024Folder);
  if (gf_pathExists(folder)) {  // throws filesystem_error "exists"
    gf_removeFilesInFolder(folder);
    gf_removePath(folder);  // throws filesystem_error "remove"
  }
  gf_setBoolParameter(g_scanLiveries, true);
  gf_setBoolParameter(g_scanAirports, true);
}

}  // namespace

void gf_versionUpdate() {
  std::string stored = g_programVersionKey.value();
  if (stored == g_programVersionKey.defaultValue) {
    lf_storeRunningVersion();
    return;
  }
  const std::optional<Version> known = gf_dottedVersion(stored);
  if (!known) {
    // Hand-edited or garbled: an unknown version is no reason to clear what older versions left.
    gf_logMarkedLine(fmt::format("{} stored as \"{}\" is no version, taken as unknown", g_programVersionKey.name,
                                 gf_quoted(stored)));
    lf_storeRunningVersion();
    return;
  }
  const Version old = *known;
  if (!(old < g_programVersion)) {
    if (old != g_programVersion) lf_storeRunningVersion();  // a downgrade only stores the version
    return;
  }
  gf_log(fmt::format("This is a version update from {} -> {}", old.toString(), g_programVersion.toString()));
  lf_removeStaleInstaller();
  if (old < kAddonLayoutVersion) lf_resetAddonPackage();
  for (const char* name : kOldKeys) StringParameter(name, "").remove();
  if (g_maxLive.value() == kOldMaxLiveDefault) {
    g_maxLive.setValue(-1);
    gf_showIntParameter(g_maxLive);
    gf_logLine("Changed the old default Max Live value 300 into the new default value of -1");
  }
  lf_storeRunningVersion();  // only now: a failed step above runs again at the next start
}

void gf_readAllParameters() {
  gf_readParameters(gf_storedParameterLists());
  gf_versionUpdate();
  gf_setLateralRange(g_lateralRange.value());
}

}  // namespace kvt
