/*
 * Locates the simulator's packages folder by probing the disk. The folder below the roaming
 * application data is tried first; failing that, the first UserCfg.opt found in a fixed list of
 * places is read for its packages path. Either result counts only when it holds the community
 * folder and the official folder of the running generation. The generation setting picks the names
 * throughout, so it has to be right before any of these calls.
 */
#include "refdata/sim_install.h"

#include <fmt/format.h>

#include <array>
#include <system_error>
#include <string_view>
#include <vector>

#include "core/folders.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/text.h"
#include "core/text_files.h"
#include "platform/system/winsys.h"

namespace kvt {

namespace {

constexpr std::string_view kUserCfgName = "UserCfg.opt";
constexpr std::string_view kPackagesPathKey = "InstalledPackagesPath";
constexpr std::string_view kDashboardFamily = "Microsoft.FlightDashboard_8wekyb3d8bbwe";

std::string_view lf_storeFamily(bool msfs2020) {
  return msfs2020 ? "Microsoft.FlightSimulator_8wekyb3d8bbwe" : "Microsoft.Limitless_8wekyb3d8bbwe";
}

std::string_view lf_roamingFolder(bool msfs2020) {
  return msfs2020 ? "Microsoft Flight Simulator" : "Microsoft Flight Simulator 2024";
}

// The file system's existence query, where a name too long to look up is a name that is not there
// (the texts come from another program's file or the user); other failures throw as the plain query.
bool lf_exists(const std::filesystem::path& path) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (ec == std::errc::filename_too_long) return false;
  if (ec) throw std::filesystem::filesystem_error("exists", path, ec);
  return exists;
}

struct Candidate {
  std::string_view label;
  std::filesystem::path path;
};

std::filesystem::path lf_findUserCfg(bool msfs2020) {
  const std::filesystem::path local = gf_getShellFolder(win32::CSIDL_LOCAL_APPDATA);
  const std::filesystem::path roaming = gf_getShellFolder(win32::CSIDL_APPDATA);
  // The order is the priority: the search ends at the first existing file, and later places are
  // not tried even when that file names no usable folder. The last two places are the same for
  // both generations.
  const std::array<Candidate, 4> candidates{{
      {"Store", local / "Packages" / lf_storeFamily(msfs2020) / "LocalCache" / kUserCfgName},
      {"Steam1", roaming / lf_roamingFolder(msfs2020) / kUserCfgName},
      {"Steam2", local / "Packages" / kDashboardFamily / "LocalCache" / kUserCfgName},
      {"Boxed", local / "MSFSPackages" / kUserCfgName},
  }};
  for (const auto& c : candidates) {
    if (lf_exists(c.path)) return c.path;
    gf_logLine(fmt::format("MSFS detection, no {}:{}", c.label, c.path.string()));
  }
  return {};
}

std::filesystem::path lf_packagesPathOf(const std::filesystem::path& userCfg) {
  if (userCfg.empty()) {
    gf_logLine("No UserCfg.opt found?");
    return {};
  }
  std::filesystem::path result;
  for (const auto& line : gf_readAllLines(userCfg).value_or(std::vector<std::string>{})) {
    if (line.find(kPackagesPathKey) == std::string::npos) continue;
    const std::filesystem::path value = win32::gf_textPath(gf_betweenQuotes(line));
    // A named folder that does not exist is dropped here, so the caller gets either an existing
    // path or an empty one.
    if (!value.empty() && lf_exists(value)) result = value;
    break;  // only the first key line counts
  }
  gf_logLine(fmt::format("UserCfg.opt: InstalledPackagesPath={}", result.empty() ? "???" : result.string()));
  return result;
}

}  // namespace

bool gf_isValidPackagesFolder(const std::filesystem::path& folder) {
  if (folder.empty() || !lf_exists(folder)) return false;
  if (!lf_exists(folder / g_communityFolderName)) return false;
  return lf_exists(folder / (g_msfs2020.value() ? g_officialFolderName : g_official2024FolderName));
}

std::filesystem::path gf_findPackagesFolder() {
  const bool msfs2020 = g_msfs2020.value();
  const std::filesystem::path steamPackages =
      gf_getShellFolder(win32::CSIDL_APPDATA) / lf_roamingFolder(msfs2020) / "Packages";
  if (lf_exists(steamPackages)) {
    gf_logLine(fmt::format("Steam packages:{}", steamPackages.string()));
    if (gf_isValidPackagesFolder(steamPackages)) return steamPackages;
  }
  const std::filesystem::path fromCfg = lf_packagesPathOf(lf_findUserCfg(msfs2020));
  // An empty path from any failed step before is refused by this check, so it needs no test of its
  // own.
  if (gf_isValidPackagesFolder(fromCfg)) return fromCfg;
  return {};
}

// sub has to be relative: joining an absolute path with operator/ would discard the install
// folder.
std::filesystem::path gf_simFolderPath(const std::filesystem::path& sub) {
  return win32::gf_textPath(g_msfs2020.value() ? g_msfsInstallPath.value() : g_msfs2024InstallPath.value()) / sub;
}

}  // namespace kvt
