#include "liveries/livery_library.h"

#include "core/ui_seam.h"
#include "liveries/livery_scan.h"

namespace kvt {

std::atomic<std::int64_t> g_liveryCount{-1};
std::atomic<bool> g_liveriesProcessed{false};
std::array<std::vector<std::string>, 3> g_categoryModels;

bool gf_scanOrReadLiveries(bool scan, bool automatic, bool prioritized, const std::vector<std::string>& folders) {
  if (scan) {
    if (!gf_scanLiveryFolders(automatic, prioritized, folders)) return true;  // stopped: nothing to index
  } else {
    gf_readScannedLiveries(g_liveries);
  }
  gf_buildLiveryIndexes();
  g_liveries.clear();
  return true;
}

// Until the indexes exist the build only counts the liveries for the status window.
void gf_buildLiveryIndexes() {
  if (!g_liveriesProcessed.load()) {
    for (auto& models : g_categoryModels) models.clear();
    g_liveriesProcessed.store(true);
  }
  g_liveryCount.store(static_cast<std::int64_t>(g_liveries.size()));
  gf_repaintStatus();
}

void gf_liveryMatchingSummary() {}

void gf_resetLiveryIndexes() { g_liveriesProcessed.store(false); }

bool gf_modelHasLivery(const std::string&) { return false; }

bool gf_airlineHasModel(const std::string&, const std::string&) { return false; }

std::vector<std::string> gf_airlinePrefixes() { return {}; }

}  // namespace kvt
