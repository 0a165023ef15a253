// The destination's nearest stand, read from the airport file of a destination airport (only the
// stands' positions and names): the distance is the no-stand distance or a number within it, and a
// stand is named only with a distance below it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "airports/airport_sources.h"
#include "airports/park_airports.h"
#include "core/geo.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "fuzz/fuzz_support.h"
#include "refdata/airport_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path file = [] {
    kvt::gf_setProgramFolder(kvt::fuzz::gf_scratchFolder() / "dest");
    kvt::gf_setDataFolder(kvt::fuzz::gf_scratchFolder() / "dest-data");
    kvt::g_msfs2020.assign(false);
    kvt::gf_setArchiveDownloader([](const std::string&, const fs::path&) { return kvt::ArchiveFetch::Absent; });
    return kvt::gf_programPath("airports/my_thirdparty2024/EGLL.xml");
  }();
  static const kvt::Airport airport{"EGLL", "LHR", 51.47, -0.46, 83};
  kvt::fuzz::gf_writeInput(file, kvt::fuzz::gf_text(data, size));
  std::string stand;
  const double distance = kvt::gf_readDestApfForClosestStand(airport, kvt::GeoPoint{51.471, -0.461}, stand);
  if (!(distance >= 0.0 && distance <= kvt::kNoStandDistanceNm)) std::abort();
  if (!stand.empty() && !(distance < kvt::kNoStandDistanceNm)) std::abort();
  return 0;
}
