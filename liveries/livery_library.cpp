#include "liveries/livery_library.h"

#include "liveries/livery_indexes.h"

namespace kvt {

std::list<LiveryData> g_liveries;
std::atomic<std::int64_t> g_liveryCount{-1};
std::atomic<bool> g_liveriesProcessed{false};

bool gf_scanOrReadLiveries(bool, bool, bool, const std::vector<std::string>&) {
  gf_buildLiveryIndexes();
  g_liveries.clear();
  return true;
}

}  // namespace kvt
