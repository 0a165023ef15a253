/*
 * Loads an airport in two halves, so that slow file work can run away from the main loop. The read
 * half fetches and parses the airport file, merges the learned file or its backup, rates and
 * numbers the stands, and collects results and log lines in an ApfRead. The apply half copies
 * these into the globals, settings and controls in a fixed order and installs the stands in one
 * locked step. A read that stopped early still hands over what it had found, but its stands are
 * not installed.
 */
#include "airports/park_loading.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <mutex>
#include <system_error>

#include "airports/airport_file.h"
#include "airports/airport_sources.h"
#include "airports/learned_merge.h"
#include "airports/learned_settings.h"
#include "airports/park_airports.h"
#include "core/bounded_documents.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/parameter.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "core/status_snapshot.h"
#include "core/ui_seam.h"

namespace kvt {

ParkAirportInfo g_parkAirportInfo;
LearnedFile g_learnedFile;
std::uint64_t g_parkAirportQuality = kNoQuality;
bool g_handmade = false;
std::atomic<int> g_learnedUpdates{0};
std::atomic<bool> g_softLearningAllowed{false};

namespace {

namespace fs = std::filesystem;

// Quality scores: per option in use, its cap, the base of a used stand, per weekday, per half hour
// and the cap on half hours; the mean score times the factor gives 0..100.
constexpr std::int64_t kScorePerOption = 20;
constexpr std::int64_t kMaxOptionScore = 4000;
constexpr std::int64_t kUsedStandScore = 10000;
constexpr std::int64_t kScorePerWeekday = 100;
constexpr std::int64_t kScorePerHalfHour = 2;
constexpr std::int64_t kMaxHalfHours = 600;
// The highest score of a stand is 4000 + 10000 + 700 + 1200 = 15900, which this factor turns into
// 99.375, rounded to 99.
constexpr double kQualityFactor = 0.00625;
constexpr std::int32_t kMaxQuality = 100;
// Quality below this (real) shows the soft quality beside it.
constexpr std::int32_t kPoorRealQuality = 45;

// Collects the real or the soft options of one stand. Three options on two weekdays with 40 half
// hours score 60 + 10000 + 200 + 80 = 10340.
struct KindScore {
  std::int64_t options = 0;
  unsigned weekdays = 0;  // bit d for weekday d
  std::int64_t halfHours = 0;
  std::int64_t score() const {
    // A stand without counted options must score 0 here, or it would still get the base of a used
    // stand.
    if (options == 0) return 0;
    return std::min(kScorePerOption * options, kMaxOptionScore) + kUsedStandScore +
           kScorePerWeekday * std::popcount(weekdays) + kScorePerHalfHour * std::min(halfHours, kMaxHalfHours);
  }
};

// Needs at least one stand, as it divides by their number. One stand scoring 10340 gives 64.6, so
// 65; with a second, unused stand the mean is 5170 and the result 32.
std::int32_t lf_meanQuality(std::int64_t sum, std::size_t stands) {
  const double q = static_cast<double>(sum) / static_cast<double>(stands) * kQualityFactor;
  return static_cast<std::int32_t>(std::clamp<long>(std::lround(q), 0, kMaxQuality));
}

// The list and its generation change under one lock, so a thread holding the mutex never sees new
// stands with the old number.
void lf_installStands(std::vector<ParkPosition>&& stands) {
  std::lock_guard lock(g_parkPositionsMutex);
  g_parkPositions = std::move(stands);
  ++g_parkPositionsGeneration;
}

// A path that cannot be tested counts as not existing, with a log line; a file that is simply
// absent is not logged.
bool lf_learnedExists(const fs::path& file) {
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    gf_logMarkedLine(fmt::format("cannot test {}: {}", gf_shownText(file.string(), kMaxShownPathBytes), ec.message()));
  return exists;
}

}  // namespace

std::uint64_t lf_QualityFactor(const std::vector<ParkPosition>& stands) {
  try {
    const bool anyOption =
        std::any_of(stands.begin(), stands.end(), [](const ParkPosition& s) { return !s.options.empty(); });
    // Getting past this test also proves that there is at least one stand, which lf_meanQuality
    // needs.
    if (!anyOption) return kNoQuality;
    std::int64_t realSum = 0;
    std::int64_t softSum = 0;
    for (const ParkPosition& stand : stands) {
      KindScore real, soft;
      for (const StandOption& o : stand.options) {
        // Options with ordinal 0 do not count. If a list has no others, the result is 0 for both
        // halves rather than unknown.
        if (o.ordinal == 0) continue;
        KindScore& k = o.soft ? soft : real;
        ++k.options;
        // Days 1 to 7 set bits 1 to 7, so a weekday used by several options counts once. An option
        // with another day still adds to the options and half hours.
        if (o.day >= 1 && o.day <= 7) k.weekdays |= 1u << o.day;
        k.halfHours += std::popcount(o.slots);
      }
      realSum += real.score();
      softSum += soft.score();
    }
    // Both sums are divided by the number of all stands, so stands without options lower the
    // rating.
    return gf_qualityPair(lf_meanQuality(realSum, stands.size()), lf_meanQuality(softSum, stands.size()));
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("exception in lf_QualityFactor {}", e.what()));
    // Zero means a known quality of 0 in both halves, unlike kNoQuality.
    return 0;
  }
}

std::string lf_qualityText(std::uint64_t quality) {
  const std::int32_t real = gf_realQuality(quality);
  const std::int32_t soft = gf_softQuality(quality);
  if (real < 0 && soft < 0) return "  ";
  // A real quality of 30 with a soft one of 60 shows as "30/60", while a real quality of 62 shows
  // as "62" alone.
  if (real < kPoorRealQuality) return fmt::format("{:2}/{:2}", real, soft);
  return fmt::format("{:2}", real);
}

ApfRead gf_readApfFiles(const std::string& path, const std::function<bool()>& dropped) {
  ApfRead read;
  ParkAirportInfo& info = read.info;
  std::vector<ParkPosition> stands;
  try {
    const ReadLogCapture capture(read.log);
    fs::path file = gf_localAirportPath(path);
    // Only a path starting with "airports" is read where it lies. Any other is fetched into the
    // one shared local copy, which the next fetch overwrites.
    if (!path.starts_with("airports")) {
      const std::string error = lf_readFileFromOnline(path, gf_programPath(g_parkAirportCopy));
      if (!error.empty()) {
        read.result = error;
        return read;
      }
      file = gf_programPath(g_parkAirportCopy);
    }
    // Setting the value, even to false, tells the apply step that a file was found and that
    // g_handmade is to be reset.
    read.handmade = false;
    if (dropped && dropped()) return read;
    pugi::xml_document doc;
    const BoundedXml loaded = gf_loadBoundedXmlFile(doc, file);
    if (!loaded) {
      read.result = fmt::format("{} could not be loaded: {}", path, loaded.description());
      return read;
    }
    if (!gf_checkMeta(doc)) {
      read.result = fmt::format("{} but refused to load, copyright problem", path);
      return read;
    }
    read.rtTrafficWeek = lf_intParameter(doc, "RT_traffic_week").value_or(0);
    info.publisher = lf_stringParameter(doc, "publisher").value_or("");
    const std::optional<std::int32_t> altitude = lf_intParameter(doc, "altitude");
    // The traffic week and publisher found so far stay in the result and are applied before the
    // error is thrown again there.
    if (!altitude) throw UserErrorException(65, "Parameter altitude not found");
    info.altitude = *altitude;
    read.altitude = *altitude;
    info.airportName = lf_stringParameter(doc, "airport_name").value_or("");
    const fs::path learnedPath = lf_learnedFilePath(path, info.publisher);
    fs::path readPath = learnedPath;
    bool learnedExists = lf_learnedExists(gf_programPath(learnedPath));
    bool fromBackup = false;
    if (!learnedExists) {
      // A save of an earlier version that was stopped midway left only the backup: its learning is
      // read in place of the file, which the next save writes again.
      const fs::path backup = gf_backupToRead(gf_programPath(learnedPath));
      if (!backup.empty()) {
        // Only the file name comes from the backup's full path, because readPath stays relative to
        // the program folder like learnedPath.
        readPath = learnedPath.parent_path() / backup.filename();
        learnedExists = fromBackup = true;
        gf_logMarkedLine(fmt::format("learned file {} not found, its backup {} is read in its place",
                                     gf_shownText(learnedPath.string(), kMaxShownPathBytes),
                                     gf_shownText(readPath.string(), kMaxShownPathBytes)));
      }
    }
    lf_readParkPositions(doc, stands);
    // A missing value becomes -1, which is all bits set in its half; with both missing the pair
    // equals kNoQuality. This rating stands only until a learned file is merged, when it is worked
    // out anew from the stands.
    const std::int32_t soft = lf_intParameter(doc, "Qf_soft").value_or(-1);
    const std::int32_t real = lf_intParameter(doc, "Qf_real").value_or(-1);
    read.quality = gf_qualityPair(real, soft);

    LearnedFile learnedFile;
    // This stays the path of the learned file even when its backup is read, so a later save goes
    // to the proper name.
    learnedFile.path = learnedPath;
    if (!learnedExists) {
      read.defaultSettings = true;
      read.settingsAt = read.log.size();
      read.learnedFile = std::move(learnedFile);
    } else {
      LearnedMerge merge = lf_readLearned(readPath, info, stands, nullptr, fromBackup);
      read.settingsAt = read.log.size() + merge.settingsAt;
      read.log.insert(read.log.end(), std::make_move_iterator(merge.log.begin()),
                      std::make_move_iterator(merge.log.end()));
      read.nameWarning = std::move(merge.nameWarning);
      read.settings = merge.settings;
      learnedFile.state = merge.state;
      learnedFile.backupMade = merge.backupMade;
      learnedFile.keptEntries = std::move(merge.keptEntries);
      read.handmade = merge.handmade;
      read.learnedFile = std::move(learnedFile);
      read.quality = lf_QualityFactor(stands);
      if (merge.handmade) gf_logLine("A handmade airport file overruled the archived file!");
    }
    read.standCount = static_cast<std::int32_t>(stands.size());
    if (dropped && dropped()) return read;
    lf_numberStands(stands);
    lf_markOverlappingStands(stands);
    // The planner's form of every stand's options, made here rather than in its first planning.
    for (ParkPosition& stand : stands) gf_makeUseKeys(stand.options, stand.options.size(), stand.useKeys);
    stands.shrink_to_fit();
    // For a hand-made airport this names the file really read, which may be the backup.
    read.shownPath = *read.handmade ? readPath.string() : path;
    read.stands = std::move(stands);
    // Set last, so an exception in any step above leaves it false and the apply step installs no
    // stands.
    read.complete = true;
  } catch (const UserErrorException&) {
    read.userError = std::current_exception();
  } catch (const std::exception& e) {
    read.result = fmt::format("exception in readApf: {}", gf_shownText(e.what()));
  }
  // No learned file was handed over, so there are no settings to place: the whole log goes out in
  // the first of the two writes.
  if (!read.learnedFile) read.settingsAt = read.log.size();
  // What was read and not handed on is freed here, off the main loop.
  return read;
}

std::string gf_applyApfRead(ApfRead& read, ParkAirportInfo& info, std::uint64_t& quality) {
  // Cleared before the learned settings are applied; the value found is set only after them,
  // further down.
  if (read.handmade) g_handmade = false;
  if (read.rtTrafficWeek) g_rtTrafficWeek.store(*read.rtTrafficWeek);
  if (read.altitude) g_parkAirportAltitude = *read.altitude;
  // The log is written in two parts around the settings, so lines that applying them produces
  // appear where the read found them.
  gf_writeReadLog(read.log, 0, read.settingsAt);
  if (read.defaultSettings) gf_applyDefaultParkSettings();
  if (!read.nameWarning.empty()) gf_showMessage(read.nameWarning, true);
  if (read.settings) gf_applyLearnedSettings(*read.settings);
  gf_writeReadLog(read.log, read.settingsAt, read.log.size());
  if (read.learnedFile) g_learnedFile = std::move(*read.learnedFile);
  if (read.handmade) g_handmade = *read.handmade;
  if (read.standCount)
    gf_publishAirportPanel([count = *read.standCount](AirportPanel& panel) { panel.standCount = count; },
                           PanelRepaint::Later);
  info = read.info;
  if (read.quality) quality = *read.quality;
  // Comes after the log and the settings but before the installation, so a user error leaves
  // g_parkPositions untouched.
  if (read.userError) std::rethrow_exception(read.userError);
  if (!read.complete) return read.result;
  const std::size_t count = read.stands.size();
  // The count is taken before this because the move empties the vector.
  lf_installStands(std::move(read.stands));

  gf_logLine(fmt::format("Airport file read from \"{}\" for {}", gf_shownText(read.shownPath, kMaxShownPathBytes),
                         gf_shownText(info.airportName)));
  gf_logIndented(fmt::format("{:24}: {}", "publisher", gf_shownText(info.publisher)));
  gf_logIndented(fmt::format("{:24}: {} ft", "altitude", info.altitude));
  gf_logIndented(fmt::format("{:24}: {}", "num_parkpos", count));
  gf_logIndented(fmt::format("{:24}: {}", "quality factor", lf_qualityText(quality)));
  gf_logIndented(fmt::format("{:24}: {}", "RT traffic week", g_rtTrafficWeek.load()));
  gf_publishAirportPanel(
      [&](AirportPanel& panel) {
        panel.publisher = gf_shownText(info.publisher);
        panel.handmade = g_handmade;
        panel.quality = lf_qualityText(quality);
      },
      PanelRepaint::Always);
  // Set only after the stands are installed, so a thread that sees the flag does not meet a list
  // still waiting to be filled.
  g_parkingActive.store(true);
  gf_enableControl(g_flushStaticButton, true);
  // Parameter changes up to here belong to the load; only later ones count as a reason to save
  // when the airport is left.
  g_parameterChanged.store(false);
  gf_publishParkAirportToReader();  // the file may have given the airport another altitude
  return count > 0 ? std::string() : std::string("no stands found");
}

std::string gf_readApf(const std::string& path, ParkAirportInfo& info, std::uint64_t& quality) {
  if (g_parkAirport.empty()) return "gf_readApf, no park airport set";
  // Without a callback the read is never dropped, so its result can be applied at once.
  ApfRead read = gf_readApfFiles(path, nullptr);
  return gf_applyApfRead(read, info, quality);
}

}  // namespace kvt
