#include "liveries/livery_indexes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/log.h"
#include "core/parameter.h"
#include "core/settings_keys.h"
#include "core/text_index.h"
#include "core/ui_seam.h"
#include "model/aircraft_perf.h"
#include "liveries/livery_regcodes.h"
#include "refdata/lookups.h"

namespace kvt {

std::unordered_map<std::string, TypeEntries> g_airlineIndex;
std::unordered_map<std::string, TypeTitles> g_paxAirlineMap;
std::unordered_map<std::string, TypeTitles> g_cargoAirlineMap;
TypeTitles g_paxModelIndex;
TypeTitles g_cargoModelIndex;
std::unordered_map<std::string, std::string_view> g_regcodeMap;
std::vector<std::string_view> g_specialLiveries;
std::vector<std::string> g_dontUseTitles;
std::array<std::vector<std::string>, 3> g_categoryModels;

namespace {

constexpr std::size_t kAirlinePrefixLength = 3;
constexpr std::size_t kModelsPerLine = 20;          // a model list line stays readable in the log
constexpr std::size_t kCategoryModelsReserve = 32;  // more than any category has types today

// Every indexed title once, by text: the title lookups of the registration readers are hash lookups.
std::unordered_set<std::string_view> g_titleLookup;
// Whether two liveries of the list share a title: only then does a list's view of a title differ
// from the one g_titleLookup holds.
bool g_titleRepeats = false;
// The special liveries by text, beside g_specialLiveries (the pick asks for every candidate).
std::unordered_set<std::string_view> g_specialLookup;
// The same by the place of the indexed text (TitleRef::data), for the picks from the indexes' lists.
std::unordered_set<const char*> g_specialPlaces;
// Hashes texts and views alike, so a view is looked up without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
std::unordered_set<std::string, TextHash, std::equal_to<>> g_dontUseLookup;

// The airline and type maps folded into one flat index: the matcher asks for both lists of an
// airline's type with one look-up, which reads one slot. The key holds both texts: the airline's
// length, the airline, the type (eight bytes for an ICAO airline and type). A slot holds where the
// lists lie in g_airlineTypeRefs.
struct AirlineTypeSlot {
  std::uint32_t paxBegin = 0;
  std::uint32_t paxSize = 0;
  std::uint32_t cargoBegin = 0;
  std::uint32_t cargoSize = 0;
};
constexpr std::size_t kAirlineTypeKeyBytes = 8;  // an ICAO airline and type; a slot fills half a line
TextIndex<AirlineTypeSlot, kAirlineTypeKeyBytes> g_airlineTypeTitles;
// The titles of every airline's type, each list in one piece.
std::vector<TitleRef> g_airlineTypeRefs;
// g_paxModelIndex and g_cargoModelIndex folded the same way, by type, into g_modelTitleRefs.
constexpr std::size_t kModelKeyBytes = 8;  // an ICAO type with room to spare; a slot fills half a line
TextIndex<AirlineTypeSlot, kModelKeyBytes> g_modelTitles;
std::vector<TitleRef> g_modelTitleRefs;
// g_regcodeMap as a flat index, for the matcher's look-ups; filled once the codes are read.
// Most flights have no livery of their registration: the tags stand apart.
constexpr std::size_t kRegcodeKeyBytes = 11;  // the longest registrations; a slot fills half a line
TextIndex<TitleRef, kRegcodeKeyBytes, true> g_regcodeLookup;

// A first test of the special liveries that reads no more than a title's last bytes: a bit per
// kSpecialFilterBits of a short fingerprint, set for every special title. A clear bit means "not
// special"; a set one asks g_specialLookup.
constexpr std::size_t kSpecialFilterBits = 1u << 14;  // a few thousand specials leave most bits clear
std::array<std::uint64_t, kSpecialFilterBits / 64> g_specialFilter{};
// The same first test for g_specialPlaces, by a fingerprint of the place.
std::array<std::uint64_t, kSpecialFilterBits / 64> g_specialPlaceFilter{};

std::size_t lf_placeFingerprint(const char* place) {
  const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(place)) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>((h >> 40) % kSpecialFilterBits);
}

constexpr std::string_view kFsltlMark = "FSLTL_";

// The entries of gf_findSimilarTitles, by the key of the airline and type.
constexpr std::size_t kSimilarKeyBytes = 8;  // an ICAO airline and type; a slot fills a line
TextIndex<SimilarTitles, kSimilarKeyBytes> g_similarTitles;

// The list entry of an indexed title: its place is the one view of g_titleLookup for the text.
TitleRef lf_titleRef(std::string_view title) {
  const std::string_view place = g_titleRepeats ? lf_findLiveryTitle(title) : title;
  const std::string_view text = place.empty() ? title : place;
  return {text.data(), static_cast<std::uint32_t>(text.size()), text.find(kFsltlMark) != std::string_view::npos};
}

std::size_t lf_specialFingerprint(std::string_view title) {
  constexpr std::size_t kTailBytes = 8;
  std::uint64_t h = title.size() * 0x9E3779B97F4A7C15ull;
  const std::size_t from = title.size() > kTailBytes ? title.size() - kTailBytes : 0;
  for (std::size_t i = from; i < title.size(); ++i) h = (h ^ static_cast<unsigned char>(title[i])) * 1099511628211ull;
  return static_cast<std::size_t>((h ^ (h >> 32)) % kSpecialFilterBits);
}

// A category setting this program switched off for the run because no livery of the category is
// installed; the user's stored choice is not touched, and the next build decides again.
struct CategorySwitch {
  ModelCategory category;
  CheckBoxParameter* key;
  const char* installedText;
  bool switchedOff = false;
};
std::array<CategorySwitch, 3> g_categorySwitches{{
    {kCategoryRotorcraft, &g_helicopters, "Helicopters"},
    {kCategoryHighPerformance, &g_highPerfAircraft, "High Perf aircraft"},
    {kCategoryOther, &g_lightAircraft, "light aircraft"},
}};
// Categories without any livery in the last build (for the skipped builds of later start-ups).
std::array<bool, kCategoryCount> g_categoryEmpty{};
// Liveries of the last build: a restart clears the window's count, a skipped build shows it again.
std::int64_t g_builtLiveryCount = 0;

const char* lf_pluralS(std::size_t n) { return n == 1 ? "" : "s"; }

void lf_clearStructures() {
  g_paxAirlineMap.clear();
  g_cargoAirlineMap.clear();
  g_paxModelIndex.clear();
  g_cargoModelIndex.clear();
  g_regcodeMap.clear();
  g_airlineTypeTitles.clear();
  g_airlineTypeRefs = {};
  g_modelTitles.clear();
  g_modelTitleRefs = {};
  g_similarTitles.clear();
  g_regcodeLookup.clear();
  g_specialLiveries.clear();
  g_specialLookup.clear();
  g_specialFilter.fill(0);
  g_specialPlaces.clear();
  g_specialPlaceFilter.fill(0);
  g_titleLookup.clear();
  g_titleRepeats = false;
  // The owner of the title texts goes last: nothing above may view a freed text.
  g_airlineIndex.clear();
}

// The settings switched off by an earlier build get the value back that the user chose.
void lf_restoreCategorySwitches() {
  for (auto& sw : g_categorySwitches) {
    if (!sw.switchedOff) continue;
    sw.switchedOff = false;
    sw.key->assign(true);
    sw.key->setCheck();
    gf_enableControl(*sw.key, true);
  }
}

void lf_switchOffCategory(ModelCategory category) {
  for (auto& sw : g_categorySwitches) {
    if (sw.category != category) continue;
    if (sw.key->value()) {
      // In memory and in the check box only: parameters.xml keeps the user's choice.
      sw.key->assign(false);
      sw.key->setCheck();
      sw.switchedOff = true;
      gf_logLine(fmt::format("{} temporary switched off because you do not have {} installed", sw.key->name,
                             sw.installedText));
    }
    gf_enableControl(*sw.key, false);
  }
}

void lf_buildAirlineIndex(std::list<LiveryData>& liveries) {
  // The list is grouped by airline and type; a list that is not (a hand-edited file) still loses
  // nothing: a group that comes back is appended to its key's entries.
  const std::string* lastAirline = nullptr;
  const std::string* lastType = nullptr;
  std::vector<TitleEntry>* entries = nullptr;
  for (const LiveryData& livery : liveries) {
    if (entries == nullptr || *lastAirline != livery.airline || *lastType != livery.type) {
      entries = &g_airlineIndex[livery.airline][livery.type];
      lastAirline = &livery.airline;
      lastType = &livery.type;
    }
    entries->push_back(TitleEntry{livery.title, livery.cargo});
    entries->back().title.shrink_to_fit();
  }
  // Shrunk before any view is taken: views into short texts move with their entries.
  for (auto& [airline, types] : g_airlineIndex) {
    for (auto& [type, list] : types) list.shrink_to_fit();
  }
  for (const auto& [airline, types] : g_airlineIndex) {
    for (const auto& [type, list] : types) {
      for (const TitleEntry& entry : list) g_titleRepeats |= !g_titleLookup.insert(entry.title).second;
    }
  }
}

void lf_buildAirlineMaps() {
  for (const auto& [airline, types] : g_airlineIndex) {
    TypeTitles pax;
    TypeTitles cargo;
    for (const auto& [type, list] : types) {
      TitleViews paxTitles;
      TitleViews cargoTitles;
      for (const TitleEntry& entry : list) (entry.cargo ? cargoTitles : paxTitles).push_back(entry.title);
      if (!paxTitles.empty()) {
        paxTitles.shrink_to_fit();
        pax.emplace(type, std::move(paxTitles));
      }
      if (!cargoTitles.empty()) {
        cargoTitles.shrink_to_fit();
        cargo.emplace(type, std::move(cargoTitles));
      }
    }
    if (!pax.empty()) g_paxAirlineMap.emplace(airline, std::move(pax));
    if (!cargo.empty()) g_cargoAirlineMap.emplace(airline, std::move(cargo));
  }
  // The lists side by side, each airline's type once in the folded index.
  std::size_t views = 0;
  for (const auto* map : {&g_paxAirlineMap, &g_cargoAirlineMap}) {
    for (const auto& [airline, types] : *map) {
      for (const auto& [type, list] : types) views += list.size();
    }
  }
  g_airlineTypeRefs.reserve(views);
  for (const auto* map : {&g_paxAirlineMap, &g_cargoAirlineMap}) {
    for (const auto& [airline, types] : *map) {
      for (const auto& [type, list] : types) {
        const TextPairKey pairKey(airline, type);
        const std::string_view key = pairKey.view();
        AirlineTypeSlot slot;
        if (const AirlineTypeSlot* known = g_airlineTypeTitles.find(key)) slot = *known;
        const auto begin = static_cast<std::uint32_t>(g_airlineTypeRefs.size());
        const auto size = static_cast<std::uint32_t>(list.size());
        (map == &g_paxAirlineMap ? slot.paxBegin : slot.cargoBegin) = begin;
        (map == &g_paxAirlineMap ? slot.paxSize : slot.cargoSize) = size;
        for (const std::string_view title : list) g_airlineTypeRefs.push_back(lf_titleRef(title));
        g_airlineTypeTitles.assign(key, slot);
      }
    }
  }
}

void lf_buildTypeIndexes() {
  for (const auto& [airline, types] : g_airlineIndex) {
    for (const auto& [type, list] : types) {
      for (const TitleEntry& entry : list)
        (entry.cargo ? g_cargoModelIndex : g_paxModelIndex)[type].push_back(entry.title);
    }
  }
  for (auto& [type, list] : g_paxModelIndex) list.shrink_to_fit();
  for (auto& [type, list] : g_cargoModelIndex) list.shrink_to_fit();
  // The lists side by side, each type once in the folded index.
  std::size_t refs = 0;
  for (const auto* index : {&g_paxModelIndex, &g_cargoModelIndex}) {
    for (const auto& [type, list] : *index) refs += list.size();
  }
  g_modelTitleRefs.reserve(refs);
  for (const auto* index : {&g_paxModelIndex, &g_cargoModelIndex}) {
    for (const auto& [type, list] : *index) {
      AirlineTypeSlot slot;
      if (const AirlineTypeSlot* known = g_modelTitles.find(type)) slot = *known;
      const auto begin = static_cast<std::uint32_t>(g_modelTitleRefs.size());
      const auto size = static_cast<std::uint32_t>(list.size());
      (index == &g_paxModelIndex ? slot.paxBegin : slot.cargoBegin) = begin;
      (index == &g_paxModelIndex ? slot.paxSize : slot.cargoSize) = size;
      for (const std::string_view title : list) g_modelTitleRefs.push_back(lf_titleRef(title));
      g_modelTitles.assign(type, slot);
    }
  }
}

void lf_reportGenericLiveries() {
  const auto generic = g_airlineIndex.find(kGenericAirline);
  if (generic == g_airlineIndex.end()) {
    gf_logLine("No generic liveries");
    return;
  }
  std::vector<std::string> types;
  types.reserve(generic->second.size());
  for (const auto& [type, list] : generic->second) types.push_back(type);
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  gf_logLine(fmt::format("{} model{} have a generic livery", types.size(), lf_pluralS(types.size())));
  lf_logModelList(types);
}

void lf_reportCategory(ModelCategory category) {
  std::size_t paxCount = 0;
  std::size_t cargoCount = 0;
  std::vector<std::string> types;
  for (const auto& [type, list] : g_paxModelIndex) {
    if (gf_modelCategory(type) != category) continue;
    paxCount += list.size();
    types.push_back(type);
  }
  for (const auto& [type, list] : g_cargoModelIndex) {
    if (gf_modelCategory(type) != category) continue;
    cargoCount += list.size();
    types.push_back(type);
  }
  const std::string& name = gf_categoryName(category);
  g_categoryEmpty[static_cast<std::size_t>(category)] = paxCount == 0 && cargoCount == 0;
  if (paxCount == 0 && cargoCount == 0) {
    gf_logLine(fmt::format("Category {}: No livery found", name));
    lf_switchOffCategory(category);
    return;
  }
  std::string line = fmt::format("Category {}: {} pax liverie{}", name, paxCount, lf_pluralS(paxCount));
  if (cargoCount > 0) line += fmt::format(" and {} cargo liverie{}", cargoCount, cargoCount > 1 ? "s" : "");
  gf_logLine(line);
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  if (const int list = gf_categoryModelsIndex(category); list >= 0) {
    auto& models = g_categoryModels[static_cast<std::size_t>(list)];
    models.insert(models.end(), types.begin(), types.end());
  }
  lf_logModelList(types);
}

// The entries of g_similarTitles, from the similar-type maps just built and the airlines' lists.
void lf_buildSimilarTitles() {
  g_similarTitles.clear();
  std::size_t entries = 0;
  for (const auto& [airline, byType] : g_airlineSimilarModels) entries += byType.size();
  g_similarTitles.reserve(entries);
  for (auto& [airline, byType] : g_airlineSimilarModels) {
    for (auto& [type, list] : byType) {
      SimilarTitles entry;
      entry.list = &list;
      entry.types = list.data();
      for (std::size_t i = 0; i < list.size() && i < SimilarTitles::kTypes; ++i) {
        const std::string& similar = list[i];
        const AirlineTypeSlot* slot = g_airlineTypeTitles.find(TextPairKey(airline, similar).view());
        const AirlineTypeSlot none;
        const AirlineTypeSlot& lists = slot == nullptr ? none : *slot;
        constexpr std::uint32_t kMaxSize = 0xFFFF;
        if (similar.empty() || similar.size() > SimilarTitles::kTypeBytes || similar.find('\0') != std::string::npos ||
            lists.paxSize > kMaxSize || lists.cargoSize > kMaxSize)
          continue;
        SimilarTitles::Found& found = entry.found[i];
        std::memcpy(found.type, similar.data(), similar.size());
        found.paxBegin = lists.paxBegin;
        found.cargoBegin = lists.cargoBegin;
        found.paxSize = static_cast<std::uint16_t>(lists.paxSize);
        found.cargoSize = static_cast<std::uint16_t>(lists.cargoSize);
      }
      g_similarTitles.assign(TextPairKey(airline, type).view(), entry);
    }
  }
}

}  // namespace

int gf_categoryModelsIndex(ModelCategory category) {
  switch (category) {
    case kCategoryOther: return 0;
    case kCategoryBuzjet: return 1;
    case kCategoryRotorcraft: return 2;
    default: return -1;
  }
}

void lf_logModelList(const std::vector<std::string>& types) {
  std::string line;
  std::size_t inLine = 0;
  for (const std::string& type : types) {
    line += inLine == 0 ? "  " : ",";
    line += type;
    if (++inLine == kModelsPerLine) {
      gf_logLine(line);
      line.clear();
      inLine = 0;
    }
  }
  if (inLine > 0) gf_logLine(line);
}

void gf_buildLiveryIndexes(std::list<LiveryData>& liveries) {
  if (g_liveriesProcessed.load()) {
    gf_logLine("Processing scanned liveries skipped; already done in previous start-up");
    g_liveryCount.store(g_builtLiveryCount);
    gf_repaintStatus();
    // A restart may have read the stored choices again: the categories without liveries stay off.
    for (ModelCategory c = 0; c < kCategoryCount; ++c) {
      if (g_categoryEmpty[static_cast<std::size_t>(c)]) lf_switchOffCategory(c);
    }
    return;
  }
  gf_logLine("\nProcessing scanned liveries");
  // A build starts from nothing, whichever way the previous indexes were left.
  lf_clearStructures();
  lf_restoreCategorySwitches();
  g_categoryEmpty.fill(false);
  g_builtLiveryCount = static_cast<std::int64_t>(liveries.size());
  g_liveryCount.store(g_builtLiveryCount);
  gf_repaintStatus();

  lf_buildAirlineIndex(liveries);
  lf_buildAirlineMaps();

  lf_checkInlineRegcodes(liveries);
  lf_processRegcodes();
  g_regcodeLookup.reserve(g_regcodeMap.size());
  for (const auto& [code, title] : g_regcodeMap) g_regcodeLookup.assign(code, lf_titleRef(title));
  gf_logLine(fmt::format("{} registration codes", g_regcodeMap.size()));

  lf_buildTypeIndexes();
  gf_logLine(fmt::format("{} airlines, {} pax aircraft models and {} cargo aircraft models", g_airlineIndex.size(),
                         g_paxModelIndex.size(), g_cargoModelIndex.size()));

  gf_buildSimilarModels();
  lf_buildSimilarTitles();
  lf_reportGenericLiveries();

  for (auto& models : g_categoryModels) {
    models.clear();
    models.reserve(kCategoryModelsReserve);
  }
  for (ModelCategory c = 0; c < kCategoryCount; ++c) lf_reportCategory(c);
  g_liveriesProcessed.store(true);
}

bool SimilarTitles::titlesOf(std::string_view similar, AirlineTypeTitles& titles) const {
  if (similar.empty() || similar.size() > kTypeBytes || similar.find('\0') != std::string_view::npos) return false;
  for (const Found& at : found) {
    if (at.type[0] == '\0') continue;  // unused
    if (std::memcmp(at.type, similar.data(), similar.size()) != 0) continue;
    if (similar.size() < kTypeBytes && at.type[similar.size()] != '\0') continue;
    const TitleRef* base = g_airlineTypeRefs.data();
    titles = {{base + at.paxBegin, at.paxSize}, {base + at.cargoBegin, at.cargoSize}};
    return true;
  }
  return false;
}

void SimilarTitles::prefetch() const {
  __builtin_prefetch(list);
  __builtin_prefetch(types);
  const TitleRef* base = g_airlineTypeRefs.data();
  for (const Found& at : found) {
    if (at.paxSize != 0) __builtin_prefetch(base + at.paxBegin);
    if (at.cargoSize != 0) __builtin_prefetch(base + at.cargoBegin);
  }
}

const SimilarTitles* gf_findSimilarTitles(const TextPairKey& pairKey, std::uint64_t pairHash) {
  // The entries view the lists of the map: none is used once the map was emptied.
  if (g_airlineSimilarModels.empty()) return nullptr;
  return g_similarTitles.find(pairKey.view(), pairHash);
}

void gf_prefetchSimilarTitles(std::uint64_t pairHash) {
  if (const void* slot = g_similarTitles.firstSlot(pairHash)) __builtin_prefetch(slot);
}

void gf_resetLiveryIndexes() {
  lf_clearStructures();
  g_liveriesProcessed.store(false);
}

std::string_view lf_findLiveryTitle(std::string_view text) {
  const auto it = g_titleLookup.find(text);
  return it == g_titleLookup.end() ? std::string_view{} : *it;
}

namespace {

AirlineTypeTitles lf_titlesOf(const AirlineTypeSlot* found, const std::vector<TitleRef>& refs) {
  if (found == nullptr) return {};
  const TitleRef* base = refs.data();
  return {{base + found->paxBegin, found->paxSize}, {base + found->cargoBegin, found->cargoSize}};
}

AirlineTypeTitles lf_airlineTypeTitles(const AirlineTypeSlot* found) { return lf_titlesOf(found, g_airlineTypeRefs); }

}  // namespace

AirlineTypeTitles gf_findAirlineTypeTitles(std::string_view airline, std::string_view type) {
  const TextPairKey key(airline, type);
  return lf_airlineTypeTitles(g_airlineTypeTitles.find(key.view()));
}

AirlineTypeTitles gf_findAirlineTypeTitles(const TextPairKey& pairKey, std::uint64_t pairHash) {
  return lf_airlineTypeTitles(g_airlineTypeTitles.find(pairKey.view(), pairHash));
}

AirlineTypeTitles gf_findModelTitles(std::string_view type, std::uint64_t typeHash) {
  return lf_titlesOf(g_modelTitles.find(type, typeHash), g_modelTitleRefs);
}

const TitleRef* gf_findRegcodeTitle(std::string_view code) { return g_regcodeLookup.find(code); }

const TitleRef* gf_findRegcodeTitle(std::string_view code, std::uint64_t hash) {
  return g_regcodeLookup.find(code, hash);
}

void gf_prefetchRegcodeTitle(std::uint64_t hash) {
  if (const void* tag = g_regcodeLookup.firstTag(hash)) __builtin_prefetch(tag);
}

void gf_prefetchAirlineTypeTitles(std::uint64_t pairHash) {
  if (const void* slot = g_airlineTypeTitles.firstSlot(pairHash)) __builtin_prefetch(slot);
}

void gf_prefetchModelTitles(std::uint64_t typeHash) {
  if (const void* slot = g_modelTitles.firstSlot(typeHash)) __builtin_prefetch(slot);
}

void gf_prefetchTitles(const AirlineTypeTitles& titles) {
  if (!titles.pax.empty()) __builtin_prefetch(titles.pax.data());
  if (!titles.cargo.empty()) __builtin_prefetch(titles.cargo.data());
}

bool gf_isSpecialLivery(std::string_view title) {
  const std::size_t bit = lf_specialFingerprint(title);
  if ((g_specialFilter[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  return g_specialLookup.contains(title);
}

bool gf_isSpecialLivery(const TitleRef& title) {
  if (g_specialPlaces.empty()) return false;
  const std::size_t bit = lf_placeFingerprint(title.data);
  if ((g_specialPlaceFilter[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  return g_specialPlaces.contains(title.data);
}

bool gf_addSpecialLivery(std::string_view title) {
  // An indexed title is marked by its place too (a title no livery has stands in no list).
  const std::string_view place = lf_findLiveryTitle(title);
  if (!place.empty() && g_specialPlaces.insert(place.data()).second) {
    const std::size_t bit = lf_placeFingerprint(place.data());
    g_specialPlaceFilter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  if (!g_specialLookup.insert(title).second) return false;
  const std::size_t bit = lf_specialFingerprint(title);
  g_specialFilter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  g_specialLiveries.push_back(title);
  return true;
}

bool gf_isDontUseTitle(std::string_view title) { return g_dontUseLookup.contains(title); }

void gf_addDontUseTitle(std::string title) {
  g_dontUseLookup.insert(title);
  g_dontUseTitles.push_back(std::move(title));
}

void gf_clearDontUseTitles() {
  g_dontUseTitles.clear();
  g_dontUseLookup.clear();
}

bool gf_airlineHasModel(const std::string& airline, const std::string& icaoType) {
  const auto it = g_airlineIndex.find(airline);
  return it != g_airlineIndex.end() && it->second.contains(icaoType);
}

bool gf_modelHasLivery(const std::string& icaoType) {
  return g_paxModelIndex.contains(icaoType) || g_cargoModelIndex.contains(icaoType);
}

std::vector<std::string> gf_airlinePrefixes() {
  std::vector<std::string> prefixes;
  prefixes.reserve(g_airlineIndex.size());
  for (const auto& [airline, types] : g_airlineIndex) prefixes.push_back(airline.substr(0, kAirlinePrefixLength));
  return prefixes;
}

}  // namespace kvt
