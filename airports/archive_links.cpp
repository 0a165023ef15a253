/*
 * Links an airport found in a scenery file to a file the archive already has, by writing a
 * one-line redirect instead of airport data. lf_linkArchivedAirport is the way in: it finds the
 * publisher of the BGL, fills the job's source fields and takes either the simaddon or the
 * third-party branch. Both branches look the code up in lists held in memory, build the archive
 * path and end in lf_writeRedirect. Nothing is downloaded here. The outcome goes back as the
 * return value, as report lines and, for third parties, as a stand count in the job.
 */
#include "airports/archive_links.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "airports/airport_file.h"
#include "airports/scan_files.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "platform/system/winsys.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "refdata/publisher.h"
#include "refdata/sim_install.h"

namespace kvt {

namespace fs = std::filesystem;

// Held for the whole of lf_linkArchivedAirport, so lookups and redirect writes of parallel scan
// jobs run one after another.
std::mutex g_airportLinkMutex;
std::atomic<bool> g_scanFoundAirports{false};

namespace {

const fs::path& lf_mySimaddon() { return gf_simTwin(g_mySimaddonFolder, g_mySimaddon2024Folder); }
const fs::path& lf_myThirdparty() { return gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder); }

// A publisher names a folder of the archive: no path separators, no dots alone, no control
// characters (the data base and the package manifests are outside input).
bool lf_isSafePublisher(const std::string& publisher) {
  // Two dots in a row are refused anywhere in the name, so "a..b" fails while "a.b" passes.
  if (publisher.empty() || publisher == "." || publisher == ".." || publisher.find("..") != std::string::npos)
    return false;
  return std::none_of(publisher.begin(), publisher.end(), [](char c) {
    // Where char is signed, bytes above 0x7F are negative and would count as control characters;
    // the cast lets accented names through.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '?' || c == '#' || c == '%';
  });
}

// Writes the redirect; a failure is reported and the airport counts as not linked.
bool lf_writeRedirect(AirportScanJob& job, const fs::path& folder, const std::string& link) {
  const fs::path file = gf_programPath(folder) / (job.data.icao + ".txt");
  const ScanWrite result = gf_writeScanFile(file, [&] {
    return gf_replaceScanFile(file, [&](std::ostream& out) {
      out << link << '\n';
      return true;
    });
  });
  if (result == ScanWrite::Written) return true;
  if (result == ScanWrite::NotOurs) {
    job.reportLines.push_back(fmt::format("===> {} kept: not written by the scan", file.string()));
  } else {
    job.reportLines.push_back(fmt::format("===> could not write {}", file.string()));
  }
  return false;
}

// The BGL path an airport file keeps: below the simulator's packages folder ("Community/pack/
// scenery/x.bgl"), never the local path, which names the user's folders, for the files users send
// in. A file outside the packages folder keeps its own name alone.
std::string lf_keptBglPath(const fs::path& bglPath) {
  // Normalising keeps a trailing separator as an empty last element; it is dropped so that the
  // bare folder is compared.
  fs::path packages = gf_simFolderPath({}).lexically_normal();
  if (packages.has_parent_path() && packages.filename().empty()) packages = packages.parent_path();
  const fs::path file = bglPath.lexically_normal();
  if (!packages.empty()) {
    const fs::path below = file.lexically_relative(packages);
    // The comparison is textual and does not touch the disk. With packages "/sim/Packages",
    // "/sim/Packages/Community/p/x.bgl" gives "Community/p/x.bgl", while "/other/x.bgl" gives
    // "../../other/x.bgl" and falls through to the bare name. Another drive gives an empty path.
    if (!below.empty() && *below.begin() != ".." && !below.is_absolute()) {
      std::string text = win32::gf_pathText(below);
      // Elsewhere than on Windows a backslash is an ordinary character of a file name and stays.
      if constexpr (fs::path::preferred_separator != '/') std::replace(text.begin(), text.end(), '\\', '/');
      return text;
    }
  }
  return win32::gf_pathText(file.filename());
}

}  // namespace

std::string lf_simaddonLinkPath(const std::string& icao) { return "archive/simaddon/" + icao + ".xml"; }

std::string lf_thirdpartyLinkPath(const std::string& publisher, const std::string& icao) {
  // An empty result means refused, and lf_linkThirdparty tests for it. Otherwise "Some Name" and
  // "EHAM" give "archive/thirdparty/Some%20Name/EHAM.xml"; as '%' is refused in names, each "%20"
  // stands for a blank.
  if (!lf_isSafePublisher(publisher)) return {};
  std::string escaped;
  for (const char c : publisher) {
    if (c == ' ') escaped += "%20";
    else escaped += c;
  }
  return "archive/thirdparty/" + escaped + "/" + icao + ".xml";
}

bool lf_linkSimaddon(AirportScanJob& job) {
  // This branch has no stand count, so archivedStands keeps the 0 set by the caller.
  if (g_simaddonAirports20.count(job.data.icao) == 0) {
    job.reportLines.push_back(fmt::format("{} does not exist as simaddon", job.data.icao));
    return false;
  }
  const std::string link = lf_simaddonLinkPath(job.data.icao);
  if (!lf_writeRedirect(job, lf_mySimaddon(), link)) return false;
  job.reportLines.push_back(fmt::format("{} airport {} linked to {}", "simaddon", job.data.icao, link));
  return true;
}

bool lf_linkThirdparty(AirportScanJob& job) {
  const std::string link = lf_thirdpartyLinkPath(job.data.publisher, job.data.icao);
  const auto& lists = g_msfs2020.value() ? g_thirdParties20 : g_thirdParties24;
  bool listed = false;
  for (const ThirdPartyAirports& list : lists) {
    // A list of this publisher without the code does not end the search; a later list may still
    // match.
    if (list.pub != job.data.publisher) continue;
    int count = 0;
    // The count lives outside the predicate because any_of takes its predicate by value.
    const matchArptEntry matches(job.data.publisher, job.data.icao, count);
    if (std::any_of(list.arpts.begin(), list.arpts.end(), matches)) {
      job.archivedStands = count;
      listed = true;
      break;
    }
  }
  if (!listed || link.empty()) {
    job.reportLines.push_back(
        fmt::format("thirdparty {}{} does not exist", gf_shownText(job.data.publisher), job.data.icao));
    return false;
  }
  if (!lf_writeRedirect(job, lf_myThirdparty(), link)) return false;
  job.reportLines.push_back(fmt::format("thirdparty airport {} linked to {}", job.data.icao, link));
  return true;
}

bool lf_linkArchivedAirport(AirportScanJob& job, const fs::path& bglPath) {
  std::lock_guard lock(g_airportLinkMutex);
  job.archivedStands = 0;
  const PublisherInfo info = gf_findPublisher(bglPath.string());
  // Only the shortened path is kept, while the publisher search above needs the full one. These
  // fields are filled even when no link results.
  job.data.bglPath = lf_keptBglPath(bglPath);
  job.data.publisher = info.publisher;
  job.data.manufacturer = info.manufacturer;
  job.data.creator = info.creator;
  bool linked = false;
  if (info.publisher == "unknown") {
    linked = false;
  } else if (info.publisher == "simaddon") {
    linked = lf_linkSimaddon(job);
  } else {
    linked = lf_linkThirdparty(job);
  }
  if (linked) g_scanFoundAirports.store(true);
  return linked;
}

}  // namespace kvt
