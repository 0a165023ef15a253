#include "airports/archive_links.h"

#include <fmt/format.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <unistd.h>

#include "airports/airport_file.h"
#include "airports/scan_files.h"
#include "core/bounded_documents.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "platform/system/winsys.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/lookups.h"
#include "refdata/publisher.h"
#include "refdata/sim_install.h"

namespace kvt {

namespace fs = std::filesystem;

std::mutex g_airportLinkMutex;
std::atomic<bool> g_scanFoundAirports{false};

namespace {

// The one airport whose generated file is never sent for offline learning: its publisher's
// own archived file is known to be better than anything the scenery gives.
constexpr const char* kNeverCopiedIcao = "KMCI";
constexpr const char* kNeverCopiedPublisher = "TropicalSim";
// A stock file shows enough learned traffic once it has learned over more weeks than this.
constexpr std::int32_t kMinLearnedWeeks = 5;
// Manufacturer or creator texts of this length or shorter say nothing about the scenery.
constexpr std::size_t kMinPublisherDataLength = 3;
// Where the request to send the copies goes.
constexpr const char* kSupportAddress = "airports@kestrove.net";

StockDownload g_stockDownload;  // start-up thread (set by tests before a scan)
std::atomic<int> g_downloadNumber{0};

const fs::path& lf_mySimaddon() { return gf_simTwin(g_mySimaddonFolder, g_mySimaddon2024Folder); }
const fs::path& lf_myThirdparty() { return gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder); }

// A publisher names a folder of the archive: no path separators, no dots alone, no control
// characters (the data base and the package manifests are outside input).
bool lf_isSafePublisher(const std::string& publisher) {
  if (publisher.empty() || publisher == "." || publisher == ".." || publisher.find("..") != std::string::npos)
    return false;
  return std::none_of(publisher.begin(), publisher.end(), [](char c) {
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
  fs::path packages = gf_simFolderPath({}).lexically_normal();
  if (packages.has_parent_path() && packages.filename().empty()) packages = packages.parent_path();
  const fs::path file = bglPath.lexically_normal();
  if (!packages.empty()) {
    const fs::path below = file.lexically_relative(packages);
    if (!below.empty() && *below.begin() != ".." && !below.is_absolute()) {
      std::string text = win32::gf_pathText(below);
      if constexpr (fs::path::preferred_separator != '/') std::replace(text.begin(), text.end(), '\\', '/');
      return text;
    }
  }
  return win32::gf_pathText(file.filename());
}

bool lf_downloadStock(const std::string& url, const fs::path& local) {
  if (g_stockDownload) return g_stockDownload(url, local);
  auto handle = gf_newCurlHandle();
  return handle && gf_downloadToFile(handle.get(), url, local, false);
}

}  // namespace

void gf_setStockDownload(StockDownload download) { g_stockDownload = std::move(download); }

std::string lf_simaddonLinkPath(const std::string& icao) { return "archive/simaddon/" + icao + ".xml"; }

std::string lf_thirdpartyLinkPath(const std::string& publisher, const std::string& icao) {
  if (!lf_isSafePublisher(publisher)) return {};
  std::string escaped;
  for (const char c : publisher) {
    if (c == ' ') escaped += "%20";
    else escaped += c;
  }
  return "archive/thirdparty/" + escaped + "/" + icao + ".xml";
}

bool lf_linkSimaddon(AirportScanJob& job) {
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
    if (list.pub != job.data.publisher) continue;
    int count = 0;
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

bool gf_suitableForOfflineLearning(const std::string& icao) {
  const std::string url = gf_simDownloadUrl(true) + "archive/stock/" + icao + ".xml";
  // A name of our own for the download: a file of the user's is never written over.
  const fs::path local = gf_programPath(g_outputFolder) /
                         fmt::format("stock-{}-{}-{}.xml.part", icao, ::getpid(), g_downloadNumber.fetch_add(1));
  bool suitable = false;
  bool loaded = false;
  if (lf_downloadStock(url, local)) {
    pugi::xml_document doc;
    if (gf_loadBoundedXmlFile(doc, local)) {
      loaded = true;
      const auto real = lf_intParameter(doc, "Qf_real");
      const auto soft = lf_intParameter(doc, "Qf_soft");
      const auto week = lf_intParameter(doc, "WEEK");
      suitable = ((real && *real >= 0) || (soft && *soft >= 0)) && week && *week > kMinLearnedWeeks;
    }
  }
  std::error_code error;
  fs::remove(local, error);
  if (!loaded) gf_logMarkedLine(fmt::format("{} Not suitable for offline learning", icao));
  return suitable;
}

std::string gf_compareAirportPublisher(const fs::path& path) {
  pugi::xml_document doc;
  if (!gf_loadBoundedXmlFile(doc, path)) return fmt::format("\"{}\" not found", path.string());
  const auto publisher = lf_stringParameter(doc, "publisher");
  if (!publisher || *publisher != "unknown") return {};
  const auto manufacturer = lf_stringParameter(doc, "manufacturer");
  const auto creator = lf_stringParameter(doc, "creator");
  if ((manufacturer && manufacturer->size() > kMinPublisherDataLength) ||
      (creator && creator->size() > kMinPublisherDataLength)) {
    return {};
  }
  return fmt::format("{}={}, {}={}", "manufacturer", gf_shownText(manufacturer.value_or("")), "creator",
                     gf_shownText(creator.value_or("")));
}

void lf_copyForOfflineLearning() {
  const fs::path source = gf_programPath(lf_myThirdparty());
  const fs::path target = gf_programPath(gf_simTwin(g_tbloFolder, g_tblo2024Folder));
  // File-system trouble here (a copy held open by another program, a file where the folder
  // should be) is reported; it never ends the scan.
  try {
    std::vector<std::string> codes = gf_listXmlFiles(source);
    // Only the running generation's copies are made anew; the other's may not be sent yet.
    fs::remove_all(target);
    if (codes.empty()) return;
    fs::create_directories(target);
    int count = 0;
    for (const std::string& icao : codes) {
      const fs::path file = source / (icao + ".xml");
      if (!gf_isScanWrittenFile(file)) continue;  // the user's own file, not ours to send
      try {
        if (icao == kNeverCopiedIcao && gf_readPublisher(file) == kNeverCopiedPublisher) {
          gf_removeScanFile(file);
          continue;
        }
        if (!gf_suitableForOfflineLearning(icao)) continue;
        if (!gf_compareAirportPublisher(file).empty()) continue;
        const fs::path copy = target / (icao + ".xml");
        std::error_code error;
        if (fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error)) {
          gf_logLine(fmt::format("{} copied to {}", icao, copy.string()));
          ++count;
          if (fs::exists(source / (icao + ".txt"))) gf_removeScanFile(file);
        } else {
          gf_logMarkedLine(fmt::format("\"{}\" failed to copy \"{}\"", copy.string(), file.string()));
        }
      } catch (const fs::filesystem_error& e) {
        gf_logMarkedLine(fmt::format("offline-learning copy of {}: {}", icao, e.what()));
      }
    }
    if (count > 0) {
      g_offlineLearningCopies.fetch_add(count);
      gf_logLine("");
      gf_logMarkedLine(
          fmt::format("Please zip the folder {} and send it to {}: its airports will then learn "
                      "without traffic for every user.",
                      target.string(), kSupportAddress));
    } else {
      gf_logLine("All your third party airports are done, no off line learning needed.");
      fs::remove_all(target);
    }
  } catch (const fs::filesystem_error& e) {
    gf_logMarkedLine(fmt::format("offline-learning copies in {}: {}", target.string(), e.what()));
  }
}

}  // namespace kvt
