/*
 * Fills the shared livery list by scan or read-back, has the indexes built from it, then empties
 * it.
 */
#include "liveries/livery_library.h"

#include "liveries/livery_indexes.h"
#include "liveries/livery_scan.h"

namespace kvt {

std::atomic<std::int64_t> g_liveryCount{-1};
std::atomic<bool> g_liveriesProcessed{false};

bool gf_scanOrReadLiveries(bool scan, bool automatic, bool prioritized, const std::vector<std::string>& folders) {
  if (scan) {
    if (!gf_scanLiveryFolders(automatic, prioritized, folders)) return true;  // stopped: nothing to index
  } else {
    gf_readScannedLiveries(g_liveries);
  }
  gf_buildLiveryIndexes();
  // The airline index owns the title texts its views point to, so the records can go after the
  // build.
  g_liveries.clear();
  return true;
}

}  // namespace kvt
