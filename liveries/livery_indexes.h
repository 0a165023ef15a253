#pragma once
// The livery indexes: the lookup structures the livery matcher and the similar-type building of the
// reference data read, built from the livery list at the end of the livery step of the start-up.
// g_airlineIndex owns every title text; every other structure holds views into those texts, so a
// matched aircraft carries a view, never a copy.
//
// Thread ownership: the build and the reset run on the start-up thread while nothing reads the
// structures (before the run step starts the main loop, or after the stop has ended it). Between a
// build and the next reset the structures are only read, by the start-up thread and the main-loop
// thread, without locks. g_dontUseTitles is written on the start-up thread before the scan's workers
// start and only read by them while they run.
#include <array>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/text_index.h"
#include "liveries/livery_library.h"
#include "refdata/lookups.h"
#include "refdata/model_category.h"

namespace kvt {

// One livery in the airline index.
struct TitleEntry {
  std::string title;
  bool cargo = false;
};

using TitleViews = std::vector<std::string_view>;
using TypeEntries = std::unordered_map<std::string, std::vector<TitleEntry>>;  // ICAO type -> entries
using TypeTitles = std::unordered_map<std::string, TitleViews>;                // ICAO type -> title views

// The generic airline, whose liveries serve any airline, and the private-aircraft airline.
inline const std::string kGenericAirline = "ZZZ";
inline const std::string kPrivateAirline = "PVT";

extern std::unordered_map<std::string, TypeEntries> g_airlineIndex;  // owns the title texts
extern std::unordered_map<std::string, TypeTitles> g_paxAirlineMap;
extern std::unordered_map<std::string, TypeTitles> g_cargoAirlineMap;
extern TypeTitles g_paxModelIndex;
extern TypeTitles g_cargoModelIndex;
// Registration code -> title of an installed livery (filled by the registration-code readers).
extern std::unordered_map<std::string, std::string_view> g_regcodeMap;
// The special liveries, each title once, in the order they were marked.
extern std::vector<std::string_view> g_specialLiveries;
// Titles never to be used, as read (a title may stand twice when two files name it).
extern std::vector<std::string> g_dontUseTitles;

// Builds every structure from the livery list once per process (the "processed" flag); a later
// call without a reset only logs that it was skipped. A build starts from empty structures, so
// nothing of an earlier list survives it. Logs the counts and the per-category summary, fills
// g_liveryCount and switches the category settings off for the run when no livery of the category
// is installed. The list's clashing registration codes are cleared in the list.
void gf_buildLiveryIndexes(std::list<LiveryData>& liveries = g_liveries);

// A title as the matcher's lists hold it: where its text lies (the one view lf_findLiveryTitle gives
// for that text, so that equal titles have equal places) and whether it is an FSLTL livery, so that a
// pick reads no title text. Made only by the index build, from the text.
struct TitleRef {
  const char* data = nullptr;
  std::uint32_t size = 0;
  bool fsltl = false;  // the title holds "FSLTL_"
  std::string_view text() const { return {data, size}; }
};

// The pax and cargo titles of one airline's type (the lists of g_paxAirlineMap and g_cargoAirlineMap,
// in their order, side by side in one array), empty where it has none. The same for one type of any
// airline (the lists of g_paxModelIndex and g_cargoModelIndex).
struct AirlineTypeTitles {
  std::span<const TitleRef> pax;
  std::span<const TitleRef> cargo;
};
// What g_paxAirlineMap and g_cargoAirlineMap hold for the airline and type, in one look-up.
AirlineTypeTitles gf_findAirlineTypeTitles(std::string_view airline, std::string_view type);
// The same with the pair's key and hash (see gf_prefetchAirlineTypeTitles) built once per flight by a
// caller that asks other indexes by them too.
AirlineTypeTitles gf_findAirlineTypeTitles(const TextPairKey& pairKey, std::uint64_t pairHash);
// What g_paxModelIndex and g_cargoModelIndex hold for the type, in one look-up; typeHash is
// gf_textHash(type).
AirlineTypeTitles gf_findModelTitles(std::string_view type, std::uint64_t typeHash);

// The similar types an airline has for a type (the stored list of g_airlineSimilarModels, which the
// matcher shuffles), with the airline's lists of the first of those types found once, when the
// indexes were built, so that the matcher does not look them up per flight. Built with the indexes,
// after the similar-type maps; like them, valid until the next build.
struct SimilarTitles {
  static constexpr std::size_t kTypeBytes = 4;  // an ICAO type; a longer one is looked up per flight
  static constexpr std::size_t kTypes = 2;      // the entry's slot fills a cache line
  // A type and where the airline's lists of it lie among the titles of gf_findAirlineTypeTitles.
  struct Found {
    char type[kTypeBytes] = {};  // empty when unused
    std::uint32_t paxBegin = 0;
    std::uint32_t cargoBegin = 0;
    std::uint16_t paxSize = 0;
    std::uint16_t cargoSize = 0;
  };

  // The airline's lists of a type of the list, as gf_findAirlineTypeTitles gives them; false when the
  // type is not one of those found at the build (the caller looks it up then).
  bool titlesOf(std::string_view similar, AirlineTypeTitles& titles) const;
  // Reaches for the list's types and the lists of the types found at the build. Changes nothing.
  void prefetch() const;

  TypeList* list = nullptr;
  const std::string* types = nullptr;  // the list's types as built, for a prefetch (a shuffle moves no memory)
  std::array<Found, kTypes> found{};
};
// The entry of the airline and type; nullptr when the airline has no similar types for it (or the
// similar-type maps were emptied). pairHash as for gf_findAirlineTypeTitles.
// pairKey: TextPairKey(airline, type).
const SimilarTitles* gf_findSimilarTitles(const TextPairKey& pairKey, std::uint64_t pairHash);
void gf_prefetchSimilarTitles(std::uint64_t pairHash);

// The title g_regcodeMap holds for a registration code (a flat-index lookup, no copy of the code);
// nullptr when the code is unknown or the indexes are not built.
const TitleRef* gf_findRegcodeTitle(std::string_view code);
// The same with the code's gf_textHash, computed once by a caller that looks it up in other tables too.
const TitleRef* gf_findRegcodeTitle(std::string_view code, std::uint64_t hash);
// Hints before the look-ups of a flight: reach for the memory that gf_findRegcodeTitle of the hash,
// gf_findAirlineTypeTitles of the airline and type and gf_findModelTitles of a type will read first,
// so that their misses overlap. Change nothing and may be left out.
void gf_prefetchRegcodeTitle(std::uint64_t hash);
// pairHash: gf_textHash(TextPairKey(airline, type).view()).
void gf_prefetchAirlineTypeTitles(std::uint64_t pairHash);
void gf_prefetchModelTitles(std::uint64_t typeHash);
// The same for the titles of a list that a look-up gave: the first line of each list.
void gf_prefetchTitles(const AirlineTypeTitles& titles);

// The view of the indexed title equal to text (a hash lookup); empty when no livery has it.
std::string_view lf_findLiveryTitle(std::string_view text);
// True when the title (by text) is one of the special liveries.
bool gf_isSpecialLivery(std::string_view title);
// The same for a title of the indexes' lists, by its place: reads no text.
bool gf_isSpecialLivery(const TitleRef& title);
// Marks a title special; false when it was special already.
bool gf_addSpecialLivery(std::string_view title);
// True when the title is one of g_dontUseTitles (a hash lookup).
bool gf_isDontUseTitle(std::string_view title);
// Appends a title to g_dontUseTitles.
void gf_addDontUseTitle(std::string title);
// Empties g_dontUseTitles (the scan does, when it has finished with the livery folders).
void gf_clearDontUseTitles();

// The category lists of g_categoryModels: 0 light, 1 business jet, 5 rotorcraft; -1 otherwise.
int gf_categoryModelsIndex(ModelCategory category);

// Writes a model list to the log in lines of at most 20 types: two blanks, then the types joined by
// commas.
void lf_logModelList(const std::vector<std::string>& types);

}  // namespace kvt
