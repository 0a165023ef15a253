#include "liveries/livery_library.h"

#include "core/ui_seam.h"

namespace kvt {

std::list<LiveryData> g_liveries;
std::atomic<std::int64_t> g_liveryCount{-1};
std::atomic<bool> g_liveriesProcessed{false};
std::array<std::vector<std::string>, 3> g_categoryModels;

bool gf_scanOrReadLiveries(bool, bool, bool, const std::vector<std::string>&) {
  g_liveries.clear();
  g_liveryCount.store(0);
  gf_repaintStatus();
  if (!g_liveriesProcessed.load()) {
    for (auto& models : g_categoryModels) models.clear();
    g_liveriesProcessed.store(true);
  }
  return true;
}

void gf_liveryMatchingSummary() {}

void gf_resetLiveryIndexes() { g_liveriesProcessed.store(false); }

bool gf_modelHasLivery(const std::string&) { return false; }

bool gf_airlineHasModel(const std::string&, const std::string&) { return false; }

std::vector<std::string> gf_airlinePrefixes() { return {}; }

}  // namespace kvt
