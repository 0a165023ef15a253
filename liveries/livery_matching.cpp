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

// The similar types the airline has for a type (the entry gf_findSimilarTitles gave), drawn in a new
// order when RANDOM is on, as gf_similarModelsOfAirline gives them, without the copy; nullptr when
// there are none.
const TypeList* lf_similarModelsOfAirline(const SimilarTitles* similar) {
  if (similar == nullptr) return nullptr;
  gf_shuffle(*similar->list);
  return similar->list;
}

// The pick of lf_pickLivery from candidates of any kind; isSpecial tells a special candidate. The
// draws are the same for every kind. nullptr when every candidate is special.
template <class Candidate, class IsSpecial>
const Candidate* lf_pick(std::span<const Candidate> candidates, IsSpecial isSpecial) {
  const auto n = static_cast<std::int64_t>(candidates.size());
  const Candidate* title = &candidates[static_cast<std::size_t>(gf_randomIndex(n))];
  if (g_specialLiveries.empty()) return title;
  for (int draws = 1; draws < kMaxSpecialDraws && isSpecial(*title); ++draws)
    title = &candidates[static_cast<std::size_t>(gf_randomIndex(n))];
  if (!isSpecial(*title)) return title;
  const auto usable =
      std::count_if(candidates.begin(), candidates.end(), [&isSpecial](const Candidate& c) { return !isSpecial(c); });
  if (usable == 0) return nullptr;
  std::int64_t skip = gf_randomIndex(usable);
  for (const Candidate& candidate : candidates) {
    if (isSpecial(candidate)) continue;
    if (skip-- == 0) return &candidate;
  }
  return nullptr;
}

// Sets the record's title (and picked) to one of the (non-empty) candidates as lf_pickLivery does;
// picked is left alone when nothing is usable.
void lf_pickTitle(AircraftPerfData& record, std::span<const TitleRef> candidates, TitleRef& picked) {
  const TitleRef* title = lf_pick(candidates, [](const TitleRef& t) { return gf_isSpecialLivery(t); });
  if (title == nullptr) {
    record.liveryTitle = {};
    return;
  }
  record.liveryTitle = title->text();
  picked = *title;
}

// A flight's keys and their hashes, computed once for every index that is asked by them. Building
// them reaches for the first memory of the registration's, the airline's type's and the similar
// types' look-ups at once, so that their misses overlap instead of following one another; for those
// of the generic steps too when the flight may reach them.
struct FlightKeys {
  FlightKeys(const AircraftPerfData& record, int depth);
  FlightKeys(const FlightKeys&) = delete;
  FlightKeys& operator=(const FlightKeys&) = delete;

  bool genericSteps;              // the flight's category has the steps of any airline and substitutes
  bool genericWanted;             // the generic airline's lists may be asked for
  TextPairKey pair;               // the flight's airline and type
  TextPairKey generic;            // the generic airline and the type
  std::uint64_t reg = 0;          // gf_textHash of the registration
  std::uint64_t pairHash;         // gf_textHash(pair.view())
  std::uint64_t genericHash = 0;  // gf_textHash(generic.view()) when genericWanted
  std::uint64_t typeHash = 0;     // gf_textHash of the type when genericSteps
};

FlightKeys::FlightKeys(const AircraftPerfData& record, int depth)
    : genericSteps(lf_categoryHasGenericSteps(record.category)),
      genericWanted(depth >= 4 || genericSteps || record.identity.airline == kPrivateAirline),
      pair(record.identity.airline, record.identity.type),
      generic(kGenericAirline, genericWanted ? std::string_view(record.identity.type) : std::string_view()),
      pairHash(gf_textHash(pair.view())) {
  if (!record.identity.registration.empty()) {
    reg = gf_textHash(record.identity.registration);
    gf_prefetchRegcodeTitle(reg);
    gf_prefetchRegInfo(reg);
  }
  gf_prefetchAirlineTypeTitles(pairHash);
  gf_prefetchSimilarTitles(pairHash);
  if (genericWanted) {
    genericHash = gf_textHash(generic.view());
    gf_prefetchAirlineTypeTitles(genericHash);
  }
  if (genericSteps) {
    typeHash = gf_textHash(record.identity.type);
    gf_prefetchModelTitles(typeHash);
  }
}

// The pick of matchAirlineModel from the lists of one airline's type; picked: the title chosen.
bool lf_pickAirlineTitle(AircraftPerfData& record, const AirlineTypeTitles& titles, TitleRef& picked) {
  if (record.cargoFlight != 0) {
    if (!titles.cargo.empty()) lf_pickTitle(record, titles.cargo, picked);
    if (!record.liveryTitle.empty()) return true;
  }
  if (!titles.pax.empty()) lf_pickTitle(record, titles.pax, picked);
  return !record.liveryTitle.empty();
}

bool lf_matchAirlineModel(AircraftPerfData& record, const std::string& airline, const std::string& type,
                          TitleRef& picked) {
  return lf_pickAirlineTitle(record, gf_findAirlineTypeTitles(airline, type), picked);
}

// The pick of matchGenericModel from the lists of one type of any airline.
bool lf_pickAnyAirlineTitle(AircraftPerfData& record, const AirlineTypeTitles& titles, TitleRef& picked) {
  const std::span<const TitleRef> list = record.cargoFlight != 0 ? titles.cargo : titles.pax;
  if (!list.empty()) lf_pickTitle(record, list, picked);
  return !record.liveryTitle.empty();
}

bool lf_matchGenericModel(AircraftPerfData& record, const std::string& type, TitleRef& picked) {
  return lf_pickAnyAirlineTitle(record, gf_findModelTitles(type, gf_textHash(type)), picked);
}

// Steps 6: the types that stand in for the type, as gf_substituteModels gives them; the similar types
// without the copy.
bool lf_matchSubstitute(AircraftPerfData& record, const std::string& type, TitleRef& picked) {
  if (const auto it = g_similarModels.find(type); it != g_similarModels.end()) {
    gf_shuffle(it->second);
    for (const std::string& substitute : it->second)
      if (lf_matchGenericModel(record, substitute, picked)) return true;
    return false;
  }
  for (const std::string& substitute : gf_substituteModels(type))
    if (lf_matchGenericModel(record, substitute, picked)) return true;
  return false;
}

// Steps 2 to 6, after the registration found nothing; the step that found the title, or kNoMatch. The
// static matcher also looks under the flight's and the registration's airline when the flight has none.
// picked: the title found.
int lf_matchBeyondRegistration(AircraftPerfData& record, int depth, bool staticAircraft, const FlightKeys& keys,
                               TitleRef& picked) {
  const std::string& airline = record.identity.airline;
  const std::string& type = record.identity.type;
  const std::string& registration = record.identity.registration;
  const bool privateAircraft = airline == kPrivateAirline;
  const bool byAirline = !airline.empty() || staticAircraft;
  // The first memory of the look-ups has come (the registration's has been read): the look-ups that
  // change nothing are made at once, and what they found is reached for, so that the misses of the
  // steps below overlap instead of following one another. The registration's record is looked up
  // once for its operator and airline.
  const RegInfo* reg = registration.empty() ? nullptr : gf_findRegInfo(registration, keys.reg);
  if (reg != nullptr) __builtin_prefetch(reg);
  const AirlineTypeTitles own = gf_findAirlineTypeTitles(keys.pair, keys.pairHash);
  gf_prefetchTitles(own);
  const SimilarTitles* similarEntry =
      byAirline && depth >= 3 ? gf_findSimilarTitles(keys.pair, keys.pairHash) : nullptr;
  if (similarEntry != nullptr) similarEntry->prefetch();
  const AirlineTypeTitles generic =
      keys.genericWanted ? gf_findAirlineTypeTitles(keys.generic, keys.genericHash) : AirlineTypeTitles{};
  gf_prefetchTitles(generic);
  const AirlineTypeTitles anyAirline =
      keys.genericSteps ? gf_findModelTitles(type, keys.typeHash) : AirlineTypeTitles{};
  gf_prefetchTitles(anyAirline);

  if (privateAircraft && lf_pickAirlineTitle(record, generic, picked)) return kStepGeneric;

  const bool owned = reg != nullptr && !reg->operatorCode.empty();
  if (byAirline) {
    if (lf_pickAirlineTitle(record, own, picked)) return kStepAirline;
    if (owned && lf_matchAirlineModel(record, reg->airline, type, picked)) return kStepAirline;
  }
  if (depth < 3) return kNoMatch;

  if (byAirline) {
    if (const TypeList* similarTypes = lf_similarModelsOfAirline(similarEntry)) {
      for (const std::string& similar : *similarTypes) {
        AirlineTypeTitles titles;
        const bool found = similarEntry->titlesOf(similar, titles)
                               ? lf_pickAirlineTitle(record, titles, picked)
                               : lf_matchAirlineModel(record, airline, similar, picked);
        if (found) return kStepSimilar;
      }
    }
    if (owned) {
      // The registration's airline is tried with the similar types the flight's airline has, the
      // list drawn again (in a new order when RANDOM is on).
      if (const TypeList* similarTypes = lf_similarModelsOfAirline(similarEntry)) {
        for (const std::string& similar : *similarTypes) {
          if (lf_matchAirlineModel(record, reg->airline, similar, picked)) return kStepSimilar;
        }
      }
    }
  }
  const bool genericTried = depth == 4;
  if (genericTried && lf_pickAirlineTitle(record, generic, picked)) return kStepGeneric;
  if (!keys.genericSteps) return kNoMatch;
  // A generic lookup that found nothing at depth 4 would find nothing again.
  if (!privateAircraft && !genericTried && lf_pickAirlineTitle(record, generic, picked)) return kStepGeneric;
  if (lf_pickAnyAirlineTitle(record, anyAirline, picked)) return kStepAnyAirline;
  return lf_matchSubstitute(record, type, picked) ? kStepSubstitute : kNoMatch;
}

void lf_logMatch(const AircraftPerfData& record, int step) {
  if (g_logKey.value())
    gf_logLine(fmt::format("          {} ={}= {}", record.identity.logLine(), step, gf_shownText(record.liveryTitle)));
}

// regHash: gf_textHash of the registration, the hash of the first spelling; picked: the title found.
bool lf_matchRegcode(AircraftPerfData& record, std::uint64_t regHash, TitleRef& picked) {
  const std::string& reg = record.identity.registration;
  if (reg.empty()) return false;
  // The spellings of gf_regVariants in its order, without building its list: the registration, then
  // (when it is long enough, no N registration and without a hyphen) "GA-BCD" and "G-ABCD".
  const auto found = [&](std::string_view variant, std::uint64_t hash) {
    const TitleRef* title = gf_findRegcodeTitle(variant, hash);
    if (title == nullptr) return false;
    record.liveryTitle = title->text();
    picked = *title;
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

}  // namespace

void lf_pickLivery(AircraftPerfData& record, const TitleViews& candidates) {
  lf_pickLivery(record, std::span<const std::string_view>(candidates));
}

void lf_pickLivery(AircraftPerfData& record, std::span<const std::string_view> candidates) {
  const std::string_view* title = lf_pick(candidates, [](std::string_view t) { return gf_isSpecialLivery(t); });
  record.liveryTitle = title == nullptr ? std::string_view{} : *title;
}

bool matchRegcode(AircraftPerfData& record) {
  TitleRef picked;
  return lf_matchRegcode(record, gf_textHash(record.identity.registration), picked);
}

bool matchAirlineModel(AircraftPerfData& record, const std::string& airline, const std::string& type) {
  TitleRef picked;
  return lf_matchAirlineModel(record, airline, type, picked);
}

bool matchGenericModel(AircraftPerfData& record, const std::string& type) {
  TitleRef picked;
  return lf_matchGenericModel(record, type, picked);
}

void matchLivery(AircraftPerfData& record) {
  const int depth = g_matchingDepth.value();
  const FlightKeys keys(record, depth);
  TitleRef picked;
  int step = lf_matchRegcode(record, keys.reg, picked) ? kStepRegcode : kNoMatch;
  if (step == kNoMatch && depth >= 2) step = lf_matchBeyondRegistration(record, depth, false, keys, picked);
  if (step == kNoMatch) return;
  if (lf_isNotCreated(record.liveryTitle)) {
    record.liveryTitle = {};
    return;
  }
  g_matchStepCounts[static_cast<std::size_t>(step - 1)].fetch_add(1, std::memory_order_relaxed);
  lf_logMatch(record, step);
  record.fsltl = picked.fsltl ? 1 : 0;
}

bool matchStaticLivery(AircraftPerfData& record, const MatchStand& stand) {
  if (!record.liveryTitle.empty()) {
    if (g_logKey.value())
      gf_logLine(fmt::format("          {} =s= {}", record.identity.logLine(), gf_shownText(record.liveryTitle)));
    return true;
  }
  const int depth = g_matchingDepth.value();
  int step = kStepRegcode;
  const FlightKeys keys(record, depth);
  TitleRef picked;
  if (!lf_matchRegcode(record, keys.reg, picked)) {
    record.cargoFlight = stand.cargo ? 1 : 0;
    step = depth >= 2 ? lf_matchBeyondRegistration(record, depth, true, keys, picked) : kNoMatch;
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
