#pragma once
// Lookups over the data base tables: categories, validity, wingspans, similar types, registrations,
// publishers and the publisher airport entries.
//
// Thread ownership: the data base lookups only read tables filled before any caller runs. The two
// similar-type maps are built on the start-up thread (gf_buildSimilarModels) before the main loop starts;
// gf_substituteModels and gf_similarModelsOfAirline shuffle stored lists and run on the main-loop thread
// only. gf_publisherOf and gf_containsIgnoringCase keep no state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "refdata/dbase.h"
#include "refdata/model_category.h"

namespace kvt {

using TypeList = std::vector<std::string>;

extern std::unordered_map<std::string, TypeList> g_similarModels;
extern std::unordered_map<std::string, std::unordered_map<std::string, TypeList>> g_airlineSimilarModels;

ModelCategory gf_modelCategory(const std::string& type);
bool gf_isValidModel(const std::string& type);
bool gf_isIcaoAirline(const std::string& airline);
// Own half wingspan of the type, else its category's average; never NaN.
double gf_halfWingspanNm(const std::string& type);

// Builds both similar-type maps from the data base groups and the installed liveries.
void gf_buildSimilarModels();
// Types that may stand in for a type without a livery (a copy: the caller may keep it).
TypeList gf_substituteModels(const std::string& type);
TypeList gf_similarModelsOfAirline(const std::string& airline, const std::string& type);
// GABCD gives GABCD, GA-BCD, G-ABCD; shorter ones, "N..." and hyphenated ones give only themselves.
std::vector<std::string> gf_regVariants(const std::string& reg);
// Exact lookup of one variant; on a hit info receives the record.
bool gf_findRegRecord(std::optional<RegInfo>& info, const std::string& variant);
// The record of the first variant of the registration that the data base holds (in the order of
// gf_regVariants), without building the variants' list; nullptr when none is known. The record
// stays valid while the tables do (they are filled once, before any reader runs).
const RegInfo* gf_findRegInfo(const std::string& reg);
// The same with the registration's gf_textHash, computed once by a caller that looks it up in other
// tables too.
const RegInfo* gf_findRegInfo(const std::string& reg, std::uint64_t hash);
// A hint before a batch of gf_findRegInfo calls: reaches for the memory that the lookup of reg will
// need, so that the misses of many lookups overlap instead of following one another. Changes
// nothing and may be left out.
void gf_prefetchRegInfo(const std::string& reg);
void gf_prefetchRegInfo(std::uint64_t hash);  // hash: gf_textHash of the registration
std::string gf_airlineOfReg(const std::string& reg);
std::string gf_typeOfReg(const std::string& reg);
std::string gf_operatorOfReg(const std::string& reg);

// True when name occurs in text, ASCII letters compared without regard to case; the name is plain text,
// never a pattern. An empty name occurs in every text.
bool gf_containsIgnoringCase(std::string_view text, std::string_view name);
// The first publisher group with a name in the text gives its first name; else "unknown".
std::string gf_publisherOf(std::string_view text);

// An entry of a publisher's airport list: the ICAO code followed by the number of archived stands.
// Called with one entry, true when the entry belongs to the airport; the count goes to the bound integer.
class matchArptEntry {
 public:
  matchArptEntry(std::string publisher, std::string icao, int& count)
      : m_publisher(std::move(publisher)), m_icao(std::move(icao)), m_count(&count) {}
  bool operator()(const std::string& entry) const;

 private:
  std::string m_publisher;
  std::string m_icao;
  int* m_count;
};

}  // namespace kvt
