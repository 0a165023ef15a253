#include "tests/refdata/fake_neighbours.h"

#include "refdata/airport_list.h"
#include "refdata/neighbour_services.h"

namespace kvt {

std::array<std::vector<std::string>, 3> g_categoryModels;

namespace test {

FakeNeighbours& gf_fakeNeighbours() {
  static FakeNeighbours fakes;
  return fakes;
}

void gf_resetFakeNeighbours() {
  gf_fakeNeighbours() = FakeNeighbours{};
  for (auto& list : g_categoryModels) list.clear();
}

}  // namespace test

bool gf_modelHasLivery(const std::string& type) { return test::gf_fakeNeighbours().typesWithLiveries.contains(type); }

bool gf_airlineHasModel(const std::string& airline, const std::string& type) {
  const auto& map = test::gf_fakeNeighbours().airlineTypes;
  const auto it = map.find(airline);
  return it != map.end() && it->second.contains(type);
}

std::vector<std::string> gf_airlinePrefixes() { return test::gf_fakeNeighbours().airlinePrefixes; }

double gf_readDestApfForClosestStand(const Airport& airport, const GeoPoint&, std::string& standId) {
  auto& fakes = test::gf_fakeNeighbours();
  fakes.standProbes.push_back(airport.code);
  const auto it = fakes.nearestStands.find(airport.code);
  if (it == fakes.nearestStands.end()) return kNoStandDistanceNm;
  standId = it->second.second;
  return it->second.first;
}

void gf_addScanReportLine(const std::string& line) { test::gf_fakeNeighbours().reportLines.push_back(line); }

}  // namespace kvt
