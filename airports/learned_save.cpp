#include "airports/learned_save.h"

#include <fmt/format.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "airports/airport_sources.h"
#include "airports/learned_merge.h"
#include "airports/off_loop_work.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/settings_store.h"
#include "core/ui_seam.h"

namespace kvt {

namespace {

namespace fs = std::filesystem;

// The saves handed to the worker, in the order they were asked; each gives what it logged and
// showed. Main-loop thread (the stop thread once the main loop has stopped).
std::deque<OffLoopTask<MainLoopSteps>> g_learnedSaves;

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

std::size_t lf_learnedOptions(const ParkPosition& stand) {
  std::size_t learned = 0;
  for (const StandOption& o : stand.options)
    if (o.learned) ++learned;
  return learned;
}

// A stand the learned file of a drawn airport carries: one added by hand, changed or with learned uses.
bool lf_isCarried(const ParkPosition& stand, std::size_t learned) {
  return stand.manual || learned > 0 || stand.radiusChanged || stand.cargoChanged;
}

// The stand's name, place and flags as the learned file carries them, without options.
ParkPosition lf_carriedPlace(const ParkPosition& stand) {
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
  return copy;
}

void lf_setHandmadeQuality(AirportFileData& data, const std::vector<ParkPosition>& stands) {
  const std::uint64_t q = lf_QualityFactor(stands);
  data.realQuality = gf_realQuality(q);
  data.softQuality = gf_softQuality(q);
}

// The same content as lf_addLearnedStands gives, taken over from stands the save owns.
void lf_takeLearnedStands(AirportFileData& data, std::vector<ParkPosition>& stands) {
  if (data.handmade) {
    lf_setHandmadeQuality(data, stands);
    data.stands = std::move(stands);
    return;
  }
  for (ParkPosition& stand : stands) {
    const std::size_t learned = lf_learnedOptions(stand);
    if (!lf_isCarried(stand, learned)) continue;
    ParkPosition carried = lf_carriedPlace(stand);
    carried.options.reserve(learned);
    for (StandOption& o : stand.options)
      if (o.learned) carried.options.push_back(std::move(o));
    data.stands.push_back(std::move(carried));
  }
}

void lf_showOutcome(const LearnedSave& save, bool written, MainLoopSteps* steps) {
  const std::string shownPath = gf_shownText(save.relative.string(), kMaxShownPathBytes);
  if (written) {
    const int updates = save.updates;
    std::string text = fmt::format(
        "{}{} \"{}\" saved with {} update{} {}", save.time, save.data.handmade ? " handmade" : "", shownPath, updates,
        updates == 1 || updates < 0 ? "" : "s", save.parameterChanged ? "and one or more parameter changes" : "");
    gf_onMainLoop(steps, [text = std::move(text)] { gf_showMessage(text, true); });
    return;
  }
  std::string text = fmt::format("{} saving \"{}\" did not succeed", save.time, shownPath);
  gf_onMainLoop(steps, [text = std::move(text)] { gf_showMessage(text, true); });
  gf_logMarkedLine(fmt::format("what was learned at {} is not saved", save.data.icao));
}

// What the save did: a backup of the unmerged file is there now; the new file was written.
struct LearnedSaveOutcome {
  bool backupKept = false;
  bool written = false;
};

// The stands' learned content into the file's data (the stands stay untouched).
void lf_addLearnedStands(AirportFileData& data, const std::vector<ParkPosition>& stands) {
  if (data.handmade) {
    data.stands.insert(data.stands.end(), stands.begin(), stands.end());
    lf_setHandmadeQuality(data, stands);
    return;
  }
  for (const ParkPosition& stand : stands) {
    const std::size_t learned = lf_learnedOptions(stand);
    if (!lf_isCarried(stand, learned)) continue;
    ParkPosition carried = lf_carriedPlace(stand);
    carried.options.reserve(learned);
    for (const StandOption& o : stand.options)
      if (o.learned) carried.options.push_back(o);
    data.stands.push_back(std::move(carried));
  }
}

// Writes the file, any thread; its messages and log lines go through steps (nullptr: shown at once).
LearnedSaveOutcome lf_writeLearnedSave(const LearnedSave& save, MainLoopSteps* steps) {
  LearnedSaveOutcome outcome;
  std::error_code ec;
  if (save.relative.empty()) ec = std::make_error_code(std::errc::invalid_argument);  // no code that may name a file
  else fs::create_directories(save.file.parent_path(), ec);
  if (!ec && (!save.keepUnmerged || lf_keepUnmergedFile(save.file))) {
    outcome.backupKept = save.keepUnmerged;  // a failed write below needs no second copy
    outcome.written = gf_writeApf(save.data, save.file, kLearnedFile);
  }
  lf_showOutcome(save, outcome.written, steps);
  return outcome;
}

// The save on the worker: its stands are consumed and freed there, its lines held for the main loop.
MainLoopSteps lf_saveOnWorker(LearnedSave& save, std::vector<ParkPosition>& stands) {
  MainLoopSteps steps;
  {
    const MainLoopSteps::Capture capture(steps);
    try {
      lf_takeLearnedStands(save.data, stands);
      lf_writeLearnedSave(save, &steps);
    } catch (const std::exception& e) {
      // Told as a failed save, so that the loss is never silent.
      gf_logLine(fmt::format("exception off the main loop: {}", gf_shownText(e.what())));
      lf_showOutcome(save, false, &steps);
    }
  }
  { const std::vector<ParkPosition> freed = std::move(stands); }
  { const AirportFileData freed = std::move(save.data); }
  return steps;
}

}  // namespace

fs::path lf_publisherLearnedFolder(const std::string& publisher) {
  const fs::path& root = gf_simTwin(g_learnedFolder, g_learned2024Folder);
  if (publisher == "stock") return root / "stock";
  if (publisher == "simaddon") return root / "simaddon";
  return root / "thirdparty" / gf_publisherFolderName(publisher);
}

LearnedSave gf_askLearnedSave(std::vector<std::string> keptEntries) {
  LearnedSave save;
  AirportFileData& data = save.data;
  data.icao = g_parkAirport.value();
  data.airportName = g_parkAirportInfo.airportName;
  data.publisher = g_parkAirportInfo.publisher;
  data.altitude = g_parkAirportInfo.altitude;
  data.handmade = g_handmade;
  data.keptEntries = std::move(keptEntries);
  data.meta = gf_currentMeta();
  data.settings = gf_currentLearnedSettings();
  save.relative = g_learnedFile.path;
  if (save.relative.empty() && gf_isSafeIcao(data.icao))
    save.relative = lf_publisherLearnedFolder(data.publisher) / (data.icao + ".xml");
  save.file = gf_programPath(save.relative);
  save.time = gf_asciiTime(gf_nowSeconds()).substr(11, 8);
  save.keepUnmerged = g_learnedFile.state != LearnedState::Merged && !g_learnedFile.backupMade;
  save.updates = g_learnedUpdates.exchange(0);
  save.parameterChanged = g_parameterChanged.exchange(false);
  return save;
}

void gf_saveAirportFile() {
  LearnedSave save = gf_askLearnedSave(g_learnedFile.keptEntries);
  lf_addLearnedStands(save.data, g_parkPositions);
  const LearnedSaveOutcome outcome = lf_writeLearnedSave(save, nullptr);
  if (outcome.backupKept) g_learnedFile.backupMade = true;
  if (outcome.written) {
    // What the file holds now is this visit's whole learning: a later save replaces it freely.
    g_learnedFile.state = LearnedState::Merged;
    g_learnedFile.backupMade = false;
  }
}

void gf_saveAirportFileOffLoop(LearnedSave save, std::vector<ParkPosition> stands) {
  struct Held {
    LearnedSave save;
    std::vector<ParkPosition> stands;
  };
  auto held = std::make_shared<Held>(Held{std::move(save), std::move(stands)});
  OffLoopTask<MainLoopSteps> task;
  if (task.start([held](const auto&) { return lf_saveOnWorker(held->save, held->stands); })) {
    g_learnedSaves.push_back(std::move(task));
    return;
  }
  // No worker to be had: written here, as it would be there, so that nothing learned is lost.
  lf_saveOnWorker(held->save, held->stands).run();
}

void gf_takeLearnedSaves() {
  while (!g_learnedSaves.empty()) {
    std::optional<MainLoopSteps> steps = g_learnedSaves.front().take();
    if (!steps && g_learnedSaves.front().active()) return;  // still being written
    g_learnedSaves.pop_front();
    if (steps) steps->run();
  }
}

bool gf_learnedSavesPending() { return !g_learnedSaves.empty(); }

void gf_finishLearnedSaves() {
  for (const OffLoopTask<MainLoopSteps>& save : g_learnedSaves) save.wait();
  gf_takeLearnedSaves();
}

}  // namespace kvt
