// The park-airport list: my_park_airports.txt in the airports folder, read at the run start and
// on "Re-read", extended by the airports of the user's own airport files, and written back one
// line at a time for its first entry.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "airports/park_airports.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_files.h"
#include "core/ui_seam.h"
#include "refdata/airport_list.h"

namespace kvt {

namespace {

namespace fs = std::filesystem;

// More entries than this cost the selection much processor time: the user is warned.
constexpr std::size_t kManyParkAirports = 3000;
// Largest list read: every airport of the world (about 44,000) with a long stand name is under 2 MB.
constexpr std::uintmax_t kMaxParkAirportListBytes = 4 * 1024 * 1024;

fs::path lf_listPath() { return g_airportsFolder / kParkAirportsFileName; }

// Why the list file is not read (it is then not written either, so it stays as the user left it);
// "" when it may be read.
std::string lf_listRefusal(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size <= kMaxParkAirportListBytes) return {};
  return fmt::format("{} is larger than {} MB ({} bytes)", kParkAirportsFileName, kMaxParkAirportListBytes >> 20, size);
}

// A stand name that the list file can hold: no comma and no line break.
bool lf_storableStand(const std::string& stand) { return stand.find_first_of(",\r\n") == std::string::npos; }

std::string lf_entryLine(const ParkAirportEntry& e, bool withComma) {
  if (!lf_storableStand(e.stand)) {
    gf_logMarkedLine(fmt::format("stand name \"{}\" of {} cannot be kept in {}", gf_shownText(e.stand),
                                 gf_shownText(e.icao), kParkAirportsFileName));
    return withComma ? e.icao + "," : e.icao;
  }
  if (withComma || !e.stand.empty()) return e.icao + "," + e.stand;
  return e.icao;
}

// The codes listed so far while a file is read (the "double" test without a walk of the list).
std::unordered_set<std::string>* g_readingCodes = nullptr;  // main-loop thread, during a read

}  // namespace

bool gf_isListedParkAirport(const std::string& icao) {
  if (g_readingCodes != nullptr) return g_readingCodes->contains(icao);
  return std::any_of(g_parkAirports.begin(), g_parkAirports.end(),
                     [&](const ParkAirportEntry& e) { return e.icao == icao; });
}

void lf_parseParkAirportLine(const std::string& line, bool& result) {
  const std::vector<std::string> fields = gf_splitCsv(line);
  if (fields.empty()) return;
  if (fields.size() >= 3) {
    gf_logMarkedLine(fmt::format("{}:{} wrong syntax, skipped", kParkAirportsFileName, gf_shownText(line)));
    return;
  }
  const std::optional<Airport> airport = gf_findAirport(fields[0]);
  if (!airport) {
    gf_showMessage(fmt::format("airport {} is unknown", gf_shownText(fields[0])), true);
    result = false;
    return;
  }
  if (gf_isListedParkAirport(fields[0])) {
    gf_logMarkedLine(fmt::format("{}:{} double, skipped", kParkAirportsFileName, fields[0]));
    return;
  }
  if (g_readingCodes != nullptr) g_readingCodes->insert(fields[0]);
  ParkAirportEntry entry{fields[0], fields.size() == 2 ? fields[1] : std::string(), airport->lat, airport->lon, 0};
  std::lock_guard lock(g_parkAirportsMutex);
  g_parkAirports.push_back(std::move(entry));
}

void lf_addThirdPartyParkAirports() {
  const fs::path folder = gf_programPath(gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder));
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory)
      gf_logMarkedLine(fmt::format("cannot read {}: {}", folder.string(), ec.message()));
    return;
  }
  std::vector<std::string> stems;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code fileEc;
    if (it->is_regular_file(fileEc)) stems.push_back(it->path().stem().string());
  }
  std::sort(stems.begin(), stems.end());  // the same order on every system
  int added = 0;
  for (const std::string& stem : stems) {
    if (gf_isListedParkAirport(stem)) continue;
    const std::optional<Airport> airport = gf_findAirport(stem);
    if (!airport) continue;
    if (g_readingCodes != nullptr) g_readingCodes->insert(stem);
    std::lock_guard lock(g_parkAirportsMutex);
    g_parkAirports.push_back(ParkAirportEntry{stem, "", airport->lat, airport->lon, 0});
    ++added;
  }
  if (added > 0)
    gf_logLine(fmt::format("{} park airport{} added from my_thirdparty folder(-s) ", added, added > 1 ? "s" : ""));
}

bool gf_readParkAirports() {
  {
    std::lock_guard lock(g_parkAirportsMutex);
    g_parkAirports.clear();
  }
  bool result = true;
  std::unordered_set<std::string> codes;
  g_readingCodes = &codes;
  const std::string refusal = lf_listRefusal(gf_programPath(lf_listPath()));
  if (!refusal.empty()) gf_logMarkedLine(refusal + ", not read");
  const std::optional<std::vector<std::string>> lines =
      refusal.empty() ? gf_readAllLines(gf_programPath(lf_listPath())) : std::nullopt;
  if (!lines && refusal.empty() && !fs::exists(gf_programPath(lf_listPath())))
    gf_logLine(lf_listPath().string() + " not found");
  if (lines)
    for (const std::string& line : *lines) lf_parseParkAirportLine(line, result);
  const std::size_t count = g_parkAirports.size();
  if (count > 0)
    gf_logLine(fmt::format("{} park airport{} read from \"{}\"", count, count > 1 ? "s" : "", kParkAirportsFileName));
  if (count > kManyParkAirports) {
    gf_showMessage(fmt::format("Warning: There are {} airports in {}; so many cost much processor time and may "
                               "cause stutters",
                               count, kParkAirportsFileName),
                   true);
  }
  lf_addThirdPartyParkAirports();
  g_readingCodes = nullptr;
  return result;
}

bool lf_updateParkAirportLine(std::string& line, const ParkAirportEntry& first) {
  const std::vector<std::string> fields = gf_splitCsv(line);
  if (fields.empty() || fields[0] != first.icao) return false;
  line = lf_entryLine(first, true);
  gf_logLine(fmt::format("{}:{},{} updated stand", kParkAirportsFileName, first.icao,
                         lf_storableStand(first.stand) ? gf_shownText(first.stand) : ""));
  return true;
}

void gf_saveParkAirport() {
  // One lock around the whole save: the SimConnect thread and the main loop never write the file
  // at the same time, and the first entry cannot change while it is written.
  std::lock_guard lock(g_parkAirportsMutex);
  if (g_parkAirports.empty()) return;
  const ParkAirportEntry& first = g_parkAirports.front();
  const fs::path path = gf_programPath(lf_listPath());
  if (const std::string refusal = lf_listRefusal(path); !refusal.empty()) {
    gf_logMarkedLine(refusal + ", not written");
    return;
  }
  std::optional<std::vector<std::string>> read = gf_readAllLines(path);
  std::vector<std::string> lines;
  const bool opened = read.has_value() || fs::exists(path);
  if (read) lines = std::move(*read);
  bool updated = false;
  for (std::string& line : lines) {
    if (lf_updateParkAirportLine(line, first)) {
      updated = true;
      break;
    }
  }
  if (!updated) {
    const std::string line = lf_entryLine(first, false);
    lines.insert(lines.begin(), line);
    if (opened) gf_logLine(fmt::format("{}:{} new entry", kParkAirportsFileName, gf_shownText(line)));
    else gf_logLine(fmt::format("{} created with {}", kParkAirportsFileName, gf_shownText(line)));
  }
  std::sort(lines.begin(), lines.end());
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!gf_writeLines(lines, path)) gf_logMarkedLine(fmt::format("could not write {}", path.string()));
}

}  // namespace kvt
