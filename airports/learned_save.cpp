#include "airports/learned_save.h"

#include <fmt/format.h>

#include <system_error>

#include "airports/airport_sources.h"
#include "airports/learned_merge.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/ui_seam.h"

namespace kvt {

namespace {

namespace fs = std::filesystem;

// Copies a learned file that was not merged whole to a backup before the save replaces it; false
// when it cannot be kept (then the save must not overwrite it). The file itself stays in place
// until the new one is renamed over it, so a learned file is there at every instant.
bool lf_keepUnmergedFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return !ec;
  bool made = false;
  const fs::path backup = gf_keepBackup(file, made);
  if (backup.empty()) {
    gf_logMarkedLine(fmt::format("learned file {} was not merged and cannot be kept: not saved over",
                                 gf_shownText(file.string(), kMaxShownPathBytes)));
    return false;
  }
  gf_logMarkedLine(fmt::format("learned file {} was not merged, kept as {}",
                               gf_shownText(file.string(), kMaxShownPathBytes),
                               gf_shownText(backup.string(), kMaxShownPathBytes)));
  return true;
}

}  // namespace

fs::path lf_publisherLearnedFolder(const std::string& publisher) {
  const fs::path& root = gf_simTwin(g_learnedFolder, g_learned2024Folder);
  if (publisher == "stock") return root / "stock";
  if (publisher == "simaddon") return root / "simaddon";
  return root / "thirdparty" / gf_publisherFolderName(publisher);
}

AirportFileData lf_learnedFileData() {
  AirportFileData data;
  data.icao = g_parkAirport.value();
  data.airportName = g_parkAirportInfo.airportName;
  data.publisher = g_parkAirportInfo.publisher;
  data.altitude = g_parkAirportInfo.altitude;
  data.handmade = g_handmade;
  data.keptEntries = g_learnedFile.keptEntries;
  for (const ParkPosition& stand : g_parkPositions) {
    if (g_handmade) {
      data.stands.push_back(stand);
      continue;
    }
    std::size_t learned = 0;
    for (const StandOption& o : stand.options)
      if (o.learned) ++learned;
    if (!stand.manual && learned == 0 && !stand.radiusChanged && !stand.cargoChanged) continue;
    ParkPosition copy;
    copy.name = stand.name;
    copy.lat = stand.lat;
    copy.lon = stand.lon;
    copy.heading = stand.heading;
    copy.radius = stand.radius;
    copy.manual = stand.manual;
    copy.radiusChanged = stand.radiusChanged;
    copy.cargoChanged = stand.cargoChanged;
    copy.cargo = stand.cargo;
    copy.ramp = stand.ramp;
    copy.heli = stand.heli;
    copy.options.reserve(learned);
    for (const StandOption& o : stand.options)
      if (o.learned) copy.options.push_back(o);
    data.stands.push_back(std::move(copy));
  }
  if (g_handmade) {
    const std::uint64_t q = lf_QualityFactor(g_parkPositions);
    data.realQuality = gf_realQuality(q);
    data.softQuality = gf_softQuality(q);
  }
  return data;
}

void gf_saveAirportFile() {
  const AirportFileData data = lf_learnedFileData();
  fs::path relative = g_learnedFile.path;
  if (relative.empty() && gf_isSafeIcao(data.icao))
    relative = lf_publisherLearnedFolder(data.publisher) / (data.icao + ".xml");
  const fs::path file = gf_programPath(relative);
  const std::string time = gf_asciiTime(gf_nowSeconds()).substr(11, 8);
  bool written = false;
  std::error_code ec;
  if (relative.empty()) ec = std::make_error_code(std::errc::invalid_argument);  // no code that may name a file
  else fs::create_directories(file.parent_path(), ec);
  const bool keep = g_learnedFile.state != LearnedState::Merged && !g_learnedFile.backupMade;
  if (!ec && (!keep || lf_keepUnmergedFile(file))) {
    if (keep) g_learnedFile.backupMade = true;  // a failed write below needs no second copy
    written = gf_writeApf(data, file, kLearnedFile);
    if (written) {
      // What the file holds now is this visit's whole learning: a later save replaces it freely.
      g_learnedFile.state = LearnedState::Merged;
      g_learnedFile.backupMade = false;
    }
  }
  if (written) {
    const int updates = g_learnedUpdates.load();
    gf_showMessage(fmt::format("{}{} \"{}\" saved with {} update{} {}", time, g_handmade ? " handmade" : "",
                               gf_shownText(relative.string(), kMaxShownPathBytes), updates,
                               updates == 1 || updates < 0 ? "" : "s",
                               g_parameterChanged.load() ? "and one or more parameter changes" : ""),
                   true);
  } else {
    gf_showMessage(
        fmt::format("{} saving \"{}\" did not succeed", time, gf_shownText(relative.string(), kMaxShownPathBytes)),
        true);
    gf_logMarkedLine(fmt::format("what was learned at {} is not saved", data.icao));
  }
  g_learnedUpdates.store(0);
  g_parameterChanged.store(false);
}

}  // namespace kvt
