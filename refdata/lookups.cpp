/*
 * Answers questions about types, registrations and publisher names from the data base tables, and
 * derives two maps of similar types from them. gf_buildSimilarModels needs the type groups and the
 * livery hooks in place; it fills the general map first, because the map per airline is filtered
 * from it. gf_substituteModels and gf_similarModelsOfAirline then read these maps and reorder
 * their lists in place. The registration getters share gf_findRegInfo, which tries the spelling as
 * given before the hyphenated ones.
 */
#include "refdata/lookups.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/log.h"
#include "core/random.h"
#include "core/text.h"
#include "core/text_index.h"
#include "refdata/number_text.h"
#include "refdata/neighbour_hooks.h"

namespace kvt {

std::unordered_map<std::string, TypeList> g_similarModels;
std::unordered_map<std::string, std::unordered_map<std::string, TypeList>> g_airlineSimilarModels;

namespace {

// Room reserved for a registration's spellings (it and its hyphenated forms).
constexpr std::size_t kRegVariantsReserve = 4;
constexpr std::size_t kShortRegLength = 4;  // registrations this short have no hyphen variants
// Room reserved for the similar types an airline flies, per type.
constexpr std::size_t kAirlineTypesReserve = 64;

// The livery library keeps type lists for the categories 0, 1 and 5 only.
int lf_categoryListIndex(ModelCategory category) {
  switch (category) {
    case kCategoryOther: return 0;
    case kCategoryBuzjet: return 1;
    case kCategoryRotorcraft: return 2;
    // No list exists for the large, heavy and high-performance categories; gf_substituteModels
    // takes -1 as "no substitute".
    default: return -1;
  }
}

// Works without the locale and leaves bytes outside A-Z alone, so accented letters match only when
// their bytes are equal.
char lf_asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool lf_isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

ModelCategory gf_modelCategory(const std::string& type) { return gf_modelCategoryIn(g_dbaseTables, type); }

bool gf_isValidModel(const std::string& type) { return !type.empty() && g_validModels.contains(type); }

bool gf_isIcaoAirline(const std::string& airline) { return !airline.empty() && g_icaoAirlines.contains(airline); }

double gf_halfWingspanNm(const std::string& type) {
  if (const auto it = g_halfWingspans.find(type); it != g_halfWingspans.end()) return it->second;
  // The category number is the array index itself, so the averages must be stored in the order of
  // the category constants.
  return g_avgHalfWingspans[static_cast<std::size_t>(gf_modelCategory(type))];
}

// Each group member becomes a key, followed by the other members that have a livery. With the
// group A, B, C and liveries for B and C only, the texts are "A,B,C", "B,C" and "C,B": A gets an
// entry although it has no livery, which is the case substitutes are needed for.
void gf_buildSimilarModels() {
  const NeighbourHooks& hooks = gf_neighbourHooks();
  g_similarModels.clear();
  g_airlineSimilarModels.clear();
  std::vector<std::string> texts;
  for (const auto& group : g_similarGroups) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      std::string text = group[i];
      bool any = false;
      for (std::size_t j = 0; j < group.size(); ++j) {
        if (j == i || !hooks.modelHasLivery(group[j])) continue;
        text += ',';
        text += group[j];
        any = true;
      }
      if (any) texts.push_back(std::move(text));
    }
  }
  std::sort(texts.begin(), texts.end());
  // unique drops only neighbours, hence the sort before it. The sort also settles which list a
  // type from several groups keeps: of "A,B" and "A,C" the emplace below takes the first, "A,B".
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  for (const auto& text : texts) {
    auto parts = gf_splitCsv(text);
    std::string key = std::move(parts.front());
    parts.erase(parts.begin());
    g_similarModels.emplace(std::move(key), std::move(parts));
  }
  for (const auto& airline : hooks.airlinePrefixes()) {
    std::unordered_map<std::string, TypeList> byType;
    for (const auto& [type, list] : g_similarModels) {
      // An airline gets an entry only for types it lacks. If it flies B but neither A nor C, the
      // list A -> B, C shrinks to A -> B.
      if (hooks.airlineHasModel(airline, type)) continue;
      TypeList has;
      has.reserve(kAirlineTypesReserve);
      for (const auto& other : list) {
        if (hooks.airlineHasModel(airline, other)) has.push_back(other);
      }
      if (!has.empty()) byType.emplace(type, std::move(has));
    }
    if (!byType.empty()) g_airlineSimilarModels.emplace(airline, std::move(byType));
  }
  gf_logLine(fmt::format("{} similar model definitions", g_similarModels.size()));
}

TypeList gf_substituteModels(const std::string& type) {
  if (auto it = g_similarModels.find(type); it != g_similarModels.end()) {
    // Shuffles the stored list itself and returns a copy in that order, so the map changes with
    // each call.
    gf_shuffle(it->second);
    return it->second;
  }
  const int index = lf_categoryListIndex(gf_modelCategory(type));
  if (index < 0) return {};
  const auto& candidates = gf_neighbourHooks().categoryModels(index);
  // Must come before the random pick, which needs at least one candidate to choose from.
  if (candidates.empty()) return {};
  const std::string& pick =
      candidates[static_cast<std::size_t>(gf_randomIndex(static_cast<std::int64_t>(candidates.size())))];
  if (pick.empty()) return {};
  return {pick};
}

TypeList gf_similarModelsOfAirline(const std::string& airline, const std::string& type) {
  const auto byAirline = g_airlineSimilarModels.find(airline);
  if (byAirline == g_airlineSimilarModels.end()) return {};
  const auto byType = byAirline->second.find(type);
  if (byType == byAirline->second.end()) return {};
  gf_shuffle(byType->second);
  return byType->second;
}

std::vector<std::string> gf_regVariants(const std::string& reg) {
  std::vector<std::string> variants;
  variants.reserve(kRegVariantsReserve);
  variants.push_back(reg);
  // Five characters are the least that get variants, and a leading N or an existing hyphen rules
  // them out. gf_findRegInfo repeats this condition and the order of the variants; change both
  // together, or the two look-ups disagree.
  if (reg.size() > kShortRegLength && reg.front() != 'N' && reg.find('-') == std::string::npos) {
    variants.push_back(reg.substr(0, 2) + "-" + reg.substr(2));
    variants.push_back(reg.substr(0, 1) + "-" + reg.substr(1));
  }
  return variants;
}

bool gf_findRegRecord(std::optional<RegInfo>& info, const std::string& variant) {
  const auto it = g_dbaseRecords.find(variant);
  // On a miss info keeps what it held before, so callers have to go by the return value.
  if (it == g_dbaseRecords.end()) return false;
  info = it->second;
  return true;
}

const RegInfo* gf_findRegInfo(const std::string& reg) { return gf_findRegInfo(reg, gf_textHash(reg)); }

const RegInfo* gf_findRegInfo(const std::string& reg, std::uint64_t hash) {
  // The hash belongs to the spelling as given; the hyphenated forms are different texts and are
  // looked up without it.
  if (const RegInfo* info = g_dbaseRecords.lookup(reg, hash)) return info;
  if (reg.size() <= kShortRegLength || reg.front() == 'N' || reg.find('-') != std::string::npos) return nullptr;
  // The hyphenated variants, built in one buffer: "GA-BCD", then (swapping two letters) "G-ABCD".
  std::string variant(reg.size() + 1, '-');
  // For "GABCD" the buffer starts as six hyphens; "GA" goes to positions 0 and 1 and "BCD" to 3
  // onwards, which leaves the hyphen at 2.
  std::copy(reg.begin(), reg.begin() + 2, variant.begin());
  std::copy(reg.begin() + 2, reg.end(), variant.begin() + 3);
  if (const RegInfo* info = g_dbaseRecords.lookup(variant)) return info;
  std::swap(variant[1], variant[2]);
  return g_dbaseRecords.lookup(variant);
}

void gf_prefetchRegInfo(const std::string& reg) {
  // The index's tag and slot the look-up reads first; the record follows with the look-up itself.
  g_dbaseRecords.prefetch(gf_textHash(reg));
}

// Covers the given spelling only, since the hyphenated forms have other hashes.
void gf_prefetchRegInfo(std::uint64_t hash) { g_dbaseRecords.prefetch(hash); }

namespace {

template <class Field>
std::string lf_fieldOfReg(const std::string& reg, Field field) {
  if (reg.empty()) return {};
  const RegInfo* info = gf_findRegInfo(reg);
  // An empty result means either an unknown registration or a record whose field is empty.
  return info == nullptr ? std::string() : info->*field;
}

}  // namespace

std::string gf_airlineOfReg(const std::string& reg) { return lf_fieldOfReg(reg, &RegInfo::airline); }
std::string gf_typeOfReg(const std::string& reg) { return lf_fieldOfReg(reg, &RegInfo::type); }
std::string gf_operatorOfReg(const std::string& reg) { return lf_fieldOfReg(reg, &RegInfo::operatorCode); }

bool gf_containsIgnoringCase(std::string_view text, std::string_view name) {
  const auto it = std::search(text.begin(), text.end(), name.begin(), name.end(),
                              [](char a, char b) { return lf_asciiLower(a) == lf_asciiLower(b); });
  // The second test is for an empty text with an empty name, where search returns the end although
  // the name counts as found.
  return it != text.end() || name.empty();
}

std::string gf_publisherOf(std::string_view text) {
  for (const auto& group : g_publishers) {
    for (const auto& name : group) {
      // A shortcut with the same outcome: an exact hit is also a hit without regard to case, so
      // the slower comparison runs only when this one fails.
      const bool plain = text.size() >= name.size() && (name.empty() || text.find(name) != std::string_view::npos);
      if (plain || gf_containsIgnoringCase(text, name)) return group.front();
    }
  }
  return "unknown";
}

bool matchArptEntry::operator()(const std::string& entry) const {
  // The entry belongs to the airport when it is the code itself followed by no further ident character.
  if (!entry.starts_with(m_icao)) return false;
  if (entry.size() > m_icao.size()) {
    const char next = entry[m_icao.size()];
    // A letter after the code means a longer identifier: for EDDF, "EDDF12" passes and "EDDFX3"
    // does not.
    if (lf_isAsciiAlnum(next) && !(next >= '0' && next <= '9')) return false;
  }
  // An entry without a usable number, such as the bare code, is logged and still belongs to the
  // airport; the count then keeps its earlier value.
  try {
    *m_count = gf_stoi(entry.substr(m_icao.size()));
  } catch (const std::exception& e) {
    gf_logMarkedLine(fmt::format("{} {} {} {}", m_publisher, m_icao, entry, e.what()));
  }
  return true;
}

}  // namespace kvt
