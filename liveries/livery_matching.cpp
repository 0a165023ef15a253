#include "liveries/livery_matching.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "core/log_repeats.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "core/text_index.h"
#include "model/sim_not_created.h"
#include "refdata/lookups.h"

namespace kvt {

std::array<std::atomic<std::int64_t>, kMatchSteps> g_matchStepCounts{};

namespace {

constexpr int kMaxSpecialDraws = 4;  // draws before the pick leaves the special liveries out
// Room reserved for the lines of the matching summary.
constexpr std::size_t kSummaryLinesReserve = 256;
constexpr int kSummaryWidth = 64;  // with the text: a banner of 100 characters
// Width of the summary's closing line of stars, as wide as its banner.
constexpr std::size_t kSummaryClosingWidth = 100;
constexpr std::string_view kFsltlMark = "FSLTL_";
// Registrations this short have no hyphenated spellings (as gf_regVariants has it).
constexpr std::size_t kShortRegLength = 4;

enum MatchStep : int {
  kNoMatch = 0,
  kStepRegcode = 1,
  kStepAirline = 2,
  kStepSimilar = 3,
  kStepGeneric = 4,
  kStepAnyAirline = 5,
  kStepSubstitute = 6
};

bool lf_isNotCreated(std::string_view title) {
  return std::any_of(g_notCreatedTitles.begin(), g_notCreatedTitles.end(),
                     [title](const std::string& refused) { return refused == title; });
}

bool lf_categoryHasGenericSteps(ModelCategory category) {
  return category == kCategoryOther || category == kCategoryBuzjet || category == kCategoryRotorcraft;
}

// The similar types the airline has for a type, drawn in a new order when RANDOM is on, as
// gf_similarModelsOfAirline gives them, without the copy; nullptr when there are none.
// pairHash: the hash of the airline and type's key (FlightHashes).
const TypeList* lf_similarModelsOfAirline(const std::string& airline, const std::string& type, std::uint64_t pairHash) {
  const AirlineSimilarModels similar = gf_findAirlineSimilarEntry(airline, type, pairHash);
  TypeList* list = similar.list;
  if (list == nullptr) return nullptr;
  // The airline's lists of its similar types are reached for while the list is read.
  for (const std::uint64_t hash : similar.pairHashes) gf_prefetchAirlineTypeTitles(hash);
  gf_shuffle(*list);
  return list;
}

// Steps 6: the types that stand in for the type, as gf_substituteModels gives them; the similar types
// without the copy.
bool lf_matchSubstitute(AircraftPerfData& record, const std::string& type) {
  if (const auto it = g_similarModels.find(type); it != g_similarModels.end()) {
    gf_shuffle(it->second);
    for (const std::string& substitute : it->second)
      if (matchGenericModel(record, substitute)) return true;
    return false;
  }
  for (const std::string& substitute : gf_substituteModels(type))
    if (matchGenericModel(record, substitute)) return true;
  return false;
}

// The hashes of a flight's keys, computed once for every index that is asked by them.
struct FlightHashes {
  std::uint64_t reg = 0;   // gf_textHash of the registration
  std::uint64_t pair = 0;  // gf_textHash of the key of the flight's airline and type (TextPairKey)
};

// The pick of matchAirlineModel from the lists of one airline's type.
bool lf_pickAirlineTitle(AircraftPerfData& record, const AirlineTypeTitles& titles) {
  if (record.cargoFlight != 0) {
    if (!titles.cargo.empty()) lf_pickLivery(record, titles.cargo);
    if (!record.liveryTitle.empty()) return true;
  }
  if (!titles.pax.empty()) lf_pickLivery(record, titles.pax);
  return !record.liveryTitle.empty();
}

// Steps 2 to 6, after the registration found nothing; the step that found the title, or kNoMatch. The
// static matcher also looks under the flight's and the registration's airline when the flight has none.
int lf_matchBeyondRegistration(AircraftPerfData& record, int depth, bool staticAircraft, const FlightHashes& hashes) {
  const std::string& airline = record.identity.airline;
  const std::string& type = record.identity.type;
  const std::string& registration = record.identity.registration;
  const bool privateAircraft = airline == kPrivateAirline;
  if (privateAircraft && matchAirlineModel(record, kGenericAirline, type)) return kStepGeneric;

  // The registration's record, looked up once for its operator and airline.
  const RegInfo* reg = registration.empty() ? nullptr : gf_findRegInfo(registration, hashes.reg);
  const bool owned = reg != nullptr && !reg->operatorCode.empty();
  const bool byAirline = !airline.empty() || staticAircraft;
  if (byAirline) {
    if (lf_pickAirlineTitle(record, gf_findAirlineTypeTitles(airline, type, hashes.pair))) return kStepAirline;
    if (owned && matchAirlineModel(record, reg->airline, type)) return kStepAirline;
  }
  if (depth < 3) return kNoMatch;

  if (byAirline) {
    if (const TypeList* similarTypes = lf_similarModelsOfAirline(airline, type, hashes.pair)) {
      for (const std::string& similar : *similarTypes) {
        if (matchAirlineModel(record, airline, similar)) return kStepSimilar;
      }
    }
    if (owned) {
      // The registration's airline is tried with the similar types the flight's airline has, the
      // list drawn again (in a new order when RANDOM is on).
      if (const TypeList* similarTypes = lf_similarModelsOfAirline(airline, type, hashes.pair)) {
        for (const std::string& similar : *similarTypes) {
          if (matchAirlineModel(record, reg->airline, similar)) return kStepSimilar;
        }
      }
    }
  }
  const bool genericTried = depth == 4;
  if (genericTried && matchAirlineModel(record, kGenericAirline, type)) return kStepGeneric;
  if (!lf_categoryHasGenericSteps(record.category)) return kNoMatch;
  // A generic lookup that found nothing at depth 4 would find nothing again.
  if (!privateAircraft && !genericTried && matchAirlineModel(record, kGenericAirline, type)) return kStepGeneric;
  if (matchGenericModel(record, type)) return kStepAnyAirline;
  return lf_matchSubstitute(record, type) ? kStepSubstitute : kNoMatch;
}

void lf_logMatch(const AircraftPerfData& record, int step) {
  if (g_logKey.value())
    gf_logLine(fmt::format("          {} ={}= {}", record.identity.logLine(), step, gf_shownText(record.liveryTitle)));
}

// regHash: gf_textHash of the registration, the hash of the first spelling.
bool lf_matchRegcode(AircraftPerfData& record, std::uint64_t regHash) {
  const std::string& reg = record.identity.registration;
  if (reg.empty()) return false;
  // The spellings of gf_regVariants in its order, without building its list: the registration, then
  // (when it is long enough, no N registration and without a hyphen) "GA-BCD" and "G-ABCD".
  const auto found = [&](std::string_view variant, std::uint64_t hash) {
    const std::string_view* title = gf_findRegcodeTitle(variant, hash);
    if (title == nullptr) return false;
    record.liveryTitle = *title;
    return true;
  };
  if (found(reg, regHash)) return true;
  if (reg.size() <= kShortRegLength || reg.front() == 'N' || reg.find('-') != std::string::npos) return false;
  std::string variant(reg.size() + 1, '-');
  std::copy(reg.begin(), reg.begin() + 2, variant.begin());
  std::copy(reg.begin() + 2, reg.end(), variant.begin() + 3);
  if (found(variant, gf_textHash(variant))) return true;
  std::swap(variant[1], variant[2]);
  return found(variant, gf_textHash(variant));
}

// The flight's hashes, with the first memory of the registration's, the airline's type's and the
// similar types' look-ups reached for at once, so that their misses overlap instead of following one
// another.
FlightHashes lf_startLookups(const AircraftPerfData& record) {
  FlightHashes hashes;
  hashes.reg = gf_textHash(record.identity.registration);
  if (!record.identity.registration.empty()) {
    gf_prefetchRegcodeTitle(hashes.reg);
    gf_prefetchRegInfo(hashes.reg);
  }
  hashes.pair = gf_textHash(TextPairKey(record.identity.airline, record.identity.type).view());
  gf_prefetchAirlineTypeTitles(hashes.pair);
  gf_prefetchAirlineSimilarModels(hashes.pair);
  return hashes;
}

}  // namespace

void lf_pickLivery(AircraftPerfData& record, const TitleViews& candidates) {
  lf_pickLivery(record, std::span<const std::string_view>(candidates));
}

void lf_pickLivery(AircraftPerfData& record, std::span<const std::string_view> candidates) {
  const auto n = static_cast<std::int64_t>(candidates.size());
  std::string_view title = candidates[static_cast<std::size_t>(gf_randomIndex(n))];
  if (!g_specialLiveries.empty()) {
    for (int draws = 1; draws < kMaxSpecialDraws && gf_isSpecialLivery(title); ++draws)
      title = candidates[static_cast<std::size_t>(gf_randomIndex(n))];
    if (gf_isSpecialLivery(title)) {
      const auto usable = std::count_if(candidates.begin(), candidates.end(),
                                        [](std::string_view t) { return !gf_isSpecialLivery(t); });
      title = {};
      if (usable > 0) {
        std::int64_t skip = gf_randomIndex(usable);
        for (const std::string_view candidate : candidates) {
          if (gf_isSpecialLivery(candidate)) continue;
          if (skip-- == 0) {
            title = candidate;
            break;
          }
        }
      }
    }
  }
  record.liveryTitle = title;
}

bool matchRegcode(AircraftPerfData& record) {
  return lf_matchRegcode(record, gf_textHash(record.identity.registration));
}

bool matchAirlineModel(AircraftPerfData& record, const std::string& airline, const std::string& type) {
  return lf_pickAirlineTitle(record, gf_findAirlineTypeTitles(airline, type));
}

bool matchGenericModel(AircraftPerfData& record, const std::string& type) {
  const TypeTitles& index = record.cargoFlight != 0 ? g_cargoModelIndex : g_paxModelIndex;
  if (const auto it = index.find(type); it != index.end()) lf_pickLivery(record, it->second);
  return !record.liveryTitle.empty();
}

void matchLivery(AircraftPerfData& record) {
  const int depth = g_matchingDepth.value();
  const FlightHashes hashes = lf_startLookups(record);
  int step = lf_matchRegcode(record, hashes.reg) ? kStepRegcode : kNoMatch;
  if (step == kNoMatch && depth >= 2) step = lf_matchBeyondRegistration(record, depth, false, hashes);
  if (step == kNoMatch) return;
  if (lf_isNotCreated(record.liveryTitle)) {
    record.liveryTitle = {};
    return;
  }
  g_matchStepCounts[static_cast<std::size_t>(step - 1)].fetch_add(1, std::memory_order_relaxed);
  lf_logMatch(record, step);
  record.fsltl = record.liveryTitle.find(kFsltlMark) != std::string_view::npos ? 1 : 0;
}

bool matchStaticLivery(AircraftPerfData& record, const MatchStand& stand) {
  if (!record.liveryTitle.empty()) {
    if (g_logKey.value())
      gf_logLine(fmt::format("          {} =s= {}", record.identity.logLine(), gf_shownText(record.liveryTitle)));
    return true;
  }
  const int depth = g_matchingDepth.value();
  int step = kStepRegcode;
  const FlightHashes hashes = lf_startLookups(record);
  if (!lf_matchRegcode(record, hashes.reg)) {
    record.cargoFlight = stand.cargo ? 1 : 0;
    step = depth >= 2 ? lf_matchBeyondRegistration(record, depth, true, hashes) : kNoMatch;
  }
  if (step != kNoMatch) {
    if (lf_isNotCreated(record.liveryTitle)) {
      record.liveryTitle = {};
      return false;
    }
    lf_logMatch(record, step);
    return true;
  }
  if (g_logKey.value()) gf_logLine(fmt::format("{:8}: {} no livery match ...", stand.name, record.identity.logShort()));
  return false;
}

void gf_liveryMatchingSummary() {
  std::vector<std::string> lines;
  lines.reserve(kSummaryLinesReserve);
  lines.push_back(gf_bannerLine(kSummaryWidth, 0, true, false, "live traffic livery matching summary"));
  lines.emplace_back("Matches at step: ");
  for (int step = 1; step <= kMatchSteps; ++step)
    lines.push_back(fmt::format("  {}: {}", step,
                                g_matchStepCounts[static_cast<std::size_t>(step - 1)].load(std::memory_order_relaxed)));
  const std::vector<std::string> refused = gf_notCreatedLiveries();
  if (!refused.empty()) {
    lines.push_back(fmt::format("\nCould not be created by {}:", "MSFS"));
    lines.insert(lines.end(), refused.begin(), refused.end());
  }
  lines.push_back(std::string(kSummaryClosingWidth, '*') + "\n");
  for (const std::string& line : lines) gf_logLine(line);
}

}  // namespace kvt
