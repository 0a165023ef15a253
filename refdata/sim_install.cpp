#include "refdata/sim_install.h"

#include <fmt/format.h>

#include <array>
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

struct Candidate {
  std::string_view label;
  std::filesystem::path path;
};

std::filesystem::path lf_findUserCfg(bool msfs2020) {
  const std::filesystem::path local = gf_getShellFolder(win32::CSIDL_LOCAL_APPDATA);
  const std::filesystem::path roaming = gf_getShellFolder(win32::CSIDL_APPDATA);
  const std::array<Candidate, 4> candidates{{
      {"Store", local / "Packages" / lf_storeFamily(msfs2020) / "LocalCache" / kUserCfgName},
      {"Steam1", roaming / lf_roamingFolder(msfs2020) / kUserCfgName},
      {"Steam2", local / "Packages" / kDashboardFamily / "LocalCache" / kUserCfgName},
      {"Boxed", local / "MSFSPackages" / kUserCfgName},
  }};
  for (const auto& c : candidates) {
    if (std::filesystem::exists(c.path)) return c.path;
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
    const std::filesystem::path value = gf_betweenQuotes(line);
    // The text is another program's: a name the file system cannot even look up (too long, say)
    // is a folder that is not there.
    std::error_code ec;
    if (!value.empty() && std::filesystem::exists(value, ec)) result = value;
    break;  // only the first key line counts
  }
  gf_logLine(fmt::format("UserCfg.opt: InstalledPackagesPath={}", result.empty() ? "???" : result.string()));
  return result;
}

}  // namespace

bool gf_isValidPackagesFolder(const std::filesystem::path& folder) {
  if (folder.empty() || !std::filesystem::exists(folder)) return false;
  if (!std::filesystem::exists(folder / g_communityFolderName)) return false;
  return std::filesystem::exists(folder / (g_msfs2020.value() ? g_officialFolderName : g_official2024FolderName));
}

std::filesystem::path gf_findPackagesFolder() {
  const bool msfs2020 = g_msfs2020.value();
  const std::filesystem::path steamPackages =
      gf_getShellFolder(win32::CSIDL_APPDATA) / lf_roamingFolder(msfs2020) / "Packages";
  if (std::filesystem::exists(steamPackages)) {
    gf_logLine(fmt::format("Steam packages:{}", steamPackages.string()));
    if (gf_isValidPackagesFolder(steamPackages)) return steamPackages;
  }
  const std::filesystem::path fromCfg = lf_packagesPathOf(lf_findUserCfg(msfs2020));
  if (gf_isValidPackagesFolder(fromCfg)) return fromCfg;
  return {};
}

std::filesystem::path gf_simFolderPath(const std::filesystem::path& sub) {
  return std::filesystem::path(g_msfs2020.value() ? g_msfsInstallPath.value() : g_msfs2024InstallPath.value()) / sub;
}

}  // namespace kvt
