/*
 * Answers the reference data's questions about liveries and stands from one set of tables shared
 * by the whole process. The hooks read the tables when they are called, so a test resets first,
 * fills them afterwards and needs no new installation. Stand questions and report lines are also
 * recorded for the test to check.
 */
#include "tests/refdata/fake_neighbours.h"

#include "refdata/airport_list.h"

namespace kvt::test {

namespace {

bool lf_modelHasLivery(const std::string& type) { return gf_fakeNeighbours().typesWithLiveries.contains(type); }

bool lf_airlineHasModel(const std::string& airline, const std::string& type) {
  const auto& map = gf_fakeNeighbours().airlineTypes;
  const auto it = map.find(airline);
  return it != map.end() && it->second.contains(type);
}

std::vector<std::string> lf_airlinePrefixes() { return gf_fakeNeighbours().airlinePrefixes; }

const std::vector<std::string>& lf_categoryModels(int list) {
  // at() throws for a list number outside the array. The reference points into the shared tables,
  // so a reset changes what it shows.
  return gf_fakeNeighbours().categoryModels.at(static_cast<std::size_t>(list));
}

double lf_closestStandDistance(const Airport& airport, const GeoPoint&, std::string& standId) {
  auto& fakes = gf_fakeNeighbours();
  fakes.standProbes.push_back(airport.code);
  const auto it = fakes.nearestStands.find(airport.code);
  // An airport without an entry leaves standId untouched; the question has been recorded by then.
  if (it == fakes.nearestStands.end()) return kNoStandDistanceNm;
  standId = it->second.second;
  return it->second.first;
}

void lf_addScanReportLine(const std::string& line) { gf_fakeNeighbours().reportLines.push_back(line); }

}  // namespace

FakeNeighbours& gf_fakeNeighbours() {
  static FakeNeighbours fakes;
  return fakes;
}

void gf_resetFakeNeighbours() {
  gf_fakeNeighbours() = FakeNeighbours{};
  NeighbourHooks hooks;
  hooks.modelHasLivery = lf_modelHasLivery;
  hooks.airlineHasModel = lf_airlineHasModel;
  hooks.airlinePrefixes = lf_airlinePrefixes;
  hooks.categoryModels = lf_categoryModels;
  hooks.closestStandDistance = lf_closestStandDistance;
  hooks.addScanReportLine = lf_addScanReportLine;
  gf_setNeighbourHooks(hooks);
}

void gf_removeFakeNeighbours() { gf_setNeighbourHooks({}); }

}  // namespace kvt::test
