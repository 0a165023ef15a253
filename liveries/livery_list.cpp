// Livery records and the operations on the whole livery list.
#include "liveries/livery_list.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "liveries/scan_reports.h"

namespace kvt {

std::list<LiveryData> g_liveries;
std::unordered_set<std::string> g_liveryTitles;
std::mutex g_liveryTitlesMutex;

bool LiveryData::operator==(const LiveryData& other) const {
  return title == other.title && airline == other.airline && type == other.type && regcode == other.regcode &&
         cargo == other.cargo;
}

bool LiveryData::operator<(const LiveryData& other) const {
  // Field by field, each text compared once (a tuple of them compares each text twice).
  if (const int c = airline.compare(other.airline); c != 0) return c < 0;
  if (const int c = type.compare(other.type); c != 0) return c < 0;
  if (regcode.empty() != other.regcode.empty()) return regcode.empty();
  if (const int c = regcode.compare(other.regcode); c != 0) return c < 0;
  if (const int c = title.compare(other.title); c != 0) return c < 0;
  return !cargo && other.cargo;
}

LiveryData gf_makeLivery(std::int32_t priority, std::string airline, std::string type, bool cargo, std::string title,
                         std::string regcode, bool unique) {
  if (unique) {
    bool inserted = false;
    {
      std::lock_guard lock(g_liveryTitlesMutex);
      inserted = g_liveryTitles.insert(title).second;
    }
    if (!inserted) return LiveryData{};
  }
  return LiveryData{std::move(airline), std::move(type), std::move(title), std::move(regcode), priority, cargo};
}

std::size_t gf_removeLiveriesSkippedOnPriority(std::list<LiveryData>& liveries) {
  struct KeyHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& k) const {
      return std::hash<std::string_view>{}(k.first) * 31 + std::hash<std::string_view>{}(k.second);
    }
  };
  // Views into the records' texts: the records stay in place until the second pass is over.
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::int32_t, KeyHash> smallest;
  for (const LiveryData& r : liveries) {
    auto [it, inserted] = smallest.try_emplace({r.airline, r.type}, r.priority);
    if (!inserted && r.priority < it->second) it->second = r.priority;
  }
  std::list<LiveryData> removed;
  for (auto it = liveries.begin(); it != liveries.end();) {
    auto next = std::next(it);
    if (it->priority > smallest.at({it->airline, it->type})) {
      gf_addReportLine(ScanReport::SkippedOnPriority,
                       fmt::format("{:3} {:4}", it->airline, it->type) + " \"" + it->title + "\"");
      removed.splice(removed.end(), liveries, it);
    }
    it = next;
  }
  return removed.size();
}

namespace {

// Bytes of a text that a sort key holds.
constexpr std::size_t kKeyBytes = 8;

// The first bytes of a text as a number that orders as the texts do (zero bytes after its end): two
// texts whose prefixes differ compare as their prefixes.
std::uint64_t lf_prefix(const std::string& text) {
  std::uint64_t prefix = 0;
  const std::size_t n = std::min(text.size(), kKeyBytes);
  for (std::size_t i = 0; i < kKeyBytes; ++i)
    prefix = (prefix << 8) | (i < n ? static_cast<unsigned char>(text[i]) : 0u);
  return prefix;
}

// A record's place in the sort: its airline and type prefixes beside the node, so that ordering by
// airline and type rarely touches the node or its texts.
struct SortKey {
  std::uint64_t airline;
  std::uint64_t type;
  std::list<LiveryData>::iterator record;
  std::uint32_t airlineSize;
  std::uint32_t typeSize;
};

// The prefixes hold both texts whole: equal prefixes of texts as long mean equal texts.
bool lf_wholeAndEqual(std::uint64_t a, std::uint64_t b, std::uint32_t aSize, std::uint32_t bSize) {
  return a == b && aSize == bSize && aSize <= kKeyBytes;
}

// Ordered by airline, then type.
bool lf_groupLess(const SortKey& a, const SortKey& b) {
  if (a.airline != b.airline) return a.airline < b.airline;
  if (!lf_wholeAndEqual(a.airline, b.airline, a.airlineSize, b.airlineSize)) {
    const int byAirline = a.record->airline.compare(b.record->airline);
    if (byAirline != 0) return byAirline < 0;
  }
  if (a.type != b.type) return a.type < b.type;
  if (lf_wholeAndEqual(a.type, b.type, a.typeSize, b.typeSize)) return false;
  return a.record->type < b.record->type;
}

}  // namespace

void gf_stableSortLiveries(std::list<LiveryData>& liveries) {
  // Two stable sorts give the one by the whole order: the records by airline and type through keys
  // in one array (records scattered over the heap would cost a cache miss per comparison), then each
  // group of one airline and type by the whole order, its few records staying in the cache. The
  // nodes are then relinked in that order.
  std::vector<SortKey> keys;
  keys.reserve(liveries.size());
  bool ordered = true;
  for (auto it = liveries.begin(); it != liveries.end(); ++it) {
    keys.push_back({lf_prefix(it->airline), lf_prefix(it->type), it, static_cast<std::uint32_t>(it->airline.size()),
                    static_cast<std::uint32_t>(it->type.size())});
    if (ordered && keys.size() > 1) {
      const SortKey& before = keys[keys.size() - 2];
      ordered = !lf_groupLess(keys.back(), before) && (lf_groupLess(before, keys.back()) || !(*it < *before.record));
    }
  }
  if (ordered) return;
  std::stable_sort(keys.begin(), keys.end(), lf_groupLess);
  for (auto group = keys.begin(); group != keys.end();) {
    auto end = std::next(group);
    while (end != keys.end() && !lf_groupLess(*group, *end)) ++end;
    if (std::distance(group, end) > 1)
      std::stable_sort(group, end, [](const SortKey& a, const SortKey& b) { return *a.record < *b.record; });
    group = end;
  }
  std::list<LiveryData> sorted;
  for (const SortKey& key : keys) sorted.splice(sorted.end(), liveries, key.record);
  liveries.swap(sorted);
}

void gf_sortAndRemoveRepeats(std::list<LiveryData>& liveries) {
  gf_stableSortLiveries(liveries);
  liveries.unique();
}

}  // namespace kvt
