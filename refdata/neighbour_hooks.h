#pragma once
// What the reference data asks of the libraries above it: the livery library (similar types,
// substitutes) and the airport parking data (the nearest stand, the airport scan's report). The
// reference data cannot call them directly without depending upwards, so it calls these hooks; the
// program's wiring installs the real functions (app/run_wiring.cpp) and tests install fakes.
//
// Until something is installed, every hook answers as an installation without liveries and without
// airport files: no type has a livery, no airline has a model, no category has models, no airport
// has a stand (kNoStandDistanceNm) and report lines go nowhere.
//
// Thread ownership: installed on the start-up thread (or in a test's SetUp) before any thread that
// calls the reference data runs; afterwards only read, from the start-up, main-loop, scan-worker and
// park-airport worker threads, so it takes no lock. Each hook must be safe on the threads that call
// it: the scan-report hook is called by the airport scan's workers, the closest-stand hook by the
// closest-airport search, which the park-airport step runs off the main loop.
#include <string>
#include <vector>

namespace kvt {

struct Airport;
struct GeoPoint;

// Index of a category list: 0, 1 and 2 hold the types with liveries of the categories 0, 1 and 5.
inline constexpr int kCategoryModelLists = 3;

struct NeighbourHooks {
  // Livery library: true when at least one installed livery of the type exists.
  bool (*modelHasLivery)(const std::string& type) = nullptr;
  // Livery library: true when the airline has a livery of the type.
  bool (*airlineHasModel)(const std::string& airline, const std::string& type) = nullptr;
  // Livery library: the first three characters of every airline key of its index, in index order.
  std::vector<std::string> (*airlinePrefixes)() = nullptr;
  // Livery library: the types with liveries of category list 0..kCategoryModelLists-1; the
  // reference stays valid until the livery indexes are rebuilt.
  const std::vector<std::string>& (*categoryModels)(int list) = nullptr;
  // Airport parking data: distance in nautical miles from the position to the airport's nearest
  // stand, whose name goes to standId; kNoStandDistanceNm when the airport has no usable file.
  double (*closestStandDistance)(const Airport& airport, const GeoPoint& position, std::string& standId) = nullptr;
  // Airport parking data: appends one line to the airport scan's report (any scan worker).
  void (*addScanReportLine)(const std::string& line) = nullptr;
};

// Installs the hooks; an empty member takes its "nothing installed" answer. Installing a
// default-constructed set puts every hook back to that answer.
void gf_setNeighbourHooks(const NeighbourHooks& hooks);
// The hooks in force, every member set (the installed function or its default).
const NeighbourHooks& gf_neighbourHooks();

}  // namespace kvt
