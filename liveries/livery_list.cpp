// Livery records and the operations on the whole livery list.
#include "liveries/livery_list.h"

#include <string_view>
#include <tuple>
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
  const bool hasCode = !regcode.empty();
  const bool otherHasCode = !other.regcode.empty();
  return std::tie(airline, type, hasCode, regcode, title, cargo) <
         std::tie(other.airline, other.type, otherHasCode, other.regcode, other.title, other.cargo);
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

void gf_sortAndRemoveRepeats(std::list<LiveryData>& liveries) {
  liveries.sort();
  liveries.unique();
}

}  // namespace kvt
